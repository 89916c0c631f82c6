#include "scrape/collect_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/mutex.h"
#include "scrape/catalogue_match.h"
#include "scrape/scrape_fixture.h"

namespace {

using Buttons = std::array<bool, 3>;  // 匹配, 采集, 输出TXT

class RunCollect : public CollectFixture {
 protected:
  // Every row in chapter order: its number, and its text as a clean page
  // gives it or CR LF alone for a chapter the site fails.
  void expect_rows_filled() {
    const std::vector<FakeWindowControls::Row> rows = controls_.rows(ListView::kContentList);
    ASSERT_EQ(rows.size(), static_cast<size_t>(book().chapter_count()));
    for (int chapter = 1; chapter <= book().chapter_count(); ++chapter) {
      const FakeWindowControls::Row& row = rows[chapter - 1];
      EXPECT_EQ(row.number, std::to_string(chapter));
      const bool faulty = site_->faults().fault_for(chapter) != ChapterFault::kNone;
      EXPECT_EQ(row.text, faulty ? "\r\n" : expected_chapter_row(book(), chapter)) << chapter;
    }
  }
};

TEST_F(RunCollect, FillsEveryRowInOrderAndAgainOnASecondCollection) {
  serve(book_of(300, 8), 20);
  controls_.set_thread_count("100");
  run_match();

  run_collect();
  ASSERT_TRUE(controls_.wait_collect_finished(1, kCollectLimit));
  ASSERT_EQ(state_.ChapterUrlList.size(), 300u);
  for (int chapter = 1; chapter <= 300; ++chapter) {
    EXPECT_EQ(state_.ChapterUrlList[chapter - 1], "http://" + host_ + book().chapter_path(chapter));
  }
  EXPECT_EQ(state_.ChapterTitles.size(), 300u);
  expect_rows_filled();
  EXPECT_EQ(controls_.buttons(), (Buttons{true, true, true}));
  EXPECT_EQ(controls_.started_total(), 300);
  EXPECT_EQ(controls_.chapters_finished(), 300);
  EXPECT_EQ(controls_.empty_chapters(), 0);
  EXPECT_EQ(pool_.pending_count(), 0);

  // Started the moment the buttons come back: the timer and the pool of the
  // first collection must not swallow the second one.
  run_collect();
  ASSERT_TRUE(controls_.wait_collect_finished(2, kCollectLimit));
  expect_rows_filled();
  EXPECT_EQ(controls_.chapters_finished(), 600);
  EXPECT_EQ(site_->chapters_served(), 600);
}

// The pool takes the count chosen for each collection, raised or lowered,
// not only the first one: never more jobs at once than chosen, and the
// workers the count asks for once the collection is over.
TEST_F(RunCollect, EachCollectionRunsWithTheThreadCountChosenForIt) {
  serve(book_of(24, 2), 50);
  run_match();
  int collections = 0;
  for (const int threads : {4, 8, 2}) {
    controls_.set_thread_count(std::to_string(threads));
    run_collect();
    ++collections;
    int most_at_once = 0;
    const auto limit = std::chrono::steady_clock::now() + kCollectLimit;
    while (controls_.collections_finished() < collections &&
           std::chrono::steady_clock::now() < limit) {
      most_at_once = std::max(most_at_once, pool_.busy_count());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(controls_.collections_finished(), collections) << threads;
    EXPECT_LE(most_at_once, threads);
    EXPECT_EQ(pool_.min_threads(), threads);
    EXPECT_EQ(pool_.max_threads(), threads);
    while (pool_.thread_count() != threads && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(pool_.thread_count(), threads);
    expect_rows_filled();
  }
}

// Jobs run while later rows are still going in; the start is reported before
// the first job is queued, so a progress count from it misses no chapter.
TEST_F(RunCollect, ReportsTheStartBeforeAnyChapterCanFinish) {
  serve(book_of(60, 4));
  controls_.set_thread_count("20");
  run_match();
  controls_.slow_row_inserts(std::chrono::milliseconds(5));
  run_collect();
  ASSERT_TRUE(controls_.wait_collect_finished(1, kCollectLimit));
  EXPECT_EQ(controls_.started_total(), 60);
  EXPECT_EQ(controls_.finished_since_start(), 60);
}

// The chapter rule's header lines go with every chapter request; a "Host"
// line, which the server sees, shows it.
TEST_F(RunCollect, EveryChapterRequestCarriesTheRulesHeaderLines) {
  Mutex lock;
  std::vector<std::string> hosts;  // of the chapter requests
  serve(book_of(20, 5), 0, [&](const ServedRequest& request) {
    if (!request.target.starts_with("/chapter/")) return;
    MutexLock guard(lock);
    hosts.push_back(request.host);
  });
  run_match();
  auto rule = std::make_shared<SiteRule>(built_in_site_rule());
  rule->headers = {"Host: rule.test"};
  state_.ChapterRule = rule;
  run_collect();
  ASSERT_TRUE(controls_.wait_collect_finished(1, kCollectLimit));
  server_->stop();
  MutexLock guard(lock);
  EXPECT_EQ(hosts, std::vector<std::string>(20, "rule.test"));
}

TEST_F(RunCollect, FailingChaptersLeaveCrLfAloneInTheirRows) {
  serve(book_of(200, 4, 0.1));
  controls_.set_thread_count("100");
  run_match();
  run_collect();
  ASSERT_TRUE(controls_.wait_collect_finished(1, kCollectLimit));
  expect_rows_filled();
  EXPECT_EQ(controls_.empty_chapters(), 20);
  const std::vector<FakeWindowControls::Row> rows = controls_.rows(ListView::kContentList);
  for (int chapter = 1; chapter <= 200; ++chapter) {
    const ChapterFault fault = site_->faults().fault_for(chapter);
    const FetchReport expected =
        fault == ChapterFault::kNone          ? FetchReport{FetchOutcome::kArrived, 200}
        : fault == ChapterFault::kServerError ? FetchReport{FetchOutcome::kHttpStatus, 500}
                                              : FetchReport{FetchOutcome::kReset, 0};
    EXPECT_EQ(rows[chapter - 1].report, expected) << chapter;
  }
  EXPECT_EQ(controls_.buttons(), (Buttons{true, true, true}));
}

// Held chapters' rows are filled as they go in and count as finished; only
// the others are fetched, each into its own row, also with nothing to fetch.
TEST_F(RunCollect, HeldChaptersAreNotFetchedAndTheOthersLandInTheirRows) {
  serve(book_of(90, 6));
  controls_.set_thread_count("20");
  run_match();
  for (int round = 1; round <= 2; ++round) {
    const bool hold_all = round == 2;
    run_collect_except_held(
        [&](int32_t chapter, const std::string& address, std::string* text, std::string*) {
          EXPECT_EQ(address, "http://" + host_ + book().chapter_path(chapter));
          if (!hold_all && chapter % 3 != 0) return false;
          *text = expected_chapter_row(book(), chapter);
          return true;
        });
    ASSERT_TRUE(controls_.wait_collect_finished(round, kCollectLimit));
    expect_rows_filled();
    EXPECT_EQ(controls_.chapters_finished(), 90 * round);
  }
  for (int chapter = 1; chapter <= 90; ++chapter) {
    EXPECT_EQ(site_->chapter_requests(chapter), chapter % 3 != 0 ? 1 : 0) << chapter;
  }
}

TEST_F(RunCollect, AFilterPatternThatCannotBeUsedIsReportedAndNothingIsFetched) {
  serve(book_of(5));
  run_match();
  struct Case {
    std::string filter;
    bool invalid;
  };
  const std::vector<Case> cases = {{"chapter/(", true}, {"no-such-host/chapter/\\d+", false}};
  for (size_t i = 0; i < cases.size(); ++i) {
    controls_.set_edit(EditBox::kFilterPattern, cases[i].filter);
    run_collect();
    ASSERT_TRUE(controls_.wait_collect_finished(static_cast<int>(i) + 1, kCollectLimit));
    const std::vector<PatternFailure> failures = controls_.pattern_failures();
    ASSERT_EQ(failures.size(), i + 1) << cases[i].filter;
    EXPECT_EQ(failures[i].box, EditBox::kFilterPattern);
    EXPECT_EQ(failures[i].invalid, cases[i].invalid) << cases[i].filter;
    EXPECT_EQ(failures[i].matched_links, cases[i].invalid ? 0 : 5) << cases[i].filter;
    EXPECT_TRUE(state_.ChapterUrlList.empty());
    EXPECT_EQ(controls_.buttons(), (Buttons{true, true, true}));
  }
  EXPECT_EQ(site_->chapters_served(), 0);
}

TEST_F(RunCollect, NoChapterAddressGivesTheButtonsBackAtOnce) {
  state_.MatchedLinkText = "<a href=\"//elsewhere/chapter/1/2\" data-cid=\"//";
  controls_.set_edit(EditBox::kFilterPattern, "127.0.0.1:1/chapter/[0-9]+/[0-9]+");
  controls_.insert_row(ListView::kContentList, 0, "1");
  state_.ChapterUrlList = {"http://stale"};

  run_collect();

  EXPECT_TRUE(state_.ChapterUrlList.empty());
  EXPECT_TRUE(controls_.rows(ListView::kContentList).empty());
  EXPECT_EQ(controls_.buttons(), (Buttons{true, true, true}));
  EXPECT_EQ(controls_.collections_finished(), 1);
  EXPECT_EQ(pool_.thread_count(), 0);  // the pool was never started
}

// Relative links on a book page's catalogue over three pages, under a block
// of the newest chapters: every chapter arrives once, in its row, with its
// title from the catalogue.
TEST_F(RunCollect, CollectsTheBookOfACatalogueOverSeveralPages) {
  SiteOptions site = book_of(30, 4);
  site.shape = {.links = LinkForm::kRelative,
                .latest_block = LatestBlock::kAbove,
                .toc_pages = 3,
                .toc_paging = TocPaging::kNext,
                .book_page = true};
  serve(site);
  controls_.set_edit(EditBox::kMatchPattern, gbk("<a href=\"[^\"]*\">第[0-9]+章[^<]*</a>"));
  controls_.set_edit(EditBox::kFilterPattern, "[0-9]+\\.html");
  controls_.set_thread_count("8");
  run_match();

  run_collect();
  ASSERT_TRUE(controls_.wait_collect_finished(1, kCollectLimit));
  ASSERT_EQ(state_.ChapterTitles.size(), 30u);
  for (int chapter = 1; chapter <= 30; ++chapter) {
    EXPECT_EQ(state_.ChapterTitles[chapter - 1], gbk(book().chapter_title(chapter)));
  }
  expect_rows_filled();
  EXPECT_EQ(site_->chapters_served(), 30);
}

TEST_F(RunCollect, ALinkToAnotherSchemeIsLeftOutAndNamed) {
  state_.MatchedLinkText = "<a href=\"javascript:go(7)\">";
  controls_.set_edit(EditBox::kFilterPattern, "javascript:[a-z0-9()]+");

  run_collect();

  EXPECT_TRUE(state_.ChapterUrlList.empty());
  EXPECT_NE(controls_.count_label().find("javascript:go(7) ("), std::string::npos)
      << controls_.count_label();
  EXPECT_EQ(controls_.collections_finished(), 1);
  EXPECT_EQ(pool_.thread_count(), 0);
}

// Paused workers finish their jobs and take no new one, so no job runs while
// most wait in the queue: exactly the moment a tick must not end the collection.
TEST_F(RunCollect, ATickWithJobsStillQueuedDoesNotEndTheCollection) {
  serve(book_of(60, 2), 100);
  controls_.set_thread_count("4");
  run_match();
  run_collect();
  pool_.pause();
  const auto limit = std::chrono::steady_clock::now() + kCollectLimit;
  while (pool_.busy_count() != 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(pool_.busy_count(), 0);
  ASSERT_GT(pool_.pending_count(), 0);

  check_collect_done();

  EXPECT_EQ(controls_.buttons(), (Buttons{false, false, false}));
  EXPECT_EQ(controls_.collections_finished(), 0);
  pool_.resume();
  ASSERT_TRUE(controls_.wait_collect_finished(1, kCollectLimit));
  expect_rows_filled();
}

// The collection outlasts the first tick, and every later tick is an hour
// away: only the pool's word that its last job finished can end it.
TEST_F(RunCollect, EndsAsSoonAsTheLastJobFinishesWithoutWaitingForATick) {
  serve(book_of(60, 2), 100);
  controls_.set_thread_count("4");
  run_match();
  run_collect();
  timer_.set_interval(3600 * 1000);
  ASSERT_TRUE(controls_.wait_collect_finished(1, kCollectLimit));
  EXPECT_EQ(controls_.buttons(), (Buttons{true, true, true}));
  expect_rows_filled();
}

TEST(ChapterJobArgument, IsTheChapterAsFourLittleEndianBytes) {
  EXPECT_EQ(chapter_job_argument(1), std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(chapter_job_argument(0x01020304), std::string("\x04\x03\x02\x01", 4));
}

}  // namespace
