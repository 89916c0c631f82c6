/*
 * Fetches one chapter page with the rule's header lines, decodes it by the response's declared
 * content type, and builds a preview from it: the page's whole text beside the text the rule cuts,
 * with the rule's findings.
 */
#include "scrape/rule_preview.h"

#include "scrape/chapter_job.h"
#include "render/page_text.h"
#include "text/conversions.h"
#include "text/page_encoding.h"
#include "web/http_fetch.h"

namespace {

ChapterPreview preview_page(std::string_view page, const SiteRule& rule) {
  ChapterPreview preview;
  // An empty body marks the preview as not arrived; both texts are still built from it.
  preview.arrived = !page.empty();
  preview.rendered = utf8_html_to_text(page);
  preview.cleaned = clean_chapter_page(page, rule, &preview.findings);
  return preview;
}

}  // namespace

ChapterPreview preview_chapter(const std::string& address, const SiteRule& rule) {
  const std::string request_headers = rule_header_text(rule);
  std::string headers;
  std::string page =
      http_fetch(address, {.headers = request_headers, .response_headers = &headers});
  decode_page(page, content_type_of(headers));
  return preview_page(page, rule);
}
