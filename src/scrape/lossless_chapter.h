// The chapter text in UTF-8 beside the GBK text a row holds, for the exports
// that keep every character (GB18030, UTF-8, EPUB). The page's rendered text
// is cleaned twice: in GBK exactly as clean_chapter_page does, and in UTF-8 by
// the same cuts, so that the UTF-8 text converted to GBK is the row's text
// whenever the page holds only characters GBK has. Pure functions, safe from
// any thread.
#ifndef NOVEL_SCRAPE_LOSSLESS_CHAPTER_H_
#define NOVEL_SCRAPE_LOSSLESS_CHAPTER_H_

#include <string>
#include <string_view>

#include "rules/site_rule.h"

struct CleanedChapter {
  std::string text;  // GBK: clean_chapter_page of the page
  // UTF-8, cleaned the same way; empty when ansi_to_utf8(text) gives the
  // same, as it does for nearly every page, so that rows keep no copy.
  std::string unicode;
};

// Both texts of a chapter page's body bytes (UTF-8 HTML, read up to the first
// zero byte). A page whose bytes GBK holds is rendered once for both.
// `visible`, when given, receives the page's whole visible text (UTF-8).
CleanedChapter clean_chapter_page_both(std::string_view body, std::string* visible = nullptr);

// The marker cuts of `rule` on UTF-8 text, as the built-in site rule's
// cleaning does them: each span of rule.cut cut in turn (ASCII letter case
// ignored), one leading and one trailing CR LF dropped, each run of blank
// lines squeezed to one line break (a no-break space is white space there,
// as it is a space in GBK), CR LF appended.
std::string clean_rendered_unicode(std::string_view rendered, const SiteRule& rule);

#endif  // NOVEL_SCRAPE_LOSSLESS_CHAPTER_H_
