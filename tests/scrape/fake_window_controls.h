// A WindowControls for the scrape tests: plain fields behind one mutex, the
// progress hooks counted, and a wait for the end of a collection.
#ifndef NOVEL_TESTS_SCRAPE_FAKE_WINDOW_CONTROLS_H_
#define NOVEL_TESTS_SCRAPE_FAKE_WINDOW_CONTROLS_H_

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "scrape/window_controls.h"

class FakeWindowControls : public WindowControls {
 public:
  // One list-view row: its number text, its content text, its check state and the fetch report set
  // for it.
  struct Row {
    std::string number;
    std::string text;
    bool checked = false;
    FetchReport report;
  };

  std::string edit_text(EditBox box) override {
    MutexLock guard(lock_);
    // Reading through operator[] yields an empty string for a box never set.
    return edits_[box];
  }
  std::string thread_count_text() override {
    MutexLock guard(lock_);
    return thread_count_;
  }
  void set_count_label(const std::string& text) override {
    MutexLock guard(lock_);
    count_label_ = text;
    // Every label is also kept in order, so tests can check what the label showed along the way
    // and not only the last one.
    count_labels_.push_back(text);
  }
  void set_caption(const std::string& text) override {
    MutexLock guard(lock_);
    caption_ = text;
  }
  void set_button_enabled(Button button, bool enabled) override {
    MutexLock guard(lock_);
    // The button's enum value indexes the three-slot array, which starts with only the first
    // button enabled.
    buttons_[static_cast<size_t>(button)] = enabled;
    if (on_button_) on_button_(button, enabled);
  }
  void clear_rows(ListView list) override {
    MutexLock guard(lock_);
    rows_[list].clear();
  }
  void insert_row(ListView list, int row, const std::string& number_text) override {
    // The sleep comes before the lock is taken, so a slow insert does not hold up other threads
    // calling the fake.
    if (insert_delay_.count() > 0) std::this_thread::sleep_for(insert_delay_);
    MutexLock guard(lock_);
    std::vector<Row>& rows = rows_[list];
    // A row index equal to the count appends; a negative index or one past the end is dropped and
    // no row is added.
    if (row < 0 || static_cast<size_t>(row) > rows.size()) return;
    rows.insert(rows.begin() + row, Row{number_text, "", false, {}});
  }
  void set_row_text(ListView list, int row, const std::string& text) override {
    MutexLock guard(lock_);
    std::vector<Row>& rows = rows_[list];
    if (row >= 0 && static_cast<size_t>(row) < rows.size()) rows[row].text = text;
  }
  std::string row_text(ListView list, int row) override {
    MutexLock guard(lock_);
    const std::vector<Row>& rows = rows_[list];
    return row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[row].text : std::string();
  }
  void select_row(ListView, int) override {}
  int row_count(ListView list) override {
    MutexLock guard(lock_);
    return static_cast<int>(rows_[list].size());
  }
  // Check state and reports exist only on the content list's rows; an out-of-range row reads as
  // unchecked.
  bool row_checked(int row) override {
    MutexLock guard(lock_);
    const std::vector<Row>& rows = rows_[ListView::kContentList];
    return row >= 0 && static_cast<size_t>(row) < rows.size() && rows[row].checked;
  }
  void set_row_checked(int row, bool checked) override {
    MutexLock guard(lock_);
    std::vector<Row>& rows = rows_[ListView::kContentList];
    if (row >= 0 && static_cast<size_t>(row) < rows.size()) rows[row].checked = checked;
  }

  bool retry_match(int attempt) override {
    std::function<bool(int)> decide;
    {
      MutexLock guard(lock_);
      retries_ = attempt;
      // The decider is copied under the lock and called after the lock is released, so it may
      // block or call the fake's own methods.
      decide = on_retry_;
    }
    // With no decider set, the answer is false.
    return decide ? decide(attempt) : false;
  }
  void match_finished(bool page_arrived, const FetchReport& catalogue) override {
    MutexLock guard(lock_);
    // Each Match appends its outcome, so a test can see how many ran; only the last catalogue
    // report is kept.
    match_results_.push_back(page_arrived);
    catalogue_report_ = catalogue;
  }
  void pattern_failed(const PatternFailure& failure) override {
    MutexLock guard(lock_);
    pattern_failures_.push_back(failure);
  }
  void collect_started(int total) override {
    MutexLock guard(lock_);
    started_total_ = total;
    // Only the per-start count resets; chapters_finished_ keeps its total across collections.
    finished_since_start_ = 0;
  }
  void chapter_finished(int, bool empty) override {
    MutexLock guard(lock_);
    ++chapters_finished_;
    ++finished_since_start_;
    // The bool adds 1 for each empty chapter.
    empty_chapters_ += empty;
  }
  void set_row_report(int row, const FetchReport& report) override {
    MutexLock guard(lock_);
    std::vector<Row>& rows = rows_[ListView::kContentList];
    if (row >= 0 && static_cast<size_t>(row) < rows.size()) rows[row].report = report;
  }
  FetchReport row_report(int row) override {
    MutexLock guard(lock_);
    const std::vector<Row>& rows = rows_[ListView::kContentList];
    return row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[row].report : FetchReport{};
  }
  void collect_finished() override {
    MutexLock guard(lock_);
    ++collections_finished_;
    // Waking every waiter lets each wait_collect_finished recheck its own target count.
    finished_.notify_all();
  }

