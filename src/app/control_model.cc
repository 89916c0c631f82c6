/*
 * Holds the window's state so worker threads can set it and the window thread can pick up changes
 * in bounded batches without waiting on them. Edit texts, caption, label, buttons, progress,
 * messages, selection and the closed flag sit under `lock_`; each of the two lists has its own
 * lock over its rows. Writers mark rows dirty and raise change flags, and `take_changes` hands
 * them on. `shown` counts the rows the window already has, and `rebuilt` tells it to drop its copy
 * and start over. `changed_` wakes threads blocked in `show_message` or
 * `wait_collections_finished`.
 */
#include "app/control_model.h"

#include <algorithm>
#include <utility>

#include "app/window_defaults.h"
#include "scrape/pattern_failure.h"
#include "text/conversions.h"

namespace {

int index_of(EditBox box) { return static_cast<int>(box); }
int index_of(Button button) { return static_cast<int>(button); }

// How many of the first bytes of `text` to show: at most about `limit`,
// ending on a character boundary of GBK (a lead byte of 0x81 or above carries
// the next byte).
size_t gbk_prefix_size(const std::string& text, size_t limit) {
  // The loop may step past `limit` by one byte when a two-byte character straddles it. With "a",
  // 0x81, 0x40, "b" and limit 2, `end` goes 1 then 3, so 3 bytes are kept. The `min` guards a lead
  // byte that is the last byte of the text.
  if (text.size() <= limit) return text.size();
  size_t end = 0;
  while (end < limit) {
    end += static_cast<unsigned char>(text[end]) >= 0x81 ? 2 : 1;
  }
  return std::min(end, text.size());
}

}  // namespace

ControlModel::ControlModel() {
  edits_[index_of(EditBox::kCatalogueAddress)] = kDefaultCatalogueAddress;
  edits_[index_of(EditBox::kMatchPattern)] = kDefaultMatchPattern;
  edits_[index_of(EditBox::kFilterPattern)] = kDefaultFilterPattern;
  thread_count_ = kThreadCounts[kDefaultThreadCountIndex];
  // Of the buttons, only Match is enabled here.
  buttons_[index_of(Button::kMatch)] = true;
}

std::string ControlModel::edit_text(EditBox box) {
  MutexLock guard(lock_);
  return edits_[index_of(box)];
}

std::string ControlModel::thread_count_text() {
  MutexLock guard(lock_);
  return thread_count_;
}

void ControlModel::set_count_label(const std::string& text) {
  MutexLock guard(lock_);
  count_label_ = text;
  label_changed_ = true;
}

void ControlModel::set_caption(const std::string& text) {
  MutexLock guard(lock_);
  caption_ = text;
  caption_changed_ = true;
}

void ControlModel::set_button_enabled(Button button, bool enabled) {
  MutexLock guard(lock_);
  buttons_[index_of(button)] = enabled;
  buttons_changed_ = true;
}

void ControlModel::clear_rows(ListView list_view) {
  List& list = list_of(list_view);
  std::vector<Row> old_rows;
  {
    MutexLock guard(list.lock);
    old_rows.swap(list.rows);
    list.dirty_rows.clear();
    list.shown = 0;
    // Setting `rebuilt` makes the window drop its rows. Clearing `selected` keeps it from pointing
    // into the old list.
    list.rebuilt = true;
    list.selected = -1;
  }
  // The old texts (megabytes after a big collection) are freed outside the lock.
}

void ControlModel::insert_row(ListView list_view, int row, const std::string& number_text) {
  List& list = list_of(list_view);
  MutexLock guard(list.lock);
  // Out-of-range rows are clamped, so a row past the end is appended. For example, with 10 rows
  // and `shown` 6, inserting at 3 resends the whole list, while inserting at 10 leaves the new row
  // for the next batch.
  int at = std::clamp(row, 0, static_cast<int>(list.rows.size()));
  if (at < list.shown) {
    // Rows the window has move down: it takes the whole list again. Rows
    // appended past what it has (Match and Collect only append) need no
    // more than the next batch.
    for (int dirty : list.dirty_rows) list.rows[dirty].dirty = false;
    list.dirty_rows.clear();
    list.shown = 0;
    list.rebuilt = true;
  }
  list.rows.insert(list.rows.begin() + at,
                   Row{number_text, std::string(), false, false, {}, nullptr});
}

