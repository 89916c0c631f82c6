/*
 * Both entry points run the HTML renderer between code-page conversions; html_to_text also
 * overwrites its argument with the result.
 */
#include "render/page_text.h"

#include "text/conversions.h"

std::string html_to_text(std::string& text) {
  text = utf8_to_ansi(render_html_text(ansi_to_utf8(text)));
  return text;
}

std::string utf8_html_to_text(std::string_view page, const ContentChoice& content) {
  return utf8_to_ansi(render_html_text(round_trip_utf8(page), TextRunFolding::kOn, content));
}
