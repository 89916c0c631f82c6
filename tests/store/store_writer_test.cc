/*
 * Tests StoreWriter, which takes records through add and commits them to a BookStore in batches on
 * its own thread, reporting failed writes through a callback. StoreBatching gives the batch size
 * and how long a part batch may wait; flush forces a commit, and close commits what remains. The
 * tests wait on progress with wait_chapters_committed and count the file's chapters directly with
 * chapters_with_text.
 */
#include "store/store_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "store_test_util.h"

namespace {

using namespace std::chrono_literals;

// Long enough that a wait times out only if commits stop.
constexpr auto kLongWait = 20s;

std::unique_ptr<BookStore> open_store(const std::string& path,
                                      std::chrono::milliseconds busy = kStoreBusyTimeout) {
  StoreStatus status;
  auto store = BookStore::open(path, &status, busy);
  EXPECT_NE(store, nullptr) << status.reason;
  return store;
}

int64_t chapters_with_text(const std::string& path) {
  return RawDb(path).number("SELECT count(*) FROM chapters WHERE text IS NOT NULL");
}

TEST(StoreWriter, FullBatchCommitsAtOnceAndCloseCommitsTheRest) {
  TempDir dir;
  const std::string path = dir.file("library.sqlite3");
  // A batch of 200 with an hour's interval, so only a full batch, flush or close commits.
  StoreWriter writer(open_store(path), nullptr, StoreBatching{200, 1h});
  writer.add(BookMatched{kBook, "t", 1});
  auto add_chapters = [&](int from, int to) {
    for (int i = from; i < to; ++i) writer.add(arrived("c" + std::to_string(i), "text", 0, i));
  };
  add_chapters(0, 200);
  // 200 chapters complete a batch, which commits without waiting for the interval.
  ASSERT_TRUE(writer.wait_chapters_committed(200, kLongWait));
  // The next 50 wait for a batch of their own, an hour away.
  add_chapters(200, 250);
  // Still 200 in the file: the other 50 stay in the writer.
  EXPECT_EQ(chapters_with_text(path), 200);
  writer.close();
  // close has committed the remaining 50 by the time it returns.
  EXPECT_EQ(chapters_with_text(path), 250);
  EXPECT_EQ(writer.chapters_committed(), 250);
}

TEST(StoreWriter, PartBatchCommitsAfterItsIntervalOrOnFlush) {
  struct Case {
    const char* name;
    std::chrono::milliseconds interval;
    bool flush;
  };
  // A 20 ms interval commits three chapters without a flush; with an hour's interval only flush
  // gets them in.
  for (const Case& c : {Case{"interval", 20ms, false}, Case{"flush", 1h, true}}) {
    TempDir dir;
    const std::string path = dir.file("library.sqlite3");
    StoreWriter writer(open_store(path), nullptr, StoreBatching{200, c.interval});
    for (int i = 0; i < 3; ++i) writer.add(arrived("c" + std::to_string(i), "text", 0, i));
    if (c.flush) writer.flush();
    EXPECT_TRUE(writer.wait_chapters_committed(3, kLongWait)) << c.name;
    EXPECT_EQ(chapters_with_text(path), 3) << c.name;
  }
}

TEST(StoreWriter, FailedWriteIsReportedOnceAndLaterBatchesGoIn) {
  TempDir dir;
  const std::string path = dir.file("library.sqlite3");
  std::vector<StoreStatus> reports;  // written by the writer's thread before flush() returns
  StoreWriter writer(
      open_store(path, 20ms), [&](const StoreStatus& status) { reports.push_back(status); },
      StoreBatching{1, 1h});
  RawDb other(path);
  // Another connection holds the write lock, so the first two batches fail.
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
  writer.add(arrived("a", "lost"));
  writer.flush();
  writer.add(arrived("b", "lost too"));
  writer.flush();
  ASSERT_EQ(other.exec("ROLLBACK"), SQLITE_OK);
  writer.add(arrived("c", "kept"));
  writer.flush();

  // Two failed batches give one report; after the lock is released the third chapter commits, and
  // the lost two are not written again.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].fault, StoreFault::kLocked);
  EXPECT_EQ(writer.chapters_committed(), 1);
  EXPECT_EQ(RawDb(path).number("SELECT count(*) FROM chapters"), 1);
}

}  // namespace
