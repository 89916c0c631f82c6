// Compiled twice when the lock analysis is on: with the lock it must build,
// without it the unguarded write must fail the build.
#include "platform/mutex.h"

struct Probe {
  Mutex mutex;
  int value GUARDED_BY(mutex) = 0;
};

int main() {
  Probe probe;
#ifdef NOVEL_PROBE_LOCKED
  MutexLock lock(probe.mutex);
#endif
  probe.value = 1;
  return 0;
}
