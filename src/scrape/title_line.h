// Chapter title lines: every chapter a collection gives starts with its
// title, once, on a line of its own, so that readers find chapters by their
// title lines. The title comes from the page itself when the site's rule
// names its title element, otherwise from the catalogue's link text; many
// pages carry the title inside their content already, and then nothing is
// added. Used by the chapter job.
//
// Pure functions; safe from any thread.
#ifndef NOVEL_SCRAPE_TITLE_LINE_H_
#define NOVEL_SCRAPE_TITLE_LINE_H_

#include <string>
#include <string_view>

#include "rules/site_rule.h"
#include "scrape/lossless_chapter.h"

// The visible text (UTF-8) of the first element that the rule's `title`
// selector picks on `page` (UTF-8 HTML); empty when the rule has no such
// selector or it picks nothing.
std::string title_on_page(std::string_view page, const SiteRule& rule);

// True when the first line of `text` (GBK) that is not blank starts with
// `title` (GBK). Spaces (ASCII and full-width) count nowhere, so "第1章　雾"
// starts with "第1章 雾". An empty title is at the start of any text.
bool starts_with_title(std::string_view text, std::string_view title);

// Puts the title and CR LF in front of both texts of `chapter`, in place of
// the line breaks they start with, unless its text is empty
// (is_empty_chapter_text) or already starts with the title.
// `title` is GBK; `title_unicode` its UTF-8 form when known (for a title the
// page gave), otherwise empty. Line breaks and tabs in a title read as
// spaces; spaces at both ends are dropped.
void add_title_line(CleanedChapter& chapter, std::string_view title,
                    std::string_view title_unicode = {});

#endif  // NOVEL_SCRAPE_TITLE_LINE_H_
