// Chapters split over several pages: a chapter page whose 下一页 link (or the
// link the site's rule names with `next_page`) leads to a further page of the
// same chapter is followed, and the further page's cleaned text appended.
// Here: finding that link, deciding whether it is followed, and joining the
// pages' texts. The chapter job fetches the pages.
//
// A link is followed only when it is not another chapter of the list, not
// the catalogue, not a page the chapter has already had and not a 下一章 link:
// the last page of a chapter often offers "下一页" to the next chapter.
//
// Pure functions and a plain value; safe from any thread.
#ifndef NOVEL_SCRAPE_CHAPTER_PAGES_H_
#define NOVEL_SCRAPE_CHAPTER_PAGES_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/site_rule.h"
#include "scrape/lossless_chapter.h"

// The most pages a chapter may have. A chapter whose page 50 still links a
// further page fails rather than end half way.
inline constexpr int kMaxChapterPages = 50;

// What a chapter over several pages has gathered so far. The chapter pacer
// keeps it while the chapter waits between two of its pages.
struct PartialChapter {
  int pages = 0;             // pages fetched and cleaned
  std::string next_address;  // the page to fetch next
  // The addresses of the pages fetched, as asked for and after redirects.
  std::vector<std::string> visited;
  CleanedChapter text;        // the pages' texts joined
  std::string title_unicode;  // the title the first page gave (UTF-8)
};

// True when the visible text (UTF-8) of a link is 下一页 (or 下一頁), alone or
// with arrows, brackets, punctuation and spaces around it: "下一页→",
// "[下一页]", "下一页>>". is_next_chapter_text() is the same for 下一章.
bool is_next_page_text(std::string_view text);
bool is_next_chapter_text(std::string_view text);

// False when `page` (UTF-8 HTML) cannot link a next page: the rule names no
// next_page selector and the page's bytes do not hold 下一页 or 下一頁. Spares
// the parse of every page of a site that never splits its chapters.
bool may_link_next_page(std::string_view page, const SiteRule& rule);

struct NextPageLink {
  // The link resolved against the page; empty for one to another scheme
  // (javascript:, mailto:, ...) or one that does not resolve.
  std::string address;
  std::string text;  // its visible text (UTF-8)
};

// The link on `page` (UTF-8 HTML, which came from `page_address` after
// redirects) to what follows it: the first element with an href that the
// rule's next_page selector picks, else the first <a> whose text
// is_next_page_text(). Relative links resolve against the page's <base href>
// or, as a browser does when that does not parse, the page's address.
std::optional<NextPageLink> find_next_page_link(std::string_view page,
                                                std::string_view page_address,
                                                const SiteRule& rule);

enum class NextPage {
  kEnd,      // the chapter ends with the pages it has
  kFollow,   // fetch `link.address` as the chapter's next page
  kTooMany,  // the chapter has kMaxChapterPages pages and links another
};

// Whether `link`, found on the last page of a chapter that has `partial`,
// is followed. `chapters` is the collection's list of chapter addresses and
// `catalogue` the catalogue's address.
NextPage judge_next_page(const NextPageLink& link, const PartialChapter& partial,
                         const std::vector<std::string>& chapters, std::string_view catalogue);

// Appends the cleaned text of a further page to the chapter's, as if the
// pages were one: the line breaks at the end of the chapter so far and at the
// start of the page become one CR LF.
void append_page(CleanedChapter& chapter, const CleanedChapter& page);

#endif  // NOVEL_SCRAPE_CHAPTER_PAGES_H_
