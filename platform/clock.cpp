#include "platform/clock.h"

#include <ctime>

#include <atomic>
#include <vector>

#include "platform/hostwait.h"

namespace {

ClockMode g_mode = ClockMode::Real;
std::atomic<uint32_t> g_virtualNow{0};
uint32_t g_realOffset = 0;
// While paused (real time), the reading every call returns. Atomic so that a test can pause the
// clock from another thread while a wait sleeps, as the page does between a browser's turns.
std::atomic<bool> g_paused{false};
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
    hostSleep(10);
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

// Virtual time moves to the deadline; real time waits for it in the host's way (hostwait.h).
static void waitOnce(uint32_t deadline) {
  if (g_mode == ClockMode::Virtual) {
    if (!deadlineReached(g_virtualNow.load(std::memory_order_relaxed), deadline))
      advanceVirtual(deadline);
    hostVirtualStep();
    return;
  }
  holdWhilePaused();
  for (bool handedOver = false;;) {
    // A pause can begin while the wait has handed over (in a browser the page runs then): the
    // reading stands still from there, so the wait holds as at its start instead of spinning on
    // a deadline it can never reach.
    if (g_paused) holdWhilePaused();
    const int32_t left = static_cast<int32_t>(deadline - realReading());
    if (left > kHostWaits.spinMs + kHostWaits.shortestSleepMs) {
      hostSleep(static_cast<uint32_t>(left - kHostWaits.spinMs));
      handedOver = true;
    } else if (kHostWaits.handOverEveryWait && !handedOver) {
      hostYield();
      handedOver = true;
    } else if (left <= 0) {
      return;
    } else {
      hostSpin();
    }
  }
}

static void spinOnce() {
  if (g_mode == ClockMode::Virtual) {
    advanceVirtual(g_virtualNow.load(std::memory_order_relaxed) + 1);
    return;
  }
  holdWhilePaused();
  hostWaitForFlag();
}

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
