#include "scrape/collect_driver.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "scrape/app_state.h"
#include "scrape/catalogue_match.h"
#include "scrape/chapter_job.h"
#include "scrape/chapter_pacer.h"
#include "scrape/pattern_failure.h"
#include "scrape/window_controls.h"
#include "scrape/workflow_buttons.h"
#include "text/conversions.h"
#include "text/text_ops.h"
#include "threads/argument_pack.h"
#include "threads/thread_pool.h"
#include "threads/timer_thread.h"
#include "web/inet_fetch.h"

std::string chapter_job_argument(int32_t chapter) { return int32_bytes(chapter); }

namespace {

// The count label after links were left out of the chapter list: how many,
// and the first of them with the reason.
std::string skipped_links_text(const std::vector<std::string>& skipped) {
  return utf8_to_ansi("已跳过 ") + number_to_text(static_cast<int64_t>(skipped.size())) +
         utf8_to_ansi(" 个不是 http 或 https 的链接，如 ") + skipped.front();
}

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

// The pacer's release routine: queues a chapter's job again.
void release_chapter(int32_t chapter) {
  scrape_context().CollectPool->submit(run_chapter_again, chapter_job_argument(chapter));
}

// Starts the pool with the chosen thread count and, when there is a pacer,
// begins pacing `to_finish` of the listed chapters.
ThreadPool& start_pool(ScrapeContext& context, int32_t to_finish) {
  // The pool keeps exactly the chosen number of workers.
  const auto threads = static_cast<int32_t>(text_to_integer(context.controls->thread_count_text()));
  ThreadPool& pool = *context.CollectPool;
  start_pool_with(pool, threads);
  pool.set_idle_routine(tick_completion_timer);
  if (context.pacer != nullptr) {
    const auto chapters = static_cast<int32_t>(context.state->ChapterUrlList.size());
    context.pacer->begin(threads, chapters, to_finish, release_chapter);
  }
  return pool;
}

// The first jobs are queued: the pacer may hand chapters back, and the
// completion check begins.
void open_collection(ScrapeContext& context) {
  if (context.pacer != nullptr) context.pacer->open_releases();
  context.CompletionTimer->start(kCompletionTickMs, check_collect_done);
}

}  // namespace

