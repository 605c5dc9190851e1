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
std::vector<Hook> g_waitHooks;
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

void callWaitHooks() {
  if (g_waitHooks.empty()) return;
  const uint32_t now = g_mode == ClockMode::Virtual ? g_virtualNow.load(std::memory_order_relaxed) : realReading();
  std::vector<Hook> hooks = g_waitHooks;
  for (const Hook& h : hooks) h.fn(now, h.user);
}

#ifndef __EMSCRIPTEN__
// Sleeping closer than this to a deadline risks oversleeping it; the rest is spun.
constexpr uint32_t kSpinMarginMs = 2;
#endif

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
// A browser timer wakes a millisecond or more after its time, and a part notes its next
// deadline when a frame begins, so lateness would add up frame by frame: the sleep ends a few
// milliseconds early and the rest is spun, as on the desktop. In virtual time it hands control
// back every few real milliseconds, so the page stays alive without slowing a run that is
// meant to go as fast as it can.
constexpr int32_t kWebSpinMs = 3;

static void waitOnce(uint32_t deadline) {
  if (g_mode == ClockMode::Virtual) {
    if (!deadlineReached(g_virtualNow.load(std::memory_order_relaxed), deadline))
      advanceVirtual(deadline);
    static uint64_t lastYield = 0;
    const uint64_t now = monotonicNs();
    if (now - lastYield > 30000000ull) {
      qweb_Sleep(0);
      lastYield = monotonicNs();
    }
    return;
  }
  for (bool yielded = false;;) {
    const int32_t left = static_cast<int32_t>(deadline - realReading());
    // A timer for less than 4 ms may be held to 4 ms by the browser: short waits yield at once.
    if (left > kWebSpinMs + 4) {
      qweb_Sleep(static_cast<unsigned>(left - kWebSpinMs));
      yielded = true;
    } else if (!yielded) {
      qweb_Yield();
      yielded = true;
    } else if (left <= 0) {
      return;
    }
  }
}

static void spinOnce() {
  if (g_mode == ClockMode::Virtual) {
    advanceVirtual(g_virtualNow.load(std::memory_order_relaxed) + 1);
    return;
  }
  qweb_Sleep(1);  // the flag is set by the audio callback, which runs only now
}
#else
static void waitOnce(uint32_t deadline) {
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

static void spinOnce() {
  if (g_mode == ClockMode::Virtual) {
    advanceVirtual(g_virtualNow.load(std::memory_order_relaxed) + 1);
    return;
  }
  timespec ts{0, 200000L};  // 0.2 ms: keeps a spin on a flag off the core
  nanosleep(&ts, nullptr);
}
#endif

void waitUntil(uint32_t deadline) {
  waitOnce(deadline);
  callWaitHooks();
}

void spinStep() {
  spinOnce();
  callWaitHooks();
}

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

int clockAddWaitHook(ClockWaitHook hook, void* user) {
  int handle = g_nextHandle++;
  g_waitHooks.push_back({handle, hook, user});
  return handle;
}

void clockRemoveWaitHook(int handle) {
  for (auto it = g_waitHooks.begin(); it != g_waitHooks.end(); ++it) {
    if (it->handle == handle) {
      g_waitHooks.erase(it);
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
