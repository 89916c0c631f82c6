#include "scrape/title_line.h"

#include <algorithm>

#include "render/page_links.h"
#include "scrape/window_controls.h"
#include "text/conversions.h"
#include "text/text_ops.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// `title` on one line: each CR, LF and tab a space.
std::string one_line(std::string_view title) {
  std::string line(title);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
  return line;
}

// `text` (UTF-8) without the spaces at both ends: ASCII, no-break (which GBK
// holds as an ASCII space) and full-width.
std::string_view trim_unicode_spaces(std::string_view text) {
  constexpr std::string_view kSpaces[] = {" ", "\u00A0", "\u3000"};
  for (size_t before = text.size() + 1; text.size() < before;) {
    before = text.size();
    for (const std::string_view space : kSpaces) {
      if (text.starts_with(space)) text.remove_prefix(space.size());
      if (text.ends_with(space)) text.remove_suffix(space.size());
    }
  }
  return text;
}

// The first line of `text` that is not blank, without its line break.
std::string_view first_text_line(std::string_view text) {
  for (;;) {
    const size_t end = text.find(kLineEnd);
    const std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos || !remove_all_spaces(line).empty()) return line;
    text.remove_prefix(end + kLineEnd.size());
  }
}

std::string_view without_leading_line_breaks(std::string_view text) {
  return text.substr(std::min(text.size(), text.find_first_not_of(kLineEnd)));
}

}  // namespace

std::string title_on_page(std::string_view page, const SiteRule& rule) {
  if (rule.title.empty()) return std::string();
  for (const PageLink& element : select_links(page, rule.title.parsed.selectors, "")) {
    if (!element.text.empty()) return element.text;
  }
  return std::string();
}

bool starts_with_title(std::string_view text, std::string_view title) {
  return remove_all_spaces(first_text_line(text)).starts_with(remove_all_spaces(title));
}

void add_title_line(CleanedChapter& chapter, std::string_view title,
                    std::string_view title_unicode) {
  std::string gbk_title;
  std::string unicode_title;
  if (!title_unicode.empty()) {
    const std::string line = one_line(title_unicode);
    unicode_title = trim_unicode_spaces(line);
    gbk_title = utf8_to_ansi(unicode_title);
  } else {
    gbk_title = trim_spaces(one_line(title));
    unicode_title = ansi_to_utf8(gbk_title);
  }
  if (gbk_title.empty() || is_empty_chapter_text(chapter.text) ||
      starts_with_title(chapter.text, gbk_title)) {
    return;
  }
  // A title with characters GBK lacks gives the chapter a UTF-8 text of its
  // own, if it had none.
  if (chapter.unicode.empty() && ansi_to_utf8(gbk_title) != unicode_title) {
    chapter.unicode = ansi_to_utf8(chapter.text);
  }
  // The title line takes the place of any blank lines the text starts with.
  chapter.text =
      gbk_title + std::string(kLineEnd) + std::string(without_leading_line_breaks(chapter.text));
  if (!chapter.unicode.empty()) {
    chapter.unicode = unicode_title + std::string(kLineEnd) +
                      std::string(without_leading_line_breaks(chapter.unicode));
  }
}
