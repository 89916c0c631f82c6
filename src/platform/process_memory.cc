#include "platform/process_memory.h"

#include <malloc.h>

namespace {
constexpr int kLargeBlockBytes = 1 << 20;
// More than the threads of the largest pool and the program's own together.
constexpr int kMaxArenas = 4096;
constexpr int kMainHeapStepBytes = 32 << 20;
}  // namespace

void return_large_blocks_to_system() {
  mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
  mallopt(M_TRIM_THRESHOLD, kLargeBlockBytes);
}

void give_every_thread_its_own_heap() { mallopt(M_ARENA_MAX, kMaxArenas); }

void grow_main_heap_in_large_steps() { mallopt(M_TOP_PAD, kMainHeapStepBytes); }