void ControlModel::set_row_text(ListView list_view, int row, const std::string& text) {
  List& list = list_of(list_view);
  // The copy is made before locking so the allocation happens outside the lock, and the swap
  // inside it is cheap.
  std::string copy = text;
  MutexLock guard(list.lock);
  if (row < 0 || row >= static_cast<int>(list.rows.size())) return;
  list.rows[row].text.swap(copy);
  // Dropping the Unicode text keeps a stale chapter text from outliving a new row text.
  list.rows[row].unicode.reset();
  mark_dirty(list, row);
}

void ControlModel::set_chapter_text(int row, const std::string& text, const std::string& unicode) {
  List& list = list_of(ListView::kContentList);
  std::string copy = text;
  // An empty Unicode text is stored as null, which `chapter_unicode_text` returns as an empty
  // string.
  auto unicode_copy = unicode.empty() ? nullptr : std::make_unique<std::string>(unicode);
  MutexLock guard(list.lock);
  if (row < 0 || row >= static_cast<int>(list.rows.size())) return;
  list.rows[row].text.swap(copy);
  list.rows[row].unicode.swap(unicode_copy);
  mark_dirty(list, row);
}

std::string ControlModel::chapter_unicode_text(int row) {
  List& list = list_of(ListView::kContentList);
  MutexLock guard(list.lock);
  if (row < 0 || row >= static_cast<int>(list.rows.size())) return std::string();
  const std::unique_ptr<std::string>& unicode = list.rows[row].unicode;
  return unicode == nullptr ? std::string() : *unicode;
}

std::string ControlModel::row_text(ListView list_view, int row) {
  List& list = list_of(list_view);
  MutexLock guard(list.lock);
  if (row < 0 || row >= static_cast<int>(list.rows.size())) return std::string();
  return list.rows[row].text;
}

void ControlModel::select_row(ListView list_view, int row) {
  List& list = list_of(list_view);
  {
    // The list lock is released before `lock_` is taken, so this method never holds both.
    MutexLock guard(list.lock);
    if (row < 0 || row >= static_cast<int>(list.rows.size())) return;
    list.selected = row;
  }
  MutexLock guard(lock_);
  select_ = ControlChanges::Selection{list_view, row};
}

int ControlModel::row_count(ListView list_view) {
  List& list = list_of(list_view);
  MutexLock guard(list.lock);
  return static_cast<int>(list.rows.size());
}

bool ControlModel::row_checked(int row) {
  List& list = list_of(ListView::kContentList);
  MutexLock guard(list.lock);
  if (row < 0 || row >= static_cast<int>(list.rows.size())) return false;
  return list.rows[row].checked;
}

void ControlModel::set_row_checked(int row, bool checked) {
  List& list = list_of(ListView::kContentList);
  MutexLock guard(list.lock);
  if (row < 0 || row >= static_cast<int>(list.rows.size())) return;
  // Setting an unchanged value returns early, so it does not queue a redraw.
  if (list.rows[row].checked == checked) return;
  list.rows[row].checked = checked;
  mark_dirty(list, row);
}

bool ControlModel::retry_match(int attempt) {
  MutexLock guard(lock_);
  if (closed_) return false;
  // A limit of 0 means no limit. With limit 3, attempts 0 to 2 may retry and attempt 3 may not.
  // After `close`, no retry is allowed.
  return match_attempt_limit_ == 0 || attempt < match_attempt_limit_;
}

void ControlModel::match_finished(bool page_arrived, const FetchReport& catalogue) {
  {
    MutexLock guard(lock_);
    match_result_ = page_arrived;
    catalogue_report_ = catalogue;
  }
  // The observer is called after `lock_` is released, so it can call back into this model.
  if (CollectionObserver* observer = observer_.load(std::memory_order_acquire)) {
    observer->match_finished(page_arrived);
  }
}

void ControlModel::pattern_failed(const PatternFailure& failure) {
  // The title is converted once, on first use.
  static const std::string title = utf8_to_ansi("系统提示");
  MutexLock guard(lock_);
  pattern_failure_ = failure;
  // Shown, not waited for: the routine gives its buttons back at once.
  if (!closed_) {
    // The message is not added to `open_messages_`, so no thread waits for its answer.
    new_messages_.push_back(
        MessageRequest{next_message_id_++, title, describe_pattern_failure_gbk(failure)});
  }
}

void ControlModel::collect_started(int total) {
  {
    MutexLock guard(lock_);
    progress_ = CollectProgress{total, 0, 0, true};
    progress_changed_ = true;
  }
  if (CollectionObserver* observer = observer_.load(std::memory_order_acquire)) {
    observer->collect_started(total);
  }
}

