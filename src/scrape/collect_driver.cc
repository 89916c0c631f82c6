#include "scrape/collect_driver.h"

#include "scrape/app_state.h"
#include "scrape/catalogue_match.h"
#include "scrape/chapter_job.h"
#include "scrape/pattern_check.h"
#include "scrape/window_controls.h"
#include "scrape/workflow_buttons.h"
#include "text/regex_object.h"
#include "text/text_ops.h"
#include "threads/thread_pool.h"
#include "threads/timer_thread.h"
#include "web/inet_fetch.h"

std::string chapter_address(std::string_view catalogue_address, const std::string& match) {
  const std::string head = ascii_lower(first_bytes(match, 8));
  if (head.starts_with("http://") || head == "https://") return match;
  std::string scheme = "http://";
  split_url(catalogue_address, &scheme, nullptr, nullptr, nullptr);
  return scheme + match;
}

std::vector<std::string> chapter_addresses(std::string_view filter_pattern,
                                           std::string_view matched_links,
                                           std::string_view catalogue_address) {
  RegexObject addresses;
  addresses.execute(filter_pattern, matched_links);
  std::vector<std::string> found;
  for (int64_t i = 1; i <= addresses.match_count(); ++i) {
    found.push_back(chapter_address(catalogue_address, addresses.match_text(i)));
  }
  return found;
}

std::string chapter_job_argument(int32_t chapter) {
  const auto value = static_cast<uint32_t>(chapter);
  std::string bytes(4, '\0');
  for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

namespace {

// The pool's idle routine: the completion check runs now rather than at the
// next tick. It still runs on the timer's thread, since it resets the pool.
int32_t tick_completion_timer() {
  scrape_context().CompletionTimer->tick_now();
  return 0;
}

// Starts the pool with `threads` workers, or, when an earlier collection left
// it running with other limits, brings it back up with these: the count
// chosen now is the one the collection runs with. The pool is idle here, so
// the reset only ends idle workers.
void start_pool_with(ThreadPool& pool, int32_t threads) {
  if (pool.start(threads, threads)) return;
  const int32_t min_before = pool.min_threads();
  const int32_t max_before = pool.max_threads();
  pool.set_min_threads(threads);
  pool.set_max_threads(threads);
  if (pool.min_threads() != min_before || pool.max_threads() != max_before) pool.reset();
}

}  // namespace

int32_t run_collect() {
  ScrapeContext& context = scrape_context();
  WindowControls& controls = *context.controls;
  AppState& state = *context.state;

  set_workflow_buttons(controls, false);
  state.ChapterUrlList.clear();
  controls.clear_rows(ListView::kContentList);

  const std::string pattern = controls.edit_text(EditBox::kFilterPattern);
  std::optional<PatternFailure> failure = check_pattern(EditBox::kFilterPattern, pattern);
  if (!failure) {
    state.ChapterUrlList =
        chapter_addresses(pattern, state.MatchedLinkText,
                          catalogue_address_of(controls.edit_text(EditBox::kCatalogueAddress)));
    const int links = controls.row_count(ListView::kMatchList);
    if (state.ChapterUrlList.empty() && links > 0) {
      failure = PatternFailure{EditBox::kFilterPattern, false, "", 0, links};
    }
  }
  if (state.ChapterUrlList.empty()) {
    if (failure) controls.pattern_failed(*failure);
    set_workflow_buttons(controls, true);
    controls.collect_finished();
    return 0;
  }

  // The pool keeps exactly the chosen number of workers.
  const auto threads = static_cast<int32_t>(text_to_integer(controls.thread_count_text()));
  ThreadPool& pool = *context.CollectPool;
  start_pool_with(pool, threads);
  pool.set_idle_routine(tick_completion_timer);

  // The start is reported before the first job is queued: a job may end
  // while later rows are still going in, and its end must count.
  const auto total = static_cast<int32_t>(state.ChapterUrlList.size());
  controls.collect_started(total);
  // The row goes in before its job is queued, so a fast job always finds the
  // row it writes. Jobs are queued from this one thread into a fresh or reset
  // pool, so job j receives the id j, its chapter number.
  for (int32_t chapter = 1; chapter <= total; ++chapter) {
    controls.insert_row(ListView::kContentList, chapter - 1, number_to_text(chapter));
    pool.submit(run_chapter_job, chapter_job_argument(chapter));
  }
  context.CompletionTimer->start(kCompletionTickMs, check_collect_done);
  return 0;
}

int32_t check_collect_done() {
  ScrapeContext& context = scrape_context();
  // Pending counts queued jobs as well as running ones: a tick that falls
  // between two jobs must not end the collection and drop the queue.
  if (context.CollectPool->pending_count() != 0) return 0;

  // The timer stops first and the buttons come back last, so a Collect the
  // user starts at once finds the pool reset and can start the timer anew.
  context.CompletionTimer->stop();
  context.CollectPool->reset();
  set_workflow_buttons(*context.controls, true);
  context.controls->collect_finished();
  return 0;
}
