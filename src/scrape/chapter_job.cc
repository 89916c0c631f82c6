#include "scrape/chapter_job.h"

#include "scrape/app_state.h"
#include "scrape/window_controls.h"
#include "text/conversions.h"
#include "text/page_encoding.h"
#include "web/http_fetch.h"

std::string clean_chapter_page(std::string_view body, const SiteRule& rule,
                               RuleFindings* findings) {
  // The conversion reads the page up to its first zero byte, as a text.
  if (rule.content_text.empty()) return apply_site_rule(utf8_html_to_text(body), rule, findings);
  bool found = false;
  std::string rendered = utf8_html_to_text(body, {.selector = rule.content_text, .found = &found});
  if (findings != nullptr) findings->content_found = found;
  return apply_site_rule(std::move(rendered), rule, findings);
}

int32_t run_chapter_job(intptr_t chapter) {
  ScrapeContext& context = scrape_context();
  const std::vector<std::string>& urls = context.state->ChapterUrlList;
  if (chapter < 1 || static_cast<size_t>(chapter) > urls.size()) return 0;
  const int row = static_cast<int>(chapter - 1);

  const SiteRule& rule = chapter_rule(*context.state);
  const std::string request_headers = rule_header_text(rule);
  std::string headers;
  FetchReport report;
  std::string page =
      http_fetch(urls[static_cast<size_t>(row)],
                 {.headers = request_headers, .response_headers = &headers, .report = &report});
  decode_page(page, content_type_of(headers));
  const std::string text = clean_chapter_page(page, rule);
  const bool empty = is_empty_chapter_text(text);
  if (empty && report.outcome == FetchOutcome::kArrived)
    report.outcome = FetchOutcome::kArrivedEmpty;
  context.controls->set_row_text(ListView::kContentList, row, text);
  context.controls->set_row_report(row, report);
  context.controls->chapter_finished(row, empty);
  return 0;
}
