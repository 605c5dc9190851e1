#include "platform/clock.h"

#include <ctime>
#include <sched.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <atomic>
#include <vector>

namespace {

ClockMode g_mode = ClockMode::Real;
std::atomic<uint32_t> g_virtualNow{0};
uint32_t g_realOffset = 0;

struct Hook {
  int handle;
  ClockPumpHook fn;
  void* user;
};
std::vector<Hook> g_hooks;
int g_nextHandle = 1;

uint64_t monotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint32_t realReading() { return static_cast<uint32_t>(monotonicNs() / 1000000ull) + g_realOffset; }

void advanceVirtual(uint32_t to) {
  g_virtualNow.store(to, std::memory_order_relaxed);
  // Copy: a hook may add or remove hooks.
  std::vector<Hook> hooks = g_hooks;
  for (const Hook& h : hooks) h.fn(to, h.user);
}

// Sleeping closer than this to a deadline risks oversleeping it; the rest is spun.
constexpr uint32_t kSpinMarginMs = 2;

}  // namespace

void clockSetMode(ClockMode mode) { g_mode = mode; }
ClockMode clockMode() { return g_mode; }

uint32_t timeGetTime() {
  if (g_mode == ClockMode::Virtual) return g_virtualNow.load(std::memory_order_relaxed);
  return realReading();
}

#ifdef __EMSCRIPTEN__
// In a browser the page paints, takes input and plays audio only while the program is
// suspended: every wait hands control back at least once, even for a frame that came late.
// In virtual time it does so every few real milliseconds, so the page stays alive without
// slowing a run that is meant to go as fast as it can.
void waitUntil(uint32_t deadline) {
  if (g_mode == ClockMode::Virtual) {
    if (!deadlineReached(g_virtualNow.load(std::memory_order_relaxed), deadline))
      advanceVirtual(deadline);
    static uint64_t lastYield = 0;
    const uint64_t now = monotonicNs();
    if (now - lastYield > 30000000ull) {
      emscripten_sleep(0);
      lastYield = monotonicNs();
    }
    return;
  }
  for (bool yielded = false;;) {
    const int32_t left = static_cast<int32_t>(deadline - realReading());
    if (left <= 0 && yielded) return;
    emscripten_sleep(left > 0 ? static_cast<unsigned>(left) : 0);
    yielded = true;
  }
}

void spinStep() {
  if (g_mode == ClockMode::Virtual) {
    advanceVirtual(g_virtualNow.load(std::memory_order_relaxed) + 1);
    return;
  }
  emscripten_sleep(1);  // the flag is set by the audio callback, which runs only now
}
#else
void waitUntil(uint32_t deadline) {
  if (g_mode == ClockMode::Virtual) {
    if (!deadlineReached(g_virtualNow.load(std::memory_order_relaxed), deadline))
      advanceVirtual(deadline);
    return;
  }
  for (;;) {
    uint32_t now = realReading();
    int32_t left = static_cast<int32_t>(deadline - now);
    if (left <= 0) return;
    if (static_cast<uint32_t>(left) > kSpinMarginMs) {
      uint32_t sleepMs = static_cast<uint32_t>(left) - kSpinMarginMs;
      timespec ts{static_cast<time_t>(sleepMs / 1000), static_cast<long>(sleepMs % 1000) * 1000000L};
      nanosleep(&ts, nullptr);
    } else {
      sched_yield();
    }
  }
}

void spinStep() {
  if (g_mode == ClockMode::Virtual) {
    advanceVirtual(g_virtualNow.load(std::memory_order_relaxed) + 1);
    return;
  }
  timespec ts{0, 200000L};  // 0.2 ms: keeps a spin on a flag off the core
  nanosleep(&ts, nullptr);
}
#endif

int clockAddPumpHook(ClockPumpHook hook, void* user) {
  int handle = g_nextHandle++;
  g_hooks.push_back({handle, hook, user});
  return handle;
}

void clockRemovePumpHook(int handle) {
  for (auto it = g_hooks.begin(); it != g_hooks.end(); ++it) {
    if (it->handle == handle) {
      g_hooks.erase(it);
      return;
    }
  }
}

void clockSetNow(uint32_t value) {
  if (g_mode == ClockMode::Virtual) {
    g_virtualNow.store(value, std::memory_order_relaxed);
    return;
  }
  g_realOffset = 0;
  g_realOffset = value - realReading();
}
