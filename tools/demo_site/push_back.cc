/*
 * Implements the three push-back checks. Each keeps its own counters: RateWindow uses a mutex,
 * while FlakyChapters and LoadShedder use atomics.
 */
#include "demo_site/push_back.h"

#include <algorithm>
#include <cmath>

bool RateWindow::admit(Clock::time_point now) {
  if (limit_ <= 0) return true;
  // Windows are fixed whole seconds counted from start_, not a sliding window. second_ starts at
  // -1, so the first call always opens a fresh count.
  const int64_t second = std::chrono::duration_cast<std::chrono::seconds>(now - start_).count();
  MutexLock guard(lock_);
  if (second != second_) {
    second_ = second;
    count_ = 0;
  }
  if (count_ >= limit_) return false;
  ++count_;
  return true;
}

// A non-positive count in either argument leaves chapter_count_ at 0, so next() never fails. The
// array has one extra slot so chapter numbers index it directly.
FlakyChapters::FlakyChapters(int chapter_count, int failures)
    : chapter_count_(chapter_count > 0 && failures > 0 ? chapter_count : 0),
      failures_(failures),
      requests_(std::make_unique<std::atomic<int>[]>(static_cast<size_t>(chapter_count_) + 1)) {}

FlakyFailure FlakyChapters::next(int chapter) {
  if (chapter < 1 || chapter > chapter_count_) return FlakyFailure::kNone;
  const int request = requests_[static_cast<size_t>(chapter)].fetch_add(1);
  if (request >= failures_) return FlakyFailure::kNone;
  // With failures 2, chapter 3 gets a 503 and then a reset, while chapter 4 gets a reset and then
  // a 503.
  return (chapter + request) % 2 == 0 ? FlakyFailure::kReset : FlakyFailure::kUnavailable;
}

LoadShedder::LoadShedder(double fraction, int load)
    : fraction_(std::clamp(fraction, 0.0, 1.0)), load_(load) {}

bool LoadShedder::shed(int in_flight) {
  if (fraction_ <= 0 || in_flight <= load_) return false;
  const auto seen = static_cast<double>(over_load_.fetch_add(1, std::memory_order_relaxed));
  // Sheds when (seen+1)*fraction crosses a whole number. With 0.25 that is the 4th, 8th, … request
  // over the load.
  return std::floor((seen + 1) * fraction_) > std::floor(seen * fraction_);
}
