// StoreWriter is the one thread that writes the book store while the program
// runs. The chapter jobs, the Match and the collection hand it records; it
// commits them in batches, one transaction each, once a batch holds a given
// number of chapters or its first record has waited a given time. A chapter
// is in the store once its batch has committed: a process killed at any
// moment loses at most the batch under way and leaves every committed one.
//
// The first fault of a write (a full disk, a lock held past the busy
// time-out, a damaged file) is reported once through the callback, on the
// writer's thread; the batch is dropped and later batches are tried as they
// come, so the collection never waits on the store.
//
// Thread safety: add() and flush() may be called from any thread; add()
// takes a lock only to queue the record and never waits for SQLite. close()
// and destruction belong to the owner.
#ifndef NOVEL_STORE_STORE_WRITER_H_
#define NOVEL_STORE_STORE_WRITER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "store/book_store.h"

struct StoreBatching {
  size_t chapters = 200;
  std::chrono::milliseconds interval{250};
};

class StoreWriter {
 public:
  using FaultReport = std::function<void(const StoreStatus&)>;

  // REQUIRES: `store` is not null; it is used by the writer's thread alone.
  StoreWriter(std::unique_ptr<BookStore> store, FaultReport report, StoreBatching batching = {});
  // Commits what it holds and ends the thread (close()).
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  void add(StoreRecord record);
  // Returns once every record added before the call has been committed or
  // dropped with its batch.
  void flush();
  // Commits what is queued and ends the thread. Records added afterwards are
  // dropped. Later calls do nothing.
  void close();

  // Chapters in batches that committed.
  int64_t chapters_committed();
  // Waits until at least `count` chapters have committed; false on time-out.
  bool wait_chapters_committed(int64_t count, std::chrono::milliseconds timeout);

 private:
  void run();
  // The writer has a batch to commit, a flush to answer or an end to make.
  bool batch_due() const REQUIRES(lock_);

  std::unique_ptr<BookStore> store_;  // the writer thread's alone
  const FaultReport report_;
  const StoreBatching batching_;

  mutable Mutex lock_;
  CondVar work_;  // the writer waits on it
  CondVar done_;  // flush() and the waits for commits
  std::vector<StoreRecord> queue_ GUARDED_BY(lock_);
  size_t queued_chapters_ GUARDED_BY(lock_) = 0;
  std::chrono::steady_clock::time_point first_queued_ GUARDED_BY(lock_);
  uint64_t added_ GUARDED_BY(lock_) = 0;              // records ever added
  uint64_t handled_ GUARDED_BY(lock_) = 0;            // records committed or dropped
  uint64_t flush_to_ GUARDED_BY(lock_) = 0;           // flush() waits for this many
  int64_t chapters_committed_ GUARDED_BY(lock_) = 0;  // in batches that committed
  bool closing_ GUARDED_BY(lock_) = false;
  bool reported_ = false;  // the writer thread's alone
  std::thread thread_;
};

#endif  // NOVEL_STORE_STORE_WRITER_H_
