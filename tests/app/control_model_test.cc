/*
 * Tests ControlModel, the store that worker threads write rows, ticks, reports, messages and
 * progress into and that the window drains with `take_changes`. Each take returns, per list, a
 * rebuild flag, newly shown rows, changed rows and whether more is pending, along with caption,
 * button, message and selection changes. The tests follow what reaches the display once:
 * out-of-range writes are ignored, repeated writes collapse, batches are bounded, and text is cut
 * at a character boundary. They also cover the model's blocking calls, which `close` releases:
 * `show_message` and `wait_collections_finished`.
 */
#include "app/control_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "scrape/pattern_failure.h"

namespace {

using std::chrono::milliseconds;

// The numbers of `rows` joined with commas.
std::string numbers_of(const RowBatch& rows) {
  std::string numbers;
  // The first number gets no comma, so rows "1", "2", "3" give "1,2,3".
  for (const DisplayRow& row : rows) numbers.append(numbers.empty() ? "" : ",").append(row.number);
  return numbers;
}

TEST(ControlModel, StartsWithTheWindowDefaults) {
  ControlModel controls;
  EXPECT_EQ(controls.edit_text(EditBox::kCatalogueAddress),
            "https://book.mozhou.example/info/1012919215#Catalog");
  EXPECT_EQ(controls.edit_text(EditBox::kMatchPattern),
            "<a href=\"//read.mozhou.example/chapter/(.*?)//");
  EXPECT_EQ(controls.edit_text(EditBox::kFilterPattern),
            "read.mozhou.example/chapter/[0-9a-zA-Z_-]+/[0-9a-zA-Z_-]+");
  EXPECT_EQ(controls.thread_count_text(), "500");
  EXPECT_TRUE(controls.button_enabled(Button::kMatch));
  // Collect and Export start disabled while Match is enabled.
  EXPECT_FALSE(controls.button_enabled(Button::kCollect));
  EXPECT_FALSE(controls.button_enabled(Button::kExport));
}

TEST(ControlModel, RowsKeepTheirNumbersTextsAndTicksAndIgnoreRowsOutOfRange) {
  ControlModel controls;
  controls.insert_row(ListView::kContentList, 0, "1");
  controls.insert_row(ListView::kContentList, 1, "3");
  // Inserting "2" at index 1 pushes "3" to index 2, so the list reads 1,2,3 and the text below
  // lands on "3".
  controls.insert_row(ListView::kContentList, 1, "2");
  controls.set_row_text(ListView::kContentList, 2, "third\r\n");
  // With three rows, indexes 3 and -1 are out of range and the writes are dropped. Reading index 3
  // returns "".
  controls.set_row_text(ListView::kContentList, 3, "nowhere");
  controls.set_row_text(ListView::kContentList, -1, "nowhere");
  // `set_row_checked` takes no list; the tick shows up on the content list's rows below.
  controls.set_row_checked(0, true);
  controls.set_row_checked(7, true);
  EXPECT_EQ(controls.row_count(ListView::kContentList), 3);
  EXPECT_EQ(controls.row_count(ListView::kMatchList), 0);
  EXPECT_EQ(controls.row_text(ListView::kContentList, 2), "third\r\n");
  EXPECT_EQ(controls.row_text(ListView::kContentList, 3), "");
  EXPECT_TRUE(controls.row_checked(0));
  EXPECT_FALSE(controls.row_checked(7));

  const ControlChanges& changes = controls.take_changes();
  const ListUpdate& list = changes.lists[static_cast<int>(ListView::kContentList)];
  EXPECT_FALSE(list.rebuilt);  // the window had no row yet
  EXPECT_EQ(list.first_new, 0);
  EXPECT_EQ(numbers_of(list.new_rows), "1,2,3");
  EXPECT_TRUE(list.new_rows[0].checked);
  EXPECT_EQ(list.new_rows[2].text, "third\r\n");

  controls.clear_rows(ListView::kContentList);
  EXPECT_EQ(controls.row_count(ListView::kContentList), 0);
  EXPECT_FALSE(controls.row_checked(0));
  // Index 1 of `lists` is the content list, as the cast at the top of this test shows. Clearing a
  // list the window has already taken makes the next take a rebuild.
  EXPECT_TRUE(controls.take_changes().lists[1].rebuilt);
}

TEST(ControlModel, ChangesComeOnceInBatchesAndShownTextIsCutOnACharacterBoundary) {
  ControlModel controls;
  for (int row = 0; row < 5; ++row) {
    controls.insert_row(ListView::kContentList, row, std::to_string(row + 1));
  }
  controls.take_changes();

  // "a" then three double-byte characters: a cut at 4 bytes would split one.
  controls.set_row_text(ListView::kContentList, 3, "a\xc4\xab\xd6\xdb\xd6\xd0");
  // Row 3 is written before row 1 and written twice, yet it comes once and after row 1: changes
  // are reported in row order.
  controls.set_row_text(ListView::kContentList, 1, "x");
  controls.set_row_text(ListView::kContentList, 3, "a\xc4\xab\xd6\xdb\xd6\xd0");
  controls.set_caption("title");
  // The second argument caps shown text at 4 bytes. The cut there would split the second
  // double-byte character, so it moves forward past that character and 5 bytes remain.
  const ControlChanges& changes = controls.take_changes(kRowsPerBatch, 4);
  const ListUpdate& list = changes.lists[static_cast<int>(ListView::kContentList)];
  EXPECT_FALSE(list.rebuilt);
  EXPECT_TRUE(list.new_rows.empty());
  ASSERT_EQ(list.changed.size(), 2u);
  EXPECT_EQ(list.changed[0].row, 1);
  EXPECT_EQ(list.changed[0].text, "x");
  EXPECT_EQ(list.changed[1].row, 3);
  EXPECT_EQ(list.changed[1].text, "a\xc4\xab\xd6\xdb");
  EXPECT_EQ(changes.caption, "title");

  const ControlChanges& nothing = controls.take_changes();
  // With nothing written since the last take, every part of the update is empty.
  EXPECT_TRUE(nothing.lists[1].changed.empty());
  EXPECT_FALSE(nothing.lists[1].more);
  EXPECT_FALSE(nothing.caption);
  EXPECT_FALSE(nothing.buttons);

  // A row written before an insert shifted it is still reported when written
  // again after the window has taken the list anew.
  controls.set_row_text(ListView::kContentList, 2, "before");
  // Inserting at index 0 shifts every row, so the next take rebuilds and hands over all six rows
  // as new, numbered "0,1,2,3,4,5".
  controls.insert_row(ListView::kContentList, 0, "0");
  const ListUpdate& again = controls.take_changes().lists[1];
  EXPECT_TRUE(again.rebuilt);
  EXPECT_EQ(numbers_of(again.new_rows), "0,1,2,3,4,5");
  controls.set_row_text(ListView::kContentList, 3, "after");
  const ListUpdate& after = controls.take_changes().lists[1];
  ASSERT_EQ(after.changed.size(), 1u);
  EXPECT_EQ(after.changed[0].row, 3);
}

// Match and Collect append thousands of rows while the window shows them: an
// append is no rebuild, a batch hands over at most its share of rows, and a
// selection waits until its list has been taken whole.
TEST(ControlModel, AppendedRowsComeInBoundedBatchesWithoutARebuild) {
  ControlModel controls;
  // Taking after one row means the window shows only row 0. The five appended rows are new to it.
  controls.insert_row(ListView::kMatchList, 0, "1");
  controls.take_changes();
  for (int row = 1; row < 6; ++row) {
    controls.insert_row(ListView::kMatchList, row, std::to_string(row + 1));
  }
  controls.set_row_text(ListView::kMatchList, 0, "first");
  // Row 0 is already shown, so its write is a change. Row 4 is not shown yet, so its write simply
  // travels with the new row.
  controls.set_row_text(ListView::kMatchList, 4, "fifth");
  controls.select_row(ListView::kMatchList, 5);

  struct Batch {
    int changed;
    int first_new;
    std::string numbers;
    bool more;
  };
  // The batch limit of 2 counts changed and new rows together: the first batch has changed row 0
  // plus new row "2". After that the batches hold "3,4" and "5,6", with `first_new` at 1, 2 and 4.
  const Batch batches[] = {{1, 1, "2", true}, {0, 2, "3,4", true}, {0, 4, "5,6", false}};
  for (const Batch& expected : batches) {
    const ControlChanges& changes = controls.take_changes(2);
    const ListUpdate& list = changes.lists[0];
    SCOPED_TRACE(expected.numbers);
    EXPECT_FALSE(list.rebuilt);
    EXPECT_EQ(static_cast<int>(list.changed.size()), expected.changed);
    EXPECT_EQ(list.first_new, expected.first_new);
    EXPECT_EQ(numbers_of(list.new_rows), expected.numbers);
    EXPECT_EQ(list.more, expected.more);
    EXPECT_EQ(changes.selection.has_value(), !expected.more);
    // Index 4 was written before the window had it: it comes whole, as new.
    if (expected.first_new == 4) {
      EXPECT_EQ(list.new_rows[0].text, "fifth");
    }
  }
  controls.set_row_text(ListView::kMatchList, 5, "sixth");
  // Row 5 has now been handed over, so writing it counts as a change rather than a new row.
  EXPECT_EQ(controls.take_changes().lists[0].changed.size(), 1u);

  // Each batch is written over the storage of the last: a shorter text, a
  // smaller batch and a cleared tick leave nothing of what came before.
  controls.insert_row(ListView::kContentList, 0, "1");
  controls.take_changes();
  controls.set_row_text(ListView::kContentList, 0, "a longer first text");
  controls.set_row_checked(0, true);
  ASSERT_EQ(controls.take_changes().lists[1].changed.size(), 1u);
  controls.set_row_text(ListView::kContentList, 0, "x");
  controls.set_row_checked(0, false);
  const ListUpdate& last = controls.take_changes().lists[1];
  ASSERT_EQ(last.changed.size(), 1u);
  EXPECT_TRUE(last.new_rows.empty());
  EXPECT_EQ(last.changed[0].row, 0);
  // A changed row carries its number and tick as well as its text.
  EXPECT_EQ(last.changed[0].number, "1");
  EXPECT_EQ(last.changed[0].text, "x");
  EXPECT_FALSE(last.changed[0].checked);
}

// Many writers and one reader taking batches, as 1000 chapter jobs and the
// window do: every write arrives.
TEST(ControlModel, ConcurrentRowWritesAllReachTheDisplay) {
  ControlModel controls;
  // 4000 rows over 16 writers gives each writer 250 rows: indexes w, w+16, w+32 and so on.
  constexpr int kRows = 4000;
  for (int row = 0; row < kRows; ++row) {
    controls.insert_row(ListView::kContentList, row, std::to_string(row + 1));
  }
  // `collect_started` sets the total that the progress check at the end compares against.
  controls.collect_started(kRows);
  std::vector<std::string> shown;
  std::atomic<bool> done{false};
  std::thread display([&] {
    while (true) {
      // `done` is read before the take, so the loop can end only on a take begun after every
      // writer has joined and that leaves nothing pending.
      bool last = done.load();
      // Batches of up to 500 rows with text cut at 64 bytes. "chapter 3999\r\n" is 14 bytes, so no
      // text is cut here.
      const ListUpdate& update = controls.take_changes(500, 64).lists[1];
      if (update.rebuilt) shown.clear();
      // `at` throws if a change names a row the display has not been handed yet.
      for (const DisplayRow& row : update.changed) shown.at(row.row) = row.text;
      for (const DisplayRow& row : update.new_rows) shown.emplace_back(row.text);
      if (last && !update.more) break;
      std::this_thread::sleep_for(milliseconds(5));
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 16; ++w) {
    writers.emplace_back([&, w] {
      for (int row = w; row < kRows; row += 16) {
        std::string text = "chapter " + std::to_string(row) + "\r\n";
        controls.set_row_text(ListView::kContentList, row, text);
        // Passing false marks the chapter as not empty, which is why `progress.empty` stays 0.
        controls.chapter_finished(row, false);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  done = true;
  display.join();
  ASSERT_EQ(shown.size(), static_cast<size_t>(kRows));
  for (int row = 0; row < kRows; ++row) {
    ASSERT_EQ(shown[row], "chapter " + std::to_string(row) + "\r\n") << "row " << row;
  }
  CollectProgress progress = controls.progress();
  EXPECT_EQ(progress.total, kRows);
  EXPECT_EQ(progress.finished, kRows);
  EXPECT_EQ(progress.empty, 0);
}

TEST(ControlModel, ShowMessageWaitsForTheAnswerAndCloseReleasesIt) {
  ControlModel controls;
  auto answered = std::async(std::launch::async, [&] { controls.show_message("t", "text"); });
  std::vector<MessageRequest> requests;
  while (requests.empty()) {
    requests = controls.take_changes().messages;
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_EQ(requests[0].title, "t");
  // The call stays blocked for 50 ms with no answer, and it returns only once `answer_message`
  // gets the request's id.
  EXPECT_EQ(answered.wait_for(milliseconds(50)), std::future_status::timeout);
  controls.answer_message(requests[0].id);
  EXPECT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);

  auto released = std::async(std::launch::async, [&] { controls.show_message("t", "again"); });
  controls.close();
  EXPECT_EQ(released.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // `close` also releases a call that is still waiting, and no later call waits at all.
  controls.show_message("t", "after close");  // returns at once
}

TEST(ControlModel, RowReportsReachTheDisplayWithTheirRows) {
  ControlModel controls;
  for (int row = 0; row < 2; ++row) controls.insert_row(ListView::kContentList, row, "n");
  controls.take_changes();
  const FetchReport not_found{FetchOutcome::kHttpStatus, 404};
  controls.set_row_report(1, not_found);
  controls.set_row_report(7, not_found);  // out of range: ignored
  const RowBatch& changed = controls.take_changes().lists[1].changed;
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].row, 1);
  EXPECT_EQ(changed[0].report, not_found);
  EXPECT_EQ(controls.row_report(1), not_found);
  EXPECT_EQ(controls.row_report(0).outcome, FetchOutcome::kPending);
  EXPECT_EQ(controls.row_report(7).outcome, FetchOutcome::kPending);
  controls.set_row_report(1, not_found);  // the same report again changes nothing
  EXPECT_TRUE(controls.take_changes().lists[1].changed.empty());
}

TEST(ControlModel, APatternFailureIsKeptAndShownWithoutWaiting) {
  ControlModel controls;
  const PatternFailure failure{EditBox::kFilterPattern, true, "missing )", 4, 0};
  // The message is queued without waiting, and the failure is kept for a single
  // `take_pattern_failure`.
  controls.pattern_failed(failure);  // returns at once: nobody answers here
  const std::vector<MessageRequest>& messages = controls.take_changes().messages;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "\xcf\xb5\xcd\xb3\xcc\xe1\xca\xbe");  // 系统提示 in GBK
  EXPECT_EQ(messages[0].text, describe_pattern_failure_gbk(failure));
  const std::optional<PatternFailure> kept = controls.take_pattern_failure();
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->engine_message, "missing )");
  EXPECT_FALSE(controls.take_pattern_failure().has_value());
}

TEST(ControlModel, MatchRetriesStopAtTheLimitOrWhenClosed) {
  ControlModel controls;
  // With no limit set, even attempt 1000 may retry.
  EXPECT_TRUE(controls.retry_match(1000));
  controls.set_match_attempt_limit(5);
  EXPECT_TRUE(controls.retry_match(4));
  // With a limit of 5, attempt 4 may retry and attempt 5 may not.
  EXPECT_FALSE(controls.retry_match(5));
  controls.set_match_attempt_limit(0);
  controls.close();
  // After `close`, no retry is allowed.
  EXPECT_FALSE(controls.retry_match(1));
}

TEST(ControlModel, WaitForACollectionEndsWhenItFinishesOrTheModelCloses) {
  ControlModel controls;
  int seen = controls.collections_finished();
  // `seen` is the count before any finish. With none, the wait gives up after its 10 ms and
  // returns false.
  EXPECT_FALSE(controls.wait_collections_finished(seen, milliseconds(10)));
  std::thread finisher([&] { controls.collect_finished(); });
  EXPECT_TRUE(controls.wait_collections_finished(seen, std::chrono::seconds(10)));
  finisher.join();

  std::thread closer([&] { controls.close(); });
  // Waiting for one more finish than has happened returns false as soon as `close` runs, without
  // waiting out the 10 s.
  EXPECT_FALSE(controls.wait_collections_finished(seen + 1, std::chrono::seconds(10)));
  closer.join();
}

}  // namespace
