// Telling a soft block from a chapter: a site over its limit often answers
// 200 OK with a short page that only asks the reader to come back later
// ("访问太频繁，请稍后再试"). Such a page is the site pushing back, like a
// 429, and never a chapter's text. The chapter job asks is_soft_block() about
// every page that arrived with a 2xx status.
//
// Pure functions; safe from any thread.
#ifndef NOVEL_SCRAPE_SOFT_BLOCK_H_
#define NOVEL_SCRAPE_SOFT_BLOCK_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A page whose visible text has this many characters or more is a page of
// text, whatever it says. A block page is a sentence or two inside the site's
// menu and footer, a few hundred characters; a chapter page holds a chapter,
// some thousands. The bound keeps a chapter whose dialogue says 请稍后再试 from
// being taken for a block page, save for a chapter page barely a screen long.
inline constexpr size_t kSoftBlockMaxChars = 1000;

// True when `visible`, the page's visible text in UTF-8, is shorter than
// kSoftBlockMaxChars characters and holds one of the common block texts or a
// match of one of `patterns` (the rule's blocked_text: GBK patterns, ASCII
// letter case ignored; one that does not compile finds nothing).
bool is_soft_block(std::string_view visible, const std::vector<std::string>& patterns);

#endif  // NOVEL_SCRAPE_SOFT_BLOCK_H_
