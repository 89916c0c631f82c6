/*
 * Runs the store's one writing thread. add() queues records under lock_; run() swaps out the whole
 * queue and writes it with BookStore::write outside the lock, then records progress. The counters
 * added_ and handled_ number records, so flush() can wait for everything added before it. work_
 * wakes the writer, and done_ wakes waiters after each batch.
 */
#include "store/store_writer.h"

#include <algorithm>
#include <utility>
#include <variant>

StoreWriter::StoreWriter(std::unique_ptr<BookStore> store, FaultReport report,
                         StoreBatching batching)
    : store_(std::move(store)), report_(std::move(report)), batching_(batching) {
  // The thread starts in the body, after every member has been initialized.
  thread_ = std::thread([this] { run(); });
}

StoreWriter::~StoreWriter() { close(); }

void StoreWriter::add(StoreRecord record) {
  const bool chapter = std::holds_alternative<ChapterArrived>(record);
  bool wake = false;
  {
    MutexLock guard(lock_);
    // After close() has begun, a record is dropped without a word.
    if (closing_) return;
    // The writer sleeps untimed while nothing is queued: the first record
    // starts its clock, a full batch ends its wait.
    if (queue_.empty()) {
      first_queued_ = std::chrono::steady_clock::now();
      wake = true;
    }
    queue_.push_back(std::move(record));
    ++added_;
    if (chapter && ++queued_chapters_ >= batching_.chapters) wake = true;
  }
  if (wake) work_.notify_one();
}

void StoreWriter::flush() {
  MutexLock guard(lock_);
  const uint64_t target = added_;
  if (handled_ >= target) return;
  // The max keeps a larger target set by another flush from being lowered.
  flush_to_ = std::max(flush_to_, target);
  work_.notify_one();
  while (handled_ < target) done_.wait(lock_);
}

void StoreWriter::close() {
  {
    MutexLock guard(lock_);
    closing_ = true;
  }
  work_.notify_one();
  if (thread_.joinable()) thread_.join();
}

int64_t StoreWriter::chapters_committed() {
  MutexLock guard(lock_);
  return chapters_committed_;
}

bool StoreWriter::wait_chapters_committed(int64_t count, std::chrono::milliseconds timeout) {
  const CondVar::Clock::time_point deadline = CondVar::Clock::now() + timeout;
  MutexLock guard(lock_);
  while (chapters_committed_ < count) {
    if (!done_.wait_until(lock_, deadline) && chapters_committed_ < count) return false;
  }
  return true;
}

bool StoreWriter::batch_due() const {
  return closing_ || queued_chapters_ >= batching_.chapters || flush_to_ > handled_;
}

void StoreWriter::run() {
  std::vector<StoreRecord> batch;
  for (;;) {
    size_t chapters = 0;
    uint64_t through = 0;
    {
      MutexLock guard(lock_);
      // With an empty queue the wait has no limit. Otherwise the wait ends once the first record
      // is `interval` old: queued at t with interval 250 ms, a batch of 3 chapters still goes at
      // t+250 ms.
      while (!batch_due()) {
        if (queue_.empty()) {
          work_.wait(lock_);
        } else if (!work_.wait_until(lock_, first_queued_ + batching_.interval)) {
          break;
        }
      }
      // Nothing is queued here. When closing, the thread ends, since any earlier queue was written
      // in an earlier loop. Otherwise a flush is answered by marking every added record handled.
      if (queue_.empty()) {
        if (closing_) return;
        handled_ = added_;
        done_.notify_all();
        continue;
      }
      batch.swap(queue_);
      chapters = queued_chapters_;
      queued_chapters_ = 0;
      // Every record numbered up to `through` is in this batch, because the queue was taken whole
      // under the lock.
      through = added_;
    }

    StoreStatus status;
    const bool committed = store_->write(batch, &status);
    batch.clear();
    // Only the first failure is reported; a later batch that fails is dropped silently.
    if (!committed && !reported_) {
      reported_ = true;
      if (report_) report_(status);
    }

    MutexLock guard(lock_);
    handled_ = through;
    if (committed) chapters_committed_ += static_cast<int64_t>(chapters);
    done_.notify_all();
  }
}
