#include "demo_site/push_back.h"

bool RateWindow::admit(Clock::time_point now) {
  if (limit_ <= 0) return true;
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

FlakyChapters::FlakyChapters(int chapter_count, int failures)
    : chapter_count_(chapter_count > 0 && failures > 0 ? chapter_count : 0),
      failures_(failures),
      requests_(std::make_unique<std::atomic<int>[]>(static_cast<size_t>(chapter_count_) + 1)) {}

FlakyFailure FlakyChapters::next(int chapter) {
  if (chapter < 1 || chapter > chapter_count_) return FlakyFailure::kNone;
  const int request = requests_[static_cast<size_t>(chapter)].fetch_add(1);
  if (request >= failures_) return FlakyFailure::kNone;
  return (chapter + request) % 2 == 0 ? FlakyFailure::kReset : FlakyFailure::kUnavailable;
}
