#include "scrape/lossless_chapter.h"

#include <algorithm>
#include <utility>

#include "render/html_renderer.h"
#include "rules/rule_cleaning.h"
#include "scrape/chapter_job.h"
#include "text/conversions.h"
#include "text/text_ops.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Byte position of `sought` in `text` from `from`, ASCII case ignored, or
// npos. In well-formed UTF-8 a match of a whole character sequence can only
// start at a character start.
size_t find_ignoring_case(std::string_view text, std::string_view sought, size_t from) {
  const auto it =
      std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), sought.begin(),
                  sought.end(), [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
  return it == text.end() && !sought.empty() ? std::string_view::npos
                                             : static_cast<size_t>(it - text.begin());
}

// cut_between (text/markers.h) on UTF-8 text.
std::string cut_between_unicode(std::string_view text, std::string_view first,
                                std::string_view second) {
  const size_t begin = find_ignoring_case(text, first, 0);
  if (begin == std::string_view::npos) return std::string();
  const size_t end = find_ignoring_case(text, second, begin);
  if (end == std::string_view::npos) return std::string(text);
  std::string cut(text.substr(0, begin));
  cut.append(text.substr(end + second.size()));
  return cut;
}

}  // namespace

std::string clean_rendered_unicode(std::string_view rendered, const SiteRule& rule) {
  std::string text(rendered.substr(0, rendered.find('\0')));
  for (const MarkerPair& pair : rule.cut) {
    text = cut_between_unicode(text, ansi_to_utf8(pair.first), ansi_to_utf8(pair.second));
  }
  std::string_view kept = text;
  if (kept.starts_with(kLineEnd)) kept.remove_prefix(kLineEnd.size());
  if (kept.ends_with(kLineEnd)) kept.remove_suffix(kLineEnd.size());
  std::string cleaned = remove_blank_line_runs(kept, true);
  cleaned += kLineEnd;
  return cleaned;
}

CleanedChapter clean_chapter_page_both(std::string_view body, std::string* visible) {
  body = body.substr(0, body.find('\0'));
  CleanedChapter chapter;
  std::string rendered;
  if (gbk_holds_all(body)) {
    // The GBK route renders the page as it comes back from GBK: here the
    // page itself, so one rendering serves both texts.
    rendered = render_html_text(body);
    chapter.text = apply_site_rule(utf8_to_ansi(rendered), built_in_site_rule());
    // When GBK holds the rendered text too, both cleanings worked on the same
    // characters and the UTF-8 text is the row's: nothing to keep.
    if (gbk_holds_all(rendered)) {
      if (visible != nullptr) *visible = std::move(rendered);
      return chapter;
    }
  } else {
    chapter.text = clean_chapter_page(body);
    rendered = render_html_text(body);
  }
  chapter.unicode = clean_rendered_unicode(rendered, built_in_site_rule());
  if (chapter.unicode == ansi_to_utf8(chapter.text)) chapter.unicode.clear();
  if (visible != nullptr) *visible = std::move(rendered);
  return chapter;
}
