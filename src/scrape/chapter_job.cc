#include "scrape/chapter_job.h"

#include <chrono>
#include <utility>

#include "scrape/app_state.h"
#include "scrape/chapter_pacer.h"
#include "scrape/retry_after.h"
#include "scrape/site_texts.h"
#include "scrape/window_controls.h"
#include "text/conversions.h"
#include "text/markers.h"
#include "text/page_encoding.h"
#include "text/text_ops.h"
#include "threads/thread_pool.h"
#include "web/http_fetch.h"
#include "web/inet_fetch.h"

std::string clean_chapter_page(std::string_view body) {
  // The conversion reads the page up to its first zero byte, as a text.
  std::string text = utf8_html_to_text(body);
  text = cut_between(text, site_text(SiteText::kHeaderFirstMarker),
                     site_text(SiteText::kHeaderSecondMarker));
  text = cut_between(text, site_text(SiteText::kFooterFirstMarker),
                     site_text(SiteText::kFooterSecondMarker));
  text = strip_blank_lines(text);
  text += "\r\n";
  return text;
}

namespace {

// The host and port a chapter's requests go to: the unit of pacing.
std::string host_of(const std::string& url) {
  std::string host;
  std::string port;
  split_url(url, nullptr, &host, &port, nullptr);
  return ascii_lower(host) + ":" + port;
}

FetchFailure failure_of(FetchOutcome outcome) {
  switch (outcome) {
    case FetchOutcome::kPending:
    case FetchOutcome::kArrived:
    case FetchOutcome::kHttpStatus:
    case FetchOutcome::kArrivedEmpty:
      return FetchFailure::kNone;
    case FetchOutcome::kRefused:
      return FetchFailure::kRefused;
    case FetchOutcome::kReset:  // also a body cut short
      return FetchFailure::kReset;
    case FetchOutcome::kTimedOut:
      return FetchFailure::kTimedOut;
    case FetchOutcome::kNameNotResolved:
    case FetchOutcome::kTls:
    case FetchOutcome::kTooLarge:
    case FetchOutcome::kTooManyRedirects:
    case FetchOutcome::kBadAddress:
    case FetchOutcome::kNetworkError:
      break;
  }
  return FetchFailure::kOther;
}

AttemptReport report_of(const FetchReport& fetched, std::string_view response_headers) {
  AttemptReport report;
  report.failure = failure_of(fetched.outcome);
  report.status = fetched.status;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  report.retry_after_s =
      parse_retry_after(find_retry_after(response_headers),
                        std::chrono::duration_cast<std::chrono::seconds>(now).count());
  return report;
}

// The row text of a fetched page, read in the encoding it declares.
std::string chapter_text(std::string page, const std::string& response_headers) {
  decode_page(page, content_type_of(response_headers));
  return clean_chapter_page(page);
}

void write_chapter(WindowControls& controls, int row, const std::string& text) {
  controls.set_row_text(ListView::kContentList, row, text);
  controls.chapter_finished(row, is_empty_chapter_text(text));
}

// One paced attempt at `chapter`; its row is written once the result is final.
void attempt_chapter(WindowControls& controls, ChapterPacer& pacer, int32_t chapter,
                     const std::string& url) {
  const int row = chapter - 1;
  const std::string host = host_of(url);
  switch (pacer.start_attempt(chapter, host)) {
    case ChapterPacer::Start::kParked:
      return;
    case ChapterPacer::Start::kRefused:
      write_chapter(controls, row, "\r\n");
      pacer.chapter_done();
      return;
    case ChapterPacer::Start::kGo:
      break;
  }
  std::string headers;
  FetchReport fetched;
  std::string page = http_fetch(url, {.response_headers = &headers, .report = &fetched});
  if (pacer.finish_attempt(chapter, host, report_of(fetched, headers)) ==
      ChapterPacer::After::kParked) {
    return;
  }
  write_chapter(controls, row, chapter_text(std::move(page), headers));
  pacer.chapter_done();
}

}  // namespace

int32_t run_chapter_job(intptr_t chapter) {
  ScrapeContext& context = scrape_context();
  const std::vector<std::string>& urls = context.state->ChapterUrlList;
  if (chapter < 1 || static_cast<size_t>(chapter) > urls.size()) return 0;
  const int row = static_cast<int>(chapter - 1);
  const std::string& url = urls[static_cast<size_t>(row)];

  if (context.pacer != nullptr) {
    attempt_chapter(*context.controls, *context.pacer, static_cast<int32_t>(chapter), url);
    return 0;
  }
  std::string headers;
  std::string page = http_fetch(url, {.response_headers = &headers});
  write_chapter(*context.controls, row, chapter_text(std::move(page), headers));
  return 0;
}

int32_t run_chapter_again(intptr_t job) {
  const std::string argument =
      scrape_context().CollectPool->job_argument(static_cast<int32_t>(job));
  if (argument.size() != 4) return 0;
  uint32_t chapter = 0;
  for (size_t i = 0; i < 4; ++i) {
    chapter |= static_cast<uint32_t>(static_cast<unsigned char>(argument[i])) << (8 * i);
  }
  return run_chapter_job(static_cast<intptr_t>(chapter));
}
