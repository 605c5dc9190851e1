// The desktop's waits: nanosleep and sched_yield; the thread clock of the C library.
#include "platform/hostwait.h"

#include <sched.h>

#include <ctime>

// Sleeping closer than 2 ms to a deadline risks oversleeping it; the rest is spun.
const HostWaits kHostWaits{2, 0, false};

void hostSleep(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

void hostYield() { sched_yield(); }

void hostSpin() { sched_yield(); }

void hostWaitForFlag() {
  timespec ts{0, 200000L};  // 0.2 ms: keeps a spin on a flag off the core
  nanosleep(&ts, nullptr);
}

void hostVirtualStep() {}

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}
