// Helpers shared by the thread pool tests: a gate that jobs wait behind, and
// polling with a generous deadline (the test machines are shared and slow).
#ifndef NOVEL_TESTS_THREADS_POOL_TEST_UTIL_H_
#define NOVEL_TESTS_THREADS_POOL_TEST_UTIL_H_

#include <chrono>
#include <functional>
#include <thread>

#include "platform/mutex.h"

// Jobs pass() only after open(); close() makes later ones wait again.
class Gate {
 public:
  void open() {
    {
      MutexLock lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void close() {
    MutexLock lock(mutex_);
    open_ = false;
  }
  void pass() {
    MutexLock lock(mutex_);
    while (!open_) changed_.wait(mutex_);
  }

 private:
  Mutex mutex_;
  CondVar changed_;
  bool open_ GUARDED_BY(mutex_) = false;
};

// Polls `condition` every 10 ms for up to `limit`; answers its last value.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

#endif  // NOVEL_TESTS_THREADS_POOL_TEST_UTIL_H_
