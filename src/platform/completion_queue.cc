/*
 * One mutex guards the packets and the closed flag. post and close signal after unlocking, and
 * take waits until a packet arrives, the queue closes or the deadline passes.
 */
#include "platform/completion_queue.h"

#include <chrono>

bool CompletionQueue::post(const CompletionPacket& packet) {
  {
    MutexLock lock(mutex_);
    if (closed_) return false;
    packets_.push_back(packet);
  }
  arrived_.notify_one();
  return true;
}

bool CompletionQueue::take(int64_t timeout_ms, CompletionPacket* packet) {
  // The deadline is fixed once, so wake-ups that bring no packet do not extend the wait.
  const auto deadline = CondVar::Clock::now() + std::chrono::milliseconds(timeout_ms);
  MutexLock lock(mutex_);
  while (!closed_ && packets_.empty()) {
    if (!arrived_.wait_until(mutex_, deadline)) break;
  }
  if (closed_ || packets_.empty()) return false;
  *packet = packets_.front();
  packets_.pop_front();
  return true;
}

void CompletionQueue::close() {
  {
    MutexLock lock(mutex_);
    closed_ = true;
    packets_.clear();
  }
  arrived_.notify_all();
}

size_t CompletionQueue::size() const {
  MutexLock lock(mutex_);
  return packets_.size();
}
