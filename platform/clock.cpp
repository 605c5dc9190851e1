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
// While paused (real time), the reading every call returns.
bool g_paused = false;
uint32_t g_pausedAt = 0;
ClockIdleHook g_idleHook = nullptr;
void* g_idleUser = nullptr;

// Pump hooks and wait hooks share one kind of list; handles are unique across both.
int g_nextHandle = 1;

class HookList {
 public:
  int add(void (*fn)(uint32_t, void*), void* user) {
    const int handle = g_nextHandle++;
    hooks_.push_back({handle, fn, user});
    return handle;
  }
  void remove(int handle) {
    for (auto it = hooks_.begin(); it != hooks_.end(); ++it) {
      if (it->handle == handle) {
        hooks_.erase(it);
        return;
      }
    }
  }
  bool empty() const { return hooks_.empty(); }
  void call(uint32_t now) const {
    // Copy: a hook may add or remove hooks.
    const std::vector<Hook> hooks = hooks_;
    for (const Hook& h : hooks) h.fn(now, h.user);
  }

 private:
  struct Hook {
    int handle;
    void (*fn)(uint32_t, void*);
    void* user;
  };
  std::vector<Hook> hooks_;
};

HookList g_hooks;
HookList g_waitHooks;

uint64_t monotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint32_t realReading() {
  if (g_paused) return g_pausedAt;
  return static_cast<uint32_t>(monotonicNs() / 1000000ull) + g_realOffset;
}

// A real-time wait while paused: the idle hook (keys, the window) until the pause ends.
void holdWhilePaused() {
  while (g_paused && g_mode == ClockMode::Real) {
    if (g_idleHook) g_idleHook(g_idleUser);
    if (!g_paused) break;
#ifdef __EMSCRIPTEN__
    qweb_Sleep(10);
#else
    timespec ts{0, 10000000L};
    nanosleep(&ts, nullptr);
#endif
  }
}

void advanceVirtual(uint32_t to) {
  g_virtualNow.store(to, std::memory_order_relaxed);
  g_hooks.call(to);
}

void callWaitHooks() {
  if (g_waitHooks.empty()) return;
  const uint32_t now = g_mode == ClockMode::Virtual ? g_virtualNow.load(std::memory_order_relaxed) : realReading();
  g_waitHooks.call(now);
}

#ifndef __EMSCRIPTEN__
// Sleeping closer than this to a deadline risks oversleeping it; the rest is spun.
constexpr uint32_t kSpinMarginMs = 2;
#endif

}  // namespace

void clockSetMode(ClockMode mode) { g_mode = mode; }
ClockMode clockMode() { return g_mode; }

void clockSwitchMode(ClockMode mode) {
  if (mode == g_mode) return;
  const uint32_t now = timeGetTime();
  g_mode = mode;
  clockSetNow(now);
}

void clockSetPaused(bool paused) {
  if (paused == g_paused) return;
  if (paused) {
    g_pausedAt = realReading();
    g_paused = true;
    return;
  }
  g_paused = false;
  g_realOffset = 0;
  g_realOffset = g_pausedAt - realReading();
}

bool clockPaused() { return g_paused; }

void clockSetIdleHook(ClockIdleHook hook, void* user) {
  g_idleHook = hook;
  g_idleUser = user;
}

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
  holdWhilePaused();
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
  holdWhilePaused();
  qweb_Sleep(1);  // the flag is set by the audio callback, which runs only now
}
#else
static void waitOnce(uint32_t deadline) {
  if (g_mode == ClockMode::Virtual) {
    if (!deadlineReached(g_virtualNow.load(std::memory_order_relaxed), deadline))
      advanceVirtual(deadline);
    return;
  }
  holdWhilePaused();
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
  holdWhilePaused();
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

int clockAddPumpHook(ClockPumpHook hook, void* user) { return g_hooks.add(hook, user); }

void clockRemovePumpHook(int handle) { g_hooks.remove(handle); }

int clockAddWaitHook(ClockWaitHook hook, void* user) { return g_waitHooks.add(hook, user); }

void clockRemoveWaitHook(int handle) { g_waitHooks.remove(handle); }

void clockSetNow(uint32_t value) {
  if (g_mode == ClockMode::Virtual) {
    g_virtualNow.store(value, std::memory_order_relaxed);
    return;
  }
  if (g_paused) {
    g_pausedAt = value;
    return;
  }
  g_realOffset = 0;
  g_realOffset = value - realReading();
}