  // Test side.
  void set_edit(EditBox box, std::string text) {
    MutexLock guard(lock_);
    edits_[box] = std::move(text);
  }
  void set_thread_count(std::string text) {
    MutexLock guard(lock_);
    thread_count_ = std::move(text);
  }
  // Runs on the retrying thread; answering false gives the Match up.
  void on_retry(std::function<bool(int)> decide) {
    MutexLock guard(lock_);
    on_retry_ = std::move(decide);
  }
  // Runs under the fake's lock on every button change.
  void on_button(std::function<void(Button, bool)> observe) {
    MutexLock guard(lock_);
    on_button_ = std::move(observe);
  }
  // count is a total since construction, not since the call, so a second collection is awaited
  // with 2.
  bool wait_collect_finished(int count, std::chrono::seconds limit) {
    // The deadline is fixed once, so repeated wakeups do not stretch the limit.
    const CondVar::Clock::time_point deadline = CondVar::Clock::now() + limit;
    MutexLock guard(lock_);
    while (collections_finished_ < count) {
      // When wait_until reports false, the count is read once more under the lock, and that
      // decides the result.
      if (!finished_.wait_until(lock_, deadline)) return collections_finished_ >= count;
    }
    return true;
  }
  // Each getter returns a copy taken under the lock, so the test reads a consistent snapshot while
  // workers keep changing the fake.
  std::array<bool, 3> buttons() {
    MutexLock guard(lock_);
    return buttons_;
  }
  std::vector<Row> rows(ListView list) {
    MutexLock guard(lock_);
    return rows_[list];
  }
  std::string count_label() {
    MutexLock guard(lock_);
    return count_label_;
  }
  std::vector<std::string> count_labels() {
    MutexLock guard(lock_);
    return count_labels_;
  }
  std::string caption() {
    MutexLock guard(lock_);
    return caption_;
  }
  std::vector<bool> match_results() {
    MutexLock guard(lock_);
    return match_results_;
  }
  FetchReport catalogue_report() {
    MutexLock guard(lock_);
    return catalogue_report_;
  }
  std::vector<PatternFailure> pattern_failures() {
    MutexLock guard(lock_);
    return pattern_failures_;
  }
  int retries() {
    MutexLock guard(lock_);
    return retries_;
  }
  int started_total() {
    MutexLock guard(lock_);
    return started_total_;
  }
  int chapters_finished() {
    MutexLock guard(lock_);
    return chapters_finished_;
  }
  // Chapters reported since the last collect_started, as a progress bar
  // that starts counting there sees them.
  int finished_since_start() {
    MutexLock guard(lock_);
    return finished_since_start_;
  }
  // Each row insertion first waits this long, as a busy window may.
  void slow_row_inserts(std::chrono::milliseconds delay) { insert_delay_ = delay; }
  int empty_chapters() {
    MutexLock guard(lock_);
    return empty_chapters_;
  }
  int collections_finished() {
    MutexLock guard(lock_);
    return collections_finished_;
  }

 private:
  // One lock guards every field except insert_delay_, and finished_ waits on it.
  Mutex lock_;
  CondVar finished_;
  std::map<EditBox, std::string> edits_ GUARDED_BY(lock_);
  // Reads as "500" until a test sets another thread count.
  std::string thread_count_ GUARDED_BY(lock_) = "500";
  std::string count_label_ GUARDED_BY(lock_);
  std::vector<std::string> count_labels_ GUARDED_BY(lock_);
  std::string caption_ GUARDED_BY(lock_);
  std::array<bool, 3> buttons_ GUARDED_BY(lock_) = {true, false, false};
  std::map<ListView, std::vector<Row>> rows_ GUARDED_BY(lock_);
  std::function<bool(int)> on_retry_ GUARDED_BY(lock_);
  std::function<void(Button, bool)> on_button_ GUARDED_BY(lock_);
  std::vector<bool> match_results_ GUARDED_BY(lock_);
  FetchReport catalogue_report_ GUARDED_BY(lock_);
  std::vector<PatternFailure> pattern_failures_ GUARDED_BY(lock_);
  int retries_ GUARDED_BY(lock_) = 0;
  // -1 shows that collect_started has not been called.
  int started_total_ GUARDED_BY(lock_) = -1;
  int chapters_finished_ GUARDED_BY(lock_) = 0;
  int finished_since_start_ GUARDED_BY(lock_) = 0;
  // Set before the collection starts and only read while it runs.
  std::chrono::milliseconds insert_delay_{0};
  int empty_chapters_ GUARDED_BY(lock_) = 0;
  int collections_finished_ GUARDED_BY(lock_) = 0;
};

#endif  // NOVEL_TESTS_SCRAPE_FAKE_WINDOW_CONTROLS_H_
