// Mutex, MutexLock and CondVar: the plain lock of every layer, written so that
// clang's -Wthread-safety can check that fields marked GUARDED_BY(mutex) are
// only touched with the mutex held.
//
// Mutex is not re-entrant. MutexLock holds one for a scope. CondVar waits on
// a condition with a Mutex held; waits are written as loops over the
// condition, so the analysis sees the guarded fields read under the lock:
//
//   MutexLock lock(mutex_);
//   while (queue_.empty()) arrived_.wait(mutex_);
//
// Safe to use from any thread. Neither copyable nor movable.
#ifndef NOVEL_PLATFORM_MUTEX_H_
#define NOVEL_PLATFORM_MUTEX_H_

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/thread_annotations.h"

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  // True when the mutex was free and is now held by the caller.
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// Locks a Mutex on construction and unlocks it on destruction.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  // Takes over a mutex the caller already holds, as after a try_lock().
  MutexLock(Mutex& mutex, std::adopt_lock_t) REQUIRES(mutex) : mutex_(mutex) {}
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

class CondVar {
 public:
  using Clock = std::chrono::steady_clock;

  CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  // Gives `mutex` up until a notify (or a spurious wake-up) and takes it
  // again before returning.
  void wait(Mutex& mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    changed_.wait(lock);
    lock.release();
  }
  // As wait(), ending at `deadline` at the latest: false when it did.
  bool wait_until(Mutex& mutex, Clock::time_point deadline) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    const bool woken = changed_.wait_until(lock, deadline) == std::cv_status::no_timeout;
    lock.release();
    return woken;
  }

  void notify_one() { changed_.notify_one(); }
  void notify_all() { changed_.notify_all(); }

 private:
  std::condition_variable changed_;
};

#endif  // NOVEL_PLATFORM_MUTEX_H_
