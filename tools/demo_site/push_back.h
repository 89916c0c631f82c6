// How the demo site pushes back on a client, as a busy real site does:
//   - RateWindow answers whether one more request fits into the current
//     second when at most N requests are served per second (counted over all
//     connections, in whole seconds since the site started);
//   - FlakyChapters makes each chapter fail its first K requests, half of
//     them by a reset connection and half by HTTP 503, before it is served;
//   - LoadShedder picks a fraction of the requests that arrive while more
//     than L are in flight, to be refused as an overloaded server does.
// All are safe to call from the server's loop threads at once.
#ifndef NOVEL_DEMO_SITE_PUSH_BACK_H_
#define NOVEL_DEMO_SITE_PUSH_BACK_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include "platform/mutex.h"

class RateWindow {
 public:
  using Clock = std::chrono::steady_clock;
  // `per_second` 0 or less: every request fits.
  RateWindow(int per_second, Clock::time_point start) : limit_(per_second), start_(start) {}

  // Counts a request arriving at `now`; false when the second already holds
  // `per_second` of them.
  bool admit(Clock::time_point now);

 private:
  const int limit_;
  const Clock::time_point start_;
  Mutex lock_;
  int64_t second_ GUARDED_BY(lock_) = -1;
  int count_ GUARDED_BY(lock_) = 0;
};

enum class FlakyFailure { kNone, kReset, kUnavailable };

class FlakyChapters {
 public:
  // Chapters 1 to `chapter_count` each fail their first `failures` requests.
  FlakyChapters(int chapter_count, int failures);

  // Counts a request for `chapter` and says how it fails: resets and 503s
  // alternate, a chapter's first failure depending on its number.
  FlakyFailure next(int chapter);

 private:
  const int chapter_count_;
  const int failures_;
  std::unique_ptr<std::atomic<int>[]> requests_;  // index = chapter number
};

class LoadShedder {
 public:
  // `fraction` is clamped to [0, 1]; 0 sheds nothing.
  LoadShedder(double fraction, int load);

  // True when the request that found `in_flight` requests in flight (itself
  // included) is to be refused. Of the requests over the load, exactly every
  // 1/fraction-th is, so that the share holds for any number of them.
  bool shed(int in_flight);

 private:
  const double fraction_;
  const int load_;
  std::atomic<int64_t> over_load_{0};  // requests seen over the load
};

#endif  // NOVEL_DEMO_SITE_PUSH_BACK_H_
