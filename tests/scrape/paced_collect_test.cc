/*
 * Runs whole collections against the in-process demo site through a ChapterPacer placed in the
 * scrape context, with sites that fail each chapter a set number of times, rate-limit, or ask for
 * an over-long wait. Each test serves a book, sets the pacer's retry count, matches the catalogue
 * and collects. It then compares the content list with the rows a clean run would give, and checks
 * the site's request and serve counters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "scrape/catalogue_match.h"
#include "scrape/chapter_pacer.h"
#include "scrape/collect_driver.h"
#include "scrape/scrape_fixture.h"

namespace {

class PacedCollect : public CollectFixture {
 protected:
  void SetUp() override {
    CollectFixture::SetUp();
    // The base SetUp installs the context by pointer, so setting the pacer here still reaches the
    // collection.
    context_.pacer = &pacer_;
  }

  // Serves `chapters` chapters with the given push-back, matches, and
  // collects with `threads` threads and `retries` retries.
  void collect(SiteOptions site, int retries, const char* threads = "20") {
    serve(site);
    controls_.set_thread_count(threads);
    pacer_.configure(retries, 0);
    run_match();
    run_collect();
    // The count passed is cumulative over the fixture: later waits in the same test pass 2 and
    // then 3.
    ASSERT_TRUE(controls_.wait_collect_finished(1, kCollectLimit));
  }

  // Rows whose text differs from a clean collection's, by chapter number.
  std::vector<int> rows_unlike_a_clean_run() {
    std::vector<int> unlike;
    const std::vector<FakeWindowControls::Row> rows = controls_.rows(ListView::kContentList);
    // Row i-1 holds chapter i; a row whose number column or text differs is reported by chapter
    // number, so an empty vector means every row matches.
    for (int chapter = 1; chapter <= static_cast<int>(rows.size()); ++chapter) {
      if (rows[chapter - 1].number != std::to_string(chapter) ||
          rows[chapter - 1].text != expected_chapter_row(book(), chapter)) {
        unlike.push_back(chapter);
      }
    }
    return unlike;
  }

  ChapterPacer pacer_;
};

TEST_F(PacedCollect, FlakyChaptersArriveAfterRetriesEachRequestSentOnce) {
  SiteOptions site = book_of(40, 2);
  // Two failures per chapter against three retries: each chapter should get through on its third
  // request.
  site.flaky_failures = 2;
  collect(site, 3);
  EXPECT_EQ(controls_.rows(ListView::kContentList).size(), 40u);
  EXPECT_EQ(rows_unlike_a_clean_run(), std::vector<int>{});
  EXPECT_EQ(controls_.chapters_finished(), 40);
  // Each chapter's page was sent once, after at most two failed requests (the
  // transfer itself repeats a request whose reused connection was reset).
  EXPECT_EQ(site_->chapters_served(), 40);
  // One catalogue request plus at most three per chapter (two failures and the success), so at
  // most 121 for 40 chapters.
  EXPECT_LE(site_->requests_handled(), 1 + 40 * 3);
}

TEST_F(PacedCollect, RateLimitedSiteGivesEveryChapter) {
  SiteOptions site = book_of(60, 3);
  site.rate_limit = 25;
  // A hundred threads against a site limited to 25 forces push-back, yet each of the 60 chapters
  // must still be served exactly once.
  collect(site, 3, "100");
  EXPECT_EQ(rows_unlike_a_clean_run(), std::vector<int>{});
  EXPECT_EQ(site_->chapters_served(), 60);
}

TEST_F(PacedCollect, RetriesRunOutAndEveryChapterEndsEmpty) {
  SiteOptions site = book_of(12, 4);
  // Four failures per chapter with one retry: no chapter gets through, so every row is only the
  // closing CR LF and none is served.
  site.flaky_failures = 4;
  collect(site, 1);
  const std::vector<FakeWindowControls::Row> rows = controls_.rows(ListView::kContentList);
  ASSERT_EQ(rows.size(), 12u);
  for (const FakeWindowControls::Row& row : rows) EXPECT_EQ(row.text, "\r\n") << row.number;
  EXPECT_EQ(controls_.empty_chapters(), 12);
  EXPECT_EQ(site_->chapters_served(), 0);
}

TEST_F(PacedCollect, OverLongRetryAfterFailsTheHostsChaptersAtOnce) {
  SiteOptions site = book_of(10, 5);
  site.flaky_failures = 1;
  // A wait of 1000 seconds is far past kCollectLimit, so the test can only pass if the pacer gives
  // up on the host instead of waiting.
  site.flaky_retry_after_s = 1000;
  collect(site, 3);
  EXPECT_EQ(controls_.empty_chapters(), 10);
  EXPECT_EQ(controls_.chapters_finished(), 10);
}

TEST_F(PacedCollect, CollectingEmptyRowsFetchesThoseAloneInPlace) {
  SiteOptions site = book_of(30, 6);
  site.flaky_failures = 2;
  // With no retries every chapter ends empty after its first failure, which leaves 30 empty rows
  // to refill.
  collect(site, 0);
  EXPECT_EQ(controls_.empty_chapters(), 30);
  // Row index 4 is chapter 5; giving it text means it is no longer empty, so the second pass must
  // leave it alone.
  controls_.set_row_text(ListView::kContentList, 4, "kept\r\n");

  pacer_.configure(3, 0);
  run_collect_empty();
  ASSERT_TRUE(controls_.wait_collect_finished(2, kCollectLimit));
  // Only chapter 5 differs, because it keeps the hand-set text.
  EXPECT_EQ(rows_unlike_a_clean_run(), std::vector<int>{5});
  EXPECT_EQ(controls_.row_text(ListView::kContentList, 4), "kept\r\n");
  // 29 is the 30 empty rows minus the one filled by hand.
  EXPECT_EQ(controls_.started_total(), 29);
  EXPECT_EQ(site_->chapters_served(), 29);

  // Nothing left empty: no request, and the collection ends at once.
  const int64_t requests = site_->requests_handled();
  run_collect_empty();
  ASSERT_TRUE(controls_.wait_collect_finished(3, kCollectLimit));
  EXPECT_EQ(site_->requests_handled(), requests);
}

}  // namespace
