#include "scrape/chapter_job.h"

#include <chrono>
#include <utility>

#include "scrape/app_state.h"
#include "scrape/chapter_pacer.h"
#include "scrape/lossless_chapter.h"
#include "scrape/retry_after.h"
#include "scrape/window_controls.h"
#include "render/page_text.h"
#include "text/conversions.h"
#include "text/page_encoding.h"
#include "text/text_ops.h"
#include "threads/argument_pack.h"
#include "threads/thread_pool.h"
#include "web/http_fetch.h"
#include "web/inet_fetch.h"

std::string clean_chapter_page(std::string_view body, const SiteRule& rule,
                               RuleFindings* findings) {
  // The conversion reads the page up to its first zero byte, as a text.
  bool found = false;
  std::string rendered =
      utf8_html_to_text(body, {.selector = rule.content_text,
                               .found = &found,
                               .parsed = rule.content.empty() ? nullptr : &rule.content.selectors});
  if (findings != nullptr && !rule.content_text.empty()) findings->content_found = found;
  return apply_site_rule(std::move(rendered), rule, findings);
}

namespace {

// The host and port a chapter's requests go to: the unit of pacing.
std::string host_of(const std::string& url) {
  std::string host;
  std::string port;
  split_url(url, nullptr, &host, &port, nullptr);
  return ascii_lower(host) + ":" + port;
}

// One fetch of a chapter page: the body, the response headers and how it ended.
struct FetchedPage {
  std::string page;
  std::string headers;
  FetchReport report;
};

FetchedPage fetch_page(const std::string& url, const std::string& request_headers) {
  FetchedPage fetched;
  fetched.page = http_fetch(url, {.headers = request_headers,
                                  .response_headers = &fetched.headers,
                                  .report = &fetched.report});
  return fetched;
}

AttemptReport attempt_report(const FetchedPage& fetched) {
  AttemptReport report;
  report.outcome = fetched.report.outcome;
  report.status = fetched.report.status;
  // The clock is read only for an answer that carries a Retry-After.
  const std::string_view retry_after = find_retry_after(fetched.headers);
  if (!retry_after.empty()) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    report.retry_after_s = parse_retry_after(
        retry_after, std::chrono::duration_cast<std::chrono::seconds>(now).count());
  }
  return report;
}

// Writes the final result of a chapter into its row: the page read in the
// encoding it declares and cleaned by `rule`, and how the fetch ended.
void write_chapter(WindowControls& controls, int row, const SiteRule& rule, FetchedPage fetched) {
  decode_page(fetched.page, content_type_of(fetched.headers));
  // The UTF-8 text beside the row mirrors the built-in cleaning; a site's own
  // rule gives the GBK text alone.
  CleanedChapter cleaned;
  if (&rule == &built_in_site_rule()) {
    cleaned = clean_chapter_page_both(fetched.page);
  } else {
    cleaned.text = clean_chapter_page(fetched.page, rule);
  }
  const bool empty = is_empty_chapter_text(cleaned.text);
  if (empty && fetched.report.outcome == FetchOutcome::kArrived) {
    fetched.report.outcome = FetchOutcome::kArrivedEmpty;
  }
  controls.set_chapter_text(row, cleaned.text, cleaned.unicode);
  controls.set_row_report(row, fetched.report);
  controls.chapter_finished(row, empty);
}

// One paced attempt at `chapter`; its row is written once the result is final.
void attempt_chapter(WindowControls& controls, ChapterPacer& pacer, int32_t chapter,
                     const std::string& url, const SiteRule& rule) {
  const int row = chapter - 1;
  const std::string host = host_of(url);
  int refusing_status = 0;
  switch (pacer.start_attempt(chapter, host, &refusing_status)) {
    case ChapterPacer::Start::kParked:
      return;
    case ChapterPacer::Start::kRefused: {
      // The host asked for a wait too long to honour: the chapter ends with
      // the answer that asked for it.
      FetchedPage refused;
      refused.report = {FetchOutcome::kHttpStatus, refusing_status};
      write_chapter(controls, row, rule, std::move(refused));
      pacer.chapter_done();
      return;
    }
    case ChapterPacer::Start::kGo:
      break;
  }
  FetchedPage fetched = fetch_page(url, rule_header_text(rule));
  if (pacer.finish_attempt(chapter, host, attempt_report(fetched)) ==
      ChapterPacer::After::kParked) {
    return;
  }
  write_chapter(controls, row, rule, std::move(fetched));
  pacer.chapter_done();
}

}  // namespace

int32_t run_chapter_job(intptr_t chapter) {
  ScrapeContext& context = scrape_context();
  const std::vector<std::string>& urls = context.state->ChapterUrlList;
  if (chapter < 1 || static_cast<size_t>(chapter) > urls.size()) return 0;
  const int row = static_cast<int>(chapter - 1);
  const std::string& url = urls[static_cast<size_t>(row)];
  const SiteRule& rule = chapter_rule(*context.state);

  if (context.pacer != nullptr) {
    attempt_chapter(*context.controls, *context.pacer, static_cast<int32_t>(chapter), url, rule);
    return 0;
  }
  write_chapter(*context.controls, row, rule, fetch_page(url, rule_header_text(rule)));
  return 0;
}

int32_t run_chapter_again(intptr_t job) {
  // Anything but the 4 bytes of a chapter number reads as 0, which no row has.
  return run_chapter_job(
      int32_from_bytes(scrape_context().CollectPool->job_argument(static_cast<int32_t>(job))));
}