void ControlModel::chapter_finished(int row, bool empty) {
  // The observer first: a chapter the progress counts has been handed on.
  if (CollectionObserver* observer = observer_.load(std::memory_order_acquire)) {
    observer->chapter_finished(row, empty);
  }
  MutexLock guard(lock_);
  ++progress_.finished;
  if (empty) ++progress_.empty;
  progress_changed_ = true;
}

void ControlModel::set_observer(CollectionObserver* observer) {
  observer_.store(observer, std::memory_order_release);
}

void ControlModel::set_row_report(int row, const FetchReport& report) {
  List& list = list_of(ListView::kContentList);
  MutexLock guard(list.lock);
  if (row < 0 || row >= static_cast<int>(list.rows.size())) return;
  // An equal report returns early, so the row is not marked dirty.
  if (list.rows[row].report == report) return;
  list.rows[row].report = report;
  mark_dirty(list, row);
}

FetchReport ControlModel::row_report(int row) {
  List& list = list_of(ListView::kContentList);
  MutexLock guard(list.lock);
  if (row < 0 || row >= static_cast<int>(list.rows.size())) return {};
  return list.rows[row].report;
}

void ControlModel::collect_finished() {
  {
    MutexLock guard(lock_);
    progress_.running = false;
    progress_changed_ = true;
    ++collections_finished_;
  }
  // This wakes `wait_collections_finished`.
  changed_.notify_all();
}

void ControlModel::set_edit_text(EditBox box, const std::string& text) {
  MutexLock guard(lock_);
  edits_[index_of(box)] = text;
}

void ControlModel::set_thread_count_text(const std::string& text) {
  MutexLock guard(lock_);
  thread_count_ = text;
}

std::string ControlModel::caption() {
  MutexLock guard(lock_);
  return caption_;
}

std::string ControlModel::count_label() {
  MutexLock guard(lock_);
  return count_label_;
}

bool ControlModel::button_enabled(Button button) {
  MutexLock guard(lock_);
  return buttons_[index_of(button)];
}

int ControlModel::selected_row(ListView list_view) {
  List& list = list_of(list_view);
  MutexLock guard(list.lock);
  return list.selected;
}

CollectProgress ControlModel::progress() {
  MutexLock guard(lock_);
  return progress_;
}

void ControlModel::set_match_attempt_limit(int attempts) {
  MutexLock guard(lock_);
  // Negative limits become 0, which means no limit.
  match_attempt_limit_ = std::max(attempts, 0);
}

std::optional<bool> ControlModel::match_result() {
  MutexLock guard(lock_);
  return match_result_;
}

FetchReport ControlModel::catalogue_report() {
  MutexLock guard(lock_);
  return catalogue_report_;
}

std::optional<PatternFailure> ControlModel::take_pattern_failure() {
  MutexLock guard(lock_);
  // Each failure is handed out once; later calls get nullopt until the next failure.
  return std::exchange(pattern_failure_, std::nullopt);
}

int ControlModel::collections_finished() {
  MutexLock guard(lock_);
  return collections_finished_;
}

// `seen` should be a count read from `collections_finished` before the collection started. The
// method returns true once the count has passed it. It stops waiting at the deadline or on
// `close`.
bool ControlModel::wait_collections_finished(int seen, std::chrono::milliseconds timeout) {
  const auto deadline = CondVar::Clock::now() + timeout;
  MutexLock guard(lock_);
  while (!closed_ && collections_finished_ <= seen) {
    if (!changed_.wait_until(lock_, deadline)) break;
  }
  return collections_finished_ > seen;
}

// This blocks the calling thread until `answer_message` removes this id or `close` clears all ids.
// `wait` releases `lock_` while sleeping.
void ControlModel::show_message(const std::string& title, const std::string& text) {
  MutexLock guard(lock_);
  if (closed_) return;
  uint64_t id = next_message_id_++;
  new_messages_.push_back(MessageRequest{id, title, text});
  open_messages_.push_back(id);
  while (!closed_ &&
         std::find(open_messages_.begin(), open_messages_.end(), id) != open_messages_.end()) {
    changed_.wait(lock_);
  }
}

void ControlModel::post_message(const std::string& title, const std::string& text) {
  MutexLock guard(lock_);
  if (closed_) return;
  new_messages_.push_back(MessageRequest{next_message_id_++, title, text});
}