namespace {

int32_t collect(const HeldChapterText* held) {
  ScrapeContext& context = scrape_context();
  WindowControls& controls = *context.controls;
  AppState& state = *context.state;

  set_workflow_buttons(controls, false);
  state.ChapterUrlList.clear();
  state.ChapterTitles.clear();
  controls.clear_rows(ListView::kContentList);

  // A list chosen by the rule's selector needs no filter pattern.
  const std::string pattern = controls.edit_text(EditBox::kFilterPattern);
  std::optional<PatternFailure> failure;
  if (!state.MatchedBySelector) failure = check_pattern(EditBox::kFilterPattern, pattern);
  if (!failure) {
    ChapterListing listing = list_chapters(
        state, pattern, catalogue_address_of(controls.edit_text(EditBox::kCatalogueAddress)));
    for (ListedChapter& chapter : listing.chapters) {
      state.ChapterUrlList.push_back(std::move(chapter.address));
      state.ChapterTitles.push_back(std::move(chapter.title));
    }
    if (!listing.skipped.empty()) controls.set_count_label(skipped_links_text(listing.skipped));
    const int links = controls.row_count(ListView::kMatchList);
    if (state.ChapterUrlList.empty() && links > 0 && !state.MatchedBySelector) {
      failure = PatternFailure{EditBox::kFilterPattern, false, "", 0, links};
    }
  }
  if (state.ChapterUrlList.empty()) {
    if (failure) controls.pattern_failed(*failure);
    set_workflow_buttons(controls, true);
    controls.collect_finished();
    return 0;
  }

  const auto total = static_cast<int32_t>(state.ChapterUrlList.size());
  // The start is reported before the first job is queued: a job may end
  // while later rows are still going in, and its end must count.
  controls.collect_started(total);
  // The texts at hand are looked up next: the pacer is told how many
  // chapters it has to see through.
  struct HeldTexts {
    std::string text;
    std::string unicode;
  };
  std::vector<std::optional<HeldTexts>> held_texts(static_cast<size_t>(total));
  int32_t to_fetch = total;
  if (held != nullptr) {
    for (int32_t chapter = 1; chapter <= total; ++chapter) {
      const auto index = static_cast<size_t>(chapter - 1);
      HeldTexts texts;
      if ((*held)(chapter, state.ChapterUrlList[index], &texts.text, &texts.unicode)) {
        held_texts[index] = std::move(texts);
        --to_fetch;
      }
    }
  }
  ThreadPool& pool = start_pool(context, to_fetch);

  // The row goes in before its job is queued, so a fast job always finds the
  // row it writes. Jobs are queued from this one thread into a fresh or reset
  // pool, so without held chapters job j receives the id j, its chapter
  // number; with them each job reads its chapter from its argument.
  for (int32_t chapter = 1; chapter <= total; ++chapter) {
    const int row = chapter - 1;
    controls.insert_row(ListView::kContentList, row, number_to_text(chapter));
    if (const std::optional<HeldTexts>& texts = held_texts[static_cast<size_t>(row)]) {
      controls.set_chapter_text(row, texts->text, texts->unicode);
      controls.set_row_report(row, FetchReport{FetchOutcome::kArrived, 0});
      controls.chapter_finished(row, is_empty_chapter_text(texts->text));
      continue;
    }
    pool.submit(held != nullptr ? run_chapter_again : run_chapter_job,
                chapter_job_argument(chapter));
  }
  open_collection(context);
  // With every chapter at hand no job will report the pool idle.
  if (to_fetch == 0) context.CompletionTimer->tick_now();
  return 0;
}

}  // namespace

int32_t run_collect() { return collect(nullptr); }

int32_t run_collect_except_held(const HeldChapterText& held) { return collect(&held); }

int32_t run_collect_empty() {
  ScrapeContext& context = scrape_context();
  WindowControls& controls = *context.controls;
  set_workflow_buttons(controls, false);

  std::vector<int32_t> chapters;
  const int rows = std::min<int>(controls.row_count(ListView::kContentList),
                                 static_cast<int>(context.state->ChapterUrlList.size()));
  for (int row = 0; row < rows; ++row) {
    if (is_empty_chapter_text(controls.row_text(ListView::kContentList, row))) {
      chapters.push_back(row + 1);
    }
  }
  if (chapters.empty()) {
    set_workflow_buttons(controls, true);
    controls.collect_finished();
    return 0;
  }
  // The rows stay where they are; each job finds its chapter in its argument,
  // since job ids no longer match chapter numbers.
  ThreadPool& pool = start_pool(context, static_cast<int32_t>(chapters.size()));
  controls.collect_started(static_cast<int>(chapters.size()));
  for (const int32_t chapter : chapters) {
    pool.submit(run_chapter_again, chapter_job_argument(chapter));
  }
  open_collection(context);
  return 0;
}

int32_t check_collect_done() {
  ScrapeContext& context = scrape_context();
  // Pending counts queued jobs as well as running ones: a tick that falls
  // between two jobs must not end the collection and drop the queue.
  if (context.CollectPool->pending_count() != 0) return 0;
  // Chapters waiting for their retry are in neither count of the pool.
  if (context.pacer != nullptr && context.pacer->unfinished() != 0) return 0;
  if (context.pacer != nullptr) context.pacer->end();

  // The timer stops first and the buttons come back last, so a Collect the
  // user starts at once finds the pool reset and can start the timer anew.
  context.CompletionTimer->stop();
  context.CollectPool->reset();
  set_workflow_buttons(*context.controls, true);
  context.controls->collect_finished();
  return 0;
}
