#include "scrape/chapter_job.h"

#include <chrono>

#include "scrape/app_state.h"
#include "scrape/chapter_pacer.h"
#include "scrape/retry_after.h"
#include "scrape/site_texts.h"
#include "scrape/window_controls.h"
#include "text/conversions.h"
#include "text/markers.h"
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

AttemptReport report_of(int status, std::string_view response_headers) {
  AttemptReport report;
  // A fetch that got no answer at all (refused, reset, timed out, cut short)
  // reports status 0.
  report.failure = status == 0 ? FetchFailure::kReset : FetchFailure::kNone;
  report.status = status;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  report.retry_after_s =
      parse_retry_after(find_retry_after(response_headers),
                        std::chrono::duration_cast<std::chrono::seconds>(now).count());
  return report;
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
  int status = 0;
  const std::string body = http_fetch(url, {.response_headers = &headers, .status = &status});
  if (pacer.finish_attempt(chapter, host, report_of(status, headers)) ==
      ChapterPacer::After::kParked) {
    return;
  }
  write_chapter(controls, row, clean_chapter_page(body));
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
  write_chapter(*context.controls, row, clean_chapter_page(http_fetch(url)));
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