void ControlModel::answer_message(uint64_t id) {
  {
    MutexLock guard(lock_);
    std::erase(open_messages_, id);
  }
  changed_.notify_all();
}

void ControlModel::close() {
  {
    MutexLock guard(lock_);
    closed_ = true;
    open_messages_.clear();
    // After close, the unanswered and untaken messages are dropped, and later `show_message` and
    // `post_message` calls do nothing.
    new_messages_.clear();
  }
  changed_.notify_all();
}

bool ControlModel::closed() {
  MutexLock guard(lock_);
  return closed_;
}

void ControlModel::mark_dirty(List& list, int row) {
  // A row the window has not taken yet goes to it whole with its next batch.
  if (row >= list.shown || list.rows[row].dirty) return;
  list.rows[row].dirty = true;
  list.dirty_rows.push_back(row);
}

void ControlModel::take_list_changes(List& list, size_t max_rows, size_t text_bytes,
                                     ListUpdate* update) {
  update->rebuilt = false;
  update->changed.clear();
  update->new_rows.clear();
  // When a worker holds the list, the window is not made to wait. It gets an empty update with
  // `more` set and asks again.
  if (!list.lock.try_lock()) {
    update->first_new = 0;
    update->more = true;
    return;
  }
  MutexLock guard(list.lock, std::adopt_lock);
  auto show_row = [text_bytes](int row, const Row& from, RowBatch& batch) {
    batch.push_back(DisplayRow{row, from.number,
                               from.text.substr(0, gbk_prefix_size(from.text, text_bytes)),
                               from.checked, from.report});
  };
  update->rebuilt = list.rebuilt;
  list.rebuilt = false;

  // Changed rows go out in row order, first the dirty ones, then new rows with whatever is left of
  // `max_rows`. For example, with `max_rows` 100, 30 dirty rows, 500 rows and `shown` 400, it
  // sends 30 changed rows and 70 new rows starting at 400, leaves `shown` at 470, and sets `more`.
  std::sort(list.dirty_rows.begin(), list.dirty_rows.end());
  const size_t changed = std::min(max_rows, list.dirty_rows.size());
  for (size_t i = 0; i < changed; ++i) {
    const int row = list.dirty_rows[i];
    Row& entry = list.rows[static_cast<size_t>(row)];
    entry.dirty = false;
    show_row(row, entry, update->changed);
  }
  list.dirty_rows.erase(list.dirty_rows.begin(),
                        list.dirty_rows.begin() + static_cast<std::ptrdiff_t>(changed));

  // `changed` never exceeds `max_rows`, so the subtraction cannot wrap.
  const size_t appended =
      std::min(max_rows - changed, list.rows.size() - static_cast<size_t>(list.shown));
  update->first_new = list.shown;
  for (size_t i = 0; i < appended; ++i) {
    const int row = list.shown++;
    show_row(row, list.rows[static_cast<size_t>(row)], update->new_rows);
  }
  update->more = !list.dirty_rows.empty() || static_cast<size_t>(list.shown) < list.rows.size();
}

const ControlChanges& ControlModel::take_changes(size_t max_rows, size_t text_bytes) {
  // The result is the reused member `taken_`, so it stays valid only until the next call.
  ControlChanges& changes = taken_;
  // Rows first: a selection taken below then always refers to rows the
  // window already has.
  for (int i = 0; i < 2; ++i) take_list_changes(lists_[i], max_rows, text_bytes, &changes.lists[i]);
  changes.caption.reset();
  changes.count_label.reset();
  changes.buttons.reset();
  changes.progress.reset();
  changes.selection.reset();
  changes.messages.clear();
  // When `lock_` is busy, only the list updates go out, and the change flags stay set for the next
  // call.
  if (!lock_.try_lock()) return changes;
  MutexLock guard(lock_, std::adopt_lock);
  if (caption_changed_) changes.caption = caption_;
  if (label_changed_) changes.count_label = count_label_;
  if (buttons_changed_) changes.buttons = buttons_;
  if (progress_changed_) changes.progress = progress_;
  // A selection waits while its list still has rows or changes to send.
  if (select_ && !changes.lists[static_cast<int>(select_->list)].more) {
    changes.selection = select_;
    select_.reset();
  }
  // `changes.messages` was cleared above, so this swap leaves `new_messages_` empty.
  changes.messages.swap(new_messages_);
  caption_changed_ = label_changed_ = buttons_changed_ = progress_changed_ = false;
  return changes;
}
