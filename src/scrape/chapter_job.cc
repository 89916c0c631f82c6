#include "scrape/chapter_job.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "render/page_text.h"
#include "scrape/app_state.h"
#include "scrape/catalogue_match.h"
#include "scrape/chapter_pacer.h"
#include "scrape/chapter_pages.h"
#include "scrape/lossless_chapter.h"
#include "scrape/retry_after.h"
#include "scrape/soft_block.h"
#include "scrape/title_line.h"
#include "scrape/window_controls.h"
#include "text/conversions.h"
#include "text/page_encoding.h"
#include "text/text_ops.h"
#include "threads/argument_pack.h"
#include "threads/thread_pool.h"
#include "web/http_fetch.h"
#include "web/inet_fetch.h"

namespace {

// The visible text of a chapter page (GBK), of the rule's content element
// when it names one; `found` as ContentChoice gives it.
std::string render_chapter_page(std::string_view body, const SiteRule& rule, bool* found) {
  // The conversion reads the page up to its first zero byte, as a text.
  return utf8_html_to_text(body,
                           {.selector = rule.content_text,
                            .found = found,
                            .parsed = rule.content.empty() ? nullptr : &rule.content.selectors});
}

}  // namespace

std::string clean_chapter_page(std::string_view body, const SiteRule& rule,
                               RuleFindings* findings) {
  bool found = false;
  std::string rendered = render_chapter_page(body, rule, &found);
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

// One fetch of a chapter page: the body, the response headers, the address
// the answer came from and how it ended.
struct FetchedPage {
  std::string page;
  std::string headers;
  std::string final_address;
  FetchReport report;
};

FetchedPage fetch_page(const std::string& url, const std::string& request_headers) {
  FetchedPage fetched;
  fetched.page = http_fetch(url, {.headers = request_headers,
                                  .response_headers = &fetched.headers,
                                  .report = &fetched.report,
                                  .final_address = &fetched.final_address});
  if (fetched.final_address.empty()) fetched.final_address = url;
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

// Reads a fetched page in the encoding it declares and, when it arrived with
// a 2xx status, cleans it by `rule`. A page that only asks to slow down turns
// the report into kSoftBlocked and gives no text; so does every other answer.
CleanedChapter read_page(FetchedPage& fetched, const SiteRule& rule) {
  if (fetched.report.outcome != FetchOutcome::kArrived) return {};
  decode_page(fetched.page, content_type_of(fetched.headers));
  // The UTF-8 text beside the row mirrors the built-in cleaning; a site's own
  // rule gives the GBK text alone.
  CleanedChapter cleaned;
  std::string visible;
  if (&rule == &built_in_site_rule()) {
    cleaned = clean_chapter_page_both(fetched.page, &visible);
  } else {
    std::string rendered = render_chapter_page(fetched.page, rule, nullptr);
    // Fewer bytes than twice the bound: perhaps fewer characters than it.
    if (rendered.size() < 2 * kSoftBlockMaxChars) visible = ansi_to_utf8(rendered);
    cleaned.text = apply_site_rule(std::move(rendered), rule);
  }
  if (is_soft_block(visible, rule.blocked_text)) {
    fetched.report.outcome = FetchOutcome::kSoftBlocked;
    return {};
  }
  return cleaned;
}

// What one chapter job works with.
struct ChapterRun {
  WindowControls& controls;
  const AppState& state;
  const SiteRule& rule;
  int32_t chapter;
  std::string request_headers;
};

// Ends the chapter without text: its row gets CR LF alone and `report`,
// which names the page (from 2) of a chapter over several pages that failed.
void write_failure(const ChapterRun& run, const PartialChapter& partial, FetchReport report) {
  if (report.outcome == FetchOutcome::kArrived) report.outcome = FetchOutcome::kArrivedEmpty;
  if (partial.pages > 0) report.page = partial.pages + 1;
  const int row = run.chapter - 1;
  run.controls.set_chapter_text(row, "\r\n", std::string());
  run.controls.set_row_report(row, report);
  run.controls.chapter_finished(row, true);
}

// Writes the chapter's pages into its row, its title line in front.
void write_chapter(const ChapterRun& run, PartialChapter& partial, const FetchReport& report) {
  const auto index = static_cast<size_t>(run.chapter - 1);
  const std::vector<std::string>& titles = run.state.ChapterTitles;
  // The title the page gave goes before the catalogue's.
  add_title_line(partial.text,
                 partial.title_unicode.empty() && index < titles.size() ? titles[index] : "",
                 partial.title_unicode);
  const int row = run.chapter - 1;
  run.controls.set_chapter_text(row, partial.text.text, partial.text.unicode);
  run.controls.set_row_report(row, FetchReport{report.outcome, report.status});
  run.controls.chapter_finished(row, is_empty_chapter_text(partial.text.text));
}

enum class Step {
  kNextPage,  // partial.next_address is the chapter's next page
  kWritten,   // the chapter's row is written
};

// Takes the final result of fetching partial.next_address, `cleaned` its
// text (read_page), into the chapter: a failure, or a page that leaves no
// text, ends the chapter empty; a page with a next page to follow goes on;
// the last page writes the chapter.
Step take_page(const ChapterRun& run, PartialChapter& partial, const FetchedPage& fetched,
               CleanedChapter cleaned) {
  if (fetched.report.outcome != FetchOutcome::kArrived || is_empty_chapter_text(cleaned.text)) {
    write_failure(run, partial, fetched.report);
    return Step::kWritten;
  }
  if (partial.pages == 0) {
    partial.text = std::move(cleaned);
    partial.title_unicode = title_on_page(fetched.page, run.rule);
  } else {
    append_page(partial.text, cleaned);
  }
  ++partial.pages;
  if (may_link_next_page(fetched.page, run.rule)) {
    // Only a page that may lead on is remembered: the pages a link could
    // come round to are those that led to it.
    partial.visited.push_back(partial.next_address);
    if (fetched.final_address != partial.next_address) {
      partial.visited.push_back(fetched.final_address);
    }
    const std::optional<NextPageLink> link =
        find_next_page_link(fetched.page, fetched.final_address, run.rule);
    if (link) {
      const std::string catalogue =
          catalogue_address_of(run.controls.edit_text(EditBox::kCatalogueAddress));
      switch (judge_next_page(*link, partial, run.state.ChapterUrlList, catalogue)) {
        case NextPage::kFollow:
          partial.next_address = link->address;
          return Step::kNextPage;
        case NextPage::kTooMany:
          write_failure(run, partial, FetchReport{FetchOutcome::kTooManyPages, 0});
          return Step::kWritten;
        case NextPage::kEnd:
          break;
      }
    }
  }
  write_chapter(run, partial, fetched.report);
  return Step::kWritten;
}

// Fetches the chapter's pages one after another, at once.
void collect_chapter(const ChapterRun& run, const std::string& url) {
  PartialChapter partial;
  partial.next_address = url;
  for (;;) {
    FetchedPage fetched = fetch_page(partial.next_address, run.request_headers);
    CleanedChapter cleaned = read_page(fetched, run.rule);
    if (take_page(run, partial, fetched, std::move(cleaned)) == Step::kWritten) return;
  }
}

// Paced attempts at the chapter's pages, from the page it had reached when
// it was parked; its row is written once the result is final.
void attempt_chapter(const ChapterRun& run, ChapterPacer& pacer, const std::string& url) {
  std::shared_ptr<PartialChapter> partial = pacer.partial_chapter(run.chapter);
  if (!partial) {
    partial = std::make_shared<PartialChapter>();
    partial->next_address = url;
  }
  for (;;) {
    const std::string host = host_of(partial->next_address);
    int refusing_status = 0;
    switch (pacer.start_attempt(run.chapter, host, &refusing_status)) {
      case ChapterPacer::Start::kParked:
        return;
      case ChapterPacer::Start::kRefused:
        // The host asked for a wait too long to honour: the chapter ends with
        // the answer that asked for it.
        write_failure(run, *partial, FetchReport{FetchOutcome::kHttpStatus, refusing_status});
        pacer.chapter_done(run.chapter);
        return;
      case ChapterPacer::Start::kGo:
        break;
    }
    FetchedPage fetched = fetch_page(partial->next_address, run.request_headers);
    CleanedChapter cleaned = read_page(fetched, run.rule);
    if (pacer.finish_attempt(run.chapter, host, attempt_report(fetched)) ==
        ChapterPacer::After::kParked) {
      return;
    }
    if (take_page(run, *partial, fetched, std::move(cleaned)) == Step::kWritten) {
      pacer.chapter_done(run.chapter);
      return;
    }
    pacer.continue_chapter(run.chapter, partial);
  }
}

}  // namespace

int32_t run_chapter_job(intptr_t chapter) {
  ScrapeContext& context = scrape_context();
  const std::vector<std::string>& urls = context.state->ChapterUrlList;
  if (chapter < 1 || static_cast<size_t>(chapter) > urls.size()) return 0;
  const std::string& url = urls[static_cast<size_t>(chapter - 1)];
  const SiteRule& rule = chapter_rule(*context.state);
  const ChapterRun run{*context.controls, *context.state, rule, static_cast<int32_t>(chapter),
                       rule_header_text(rule)};
  if (context.pacer != nullptr) {
    attempt_chapter(run, *context.pacer, url);
  } else {
    collect_chapter(run, url);
  }
  return 0;
}

int32_t run_chapter_again(intptr_t job) {
  // Anything but the 4 bytes of a chapter number reads as 0, which no row has.
  return run_chapter_job(
      int32_from_bytes(scrape_context().CollectPool->job_argument(static_cast<int32_t>(job))));
}
