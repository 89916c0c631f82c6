/*
 * Runs each started routine on a detached pthread whose state lives in a NativeThread record
 * shared with the caller's handle. create_native_thread fills that record and starts thread_main,
 * which waits out any suspension, applies a requested CPU pin, runs the routine, then stores its
 * exit code and wakes waiters. Callers resume, wait for, query, pin and finally close the handle.
 * The record's mutex guards every field a second thread may change, and whichever of the thread
 * and the handle lets go last frees it.
 */
#include "platform/native_thread.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <memory>

#include "platform/mutex.h"

// The state a thread shares with the holders of its handle. The thread keeps
// one reference and each open handle one; the last to let go frees it.
struct NativeThread {
  ThreadStart start = nullptr;
  void* parameter = nullptr;
  uint32_t id = 0;
  // Two references from the start: the thread drops one after its routine returns, and
  // close_native_thread drops the handle's.
  std::atomic<int> references{2};

  Mutex mutex;
  CondVar changed;
  pthread_t pthread GUARDED_BY(mutex){};
  bool suspended GUARDED_BY(mutex) = false;
  bool finished GUARDED_BY(mutex) = false;
  int pinned_cpu GUARDED_BY(mutex) = -1;  // applied when the thread starts
  // Reads kStillActive until the routine has returned.
  int32_t exit_code GUARDED_BY(mutex) = kStillActive;
};

namespace {

// Shared by created threads and by current_thread_id, so no two threads get the same id; the first
// is 1, leaving 0 for none.
std::atomic<uint32_t> last_thread_id{0};
thread_local uint32_t this_thread_id = 0;

void release(NativeThread* thread) {
  // fetch_sub returns the count before the decrement, so 1 means this caller held the last
  // reference.
  if (thread->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete thread;
}

void pin(pthread_t pthread, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread, sizeof set, &set);
}

void* thread_main(void* raw) {
  auto* thread = static_cast<NativeThread*>(raw);
  this_thread_id = thread->id;
  {
    MutexLock lock(thread->mutex);
    while (thread->suspended) thread->changed.wait(thread->mutex);
    if (thread->pinned_cpu >= 0) pin(pthread_self(), thread->pinned_cpu);
  }
  const int32_t code = thread->start(thread->parameter);
  {
    MutexLock lock(thread->mutex);
    thread->exit_code = code;
    thread->finished = true;
  }
  // Waiters recheck finished under the mutex, so notifying after the lock is dropped loses no
  // wake-up.
  thread->changed.notify_all();
  release(thread);
  return nullptr;
}

}  // namespace

bool create_native_thread(ThreadStart start, void* parameter, size_t stack_size, bool suspended,
                          ThreadHandle* handle, uint32_t* id) {
  auto thread = std::make_unique<NativeThread>();
  thread->start = start;
  thread->parameter = parameter;
  thread->id = last_thread_id.fetch_add(1) + 1;

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  // A zero size picks kDefaultStackSize, and any size is raised to the system minimum: 4096 with a
  // minimum of 16384 gives 16384.
  const size_t size =
      std::max(stack_size == 0 ? kDefaultStackSize : stack_size, minimum_stack_size());
  bool created = pthread_attr_setstacksize(&attributes, size) == 0 &&
                 pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
  if (created) {
    // The new thread may run and end at once; it must find pthread set, so
    // the mutex is held across creation.
    MutexLock lock(thread->mutex);
    thread->suspended = suspended;
    created = pthread_create(&thread->pthread, &attributes, thread_main, thread.get()) == 0;
  }
  pthread_attr_destroy(&attributes);
  // On failure the unique_ptr frees the record, since no thread took a reference to it.
  if (!created) return false;
  *id = thread->id;
  *handle = thread.release();
  return true;
}

void resume_native_thread(ThreadHandle thread) {
  if (thread == nullptr) return;
  {
    MutexLock lock(thread->mutex);
    thread->suspended = false;
  }
  thread->changed.notify_all();
}

bool wait_native_thread(ThreadHandle thread, int64_t timeout_ms) {
  if (thread == nullptr) return false;
  MutexLock lock(thread->mutex);
  // A negative timeout waits with no limit.
  if (timeout_ms < 0) {
    while (!thread->finished) thread->changed.wait(thread->mutex);
    return true;
  }
  const auto deadline = CondVar::Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!thread->finished) {
    // False means the deadline passed; finished is still returned, so a thread that ended at that
    // moment counts as done.
    if (!thread->changed.wait_until(thread->mutex, deadline)) break;
  }
  return thread->finished;
}

bool native_thread_exit_code(ThreadHandle thread, int32_t* code) {
  if (thread == nullptr) return false;
  MutexLock lock(thread->mutex);
  *code = thread->exit_code;
  return true;
}

uint32_t native_thread_id(ThreadHandle thread) { return thread == nullptr ? 0 : thread->id; }

void close_native_thread(ThreadHandle thread) {
  if (thread != nullptr) release(thread);
}

void pin_native_thread(ThreadHandle thread, int cpu) {
  if (thread == nullptr || cpu < 0 || cpu >= CPU_SETSIZE) return;
  MutexLock lock(thread->mutex);
  // A suspended thread has not reached its routine yet, so the CPU is stored and thread_main
  // applies it once released.
  if (thread->suspended) {
    thread->pinned_cpu = cpu;
  } else if (!thread->finished) {
    // Until it marks itself finished the thread has not returned, so its
    // pthread_t still names it.
    pin(thread->pthread, cpu);
  }
}

uint32_t current_thread_id() {
  // A thread not made by create_native_thread gets its id on its first call, from the same
  // counter.
  if (this_thread_id == 0) this_thread_id = last_thread_id.fetch_add(1) + 1;
  return this_thread_id;
}

int processor_count() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  // Falls back to 1 when sysconf fails or reports none, and caps the count at INT_MAX.
  return count < 1 ? 1 : static_cast<int>(std::min<long>(count, INT_MAX));
}

size_t minimum_stack_size() {
  const long minimum = sysconf(_SC_THREAD_STACK_MIN);
  // Falls back to 16384 bytes when sysconf gives no positive minimum.
  return minimum > 0 ? static_cast<size_t>(minimum) : size_t{16384};
}
