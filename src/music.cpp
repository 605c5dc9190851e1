#include "src/music.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "platform/modplayer.h"
#include "src/showparts.h"

std::atomic<uint8_t> syncFlags1[kModule1SyncCount];
std::atomic<uint8_t> syncFlags2[kModule2SyncCount];

namespace {

constexpr uint32_t kExpectedVersion = 0x60001;
constexpr uint32_t kLoadFlags = kModRamp | kModLoop;  // 5

std::atomic<int> g_volume{100};
std::atomic<uint8_t> g_fading{0};

// The fade runs on its own thread; its sleeps can be cut short so that shutdown never waits
// for a fade to finish.
struct FadeThread {
  std::thread thread;
  std::mutex mu;
  std::condition_variable cv;
  bool cancel = false;

  // True if the full time passed, false if cancelled.
  bool sleepMs(uint32_t ms) {
    std::unique_lock<std::mutex> lock(mu);
    return !cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancel; });
  }
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mu);
      cancel = true;
    }
    cv.notify_all();
    if (thread.joinable()) thread.join();
    std::lock_guard<std::mutex> lock(mu);
    cancel = false;
  }
  ~FadeThread() { stop(); }
};

FadeThread g_fade;

// The fade's schedule: one volume step down every kFadeStepMs, the music stopped kFadeStopMs
// after the last step, the busy flag cleared kFadeClearMs after that.
constexpr uint32_t kFadeStepMs = 40, kFadeStopMs = 100, kFadeClearMs = 100;

void fadeBody(int from) {
  bool go = true;
  for (int v = from; v >= 0 && go; --v) {
    modSetVolume(static_cast<uint32_t>(v));
    go = g_fade.sleepMs(kFadeStepMs);
  }
  if (go) go = g_fade.sleepMs(kFadeStopMs);
  modMusicStop();
  if (go) g_fade.sleepMs(kFadeClearMs);
  g_fading.store(0, std::memory_order_release);
}

// The same fade without a thread: stepped from the clock's waits, it sets at each wait the
// volume the fade has reached by then, on the thread's schedule.
#ifdef __EMSCRIPTEN__
FadeRunner g_runner = FadeRunner::Waits;
#else
FadeRunner g_runner = FadeRunner::Thread;
#endif

struct SteppedFade {
  int hook = 0;  // 0: not running
  uint32_t start = 0;
  int from = 0;
  int applied = 0;  // steps set so far
  bool stopped = false;

  uint32_t stopAt() const { return kFadeStepMs * static_cast<uint32_t>(from + 1) + kFadeStopMs; }

  static void onWait(uint32_t now, void* user) { static_cast<SteppedFade*>(user)->step(now); }

  void begin(int volume) {
    from = volume;
    applied = 0;
    stopped = false;
    start = timeGetTime();
    modSetVolume(static_cast<uint32_t>(from));
    hook = clockAddWaitHook(onWait, this);
  }
  void step(uint32_t now) {
    const uint32_t elapsed = now - start;
    const uint32_t reached = elapsed / kFadeStepMs;
    const int k = reached >= static_cast<uint32_t>(from) ? from : static_cast<int>(reached);
    if (k > applied) {
      applied = k;
      modSetVolume(static_cast<uint32_t>(from - k));
    }
    if (!stopped && elapsed >= stopAt()) {
      stopped = true;
      modMusicStop();
    }
    if (elapsed >= stopAt() + kFadeClearMs) finish();
  }
  // Cut short (shutdown): like the thread, the music is stopped and the flag cleared at once.
  void cancel() {
    if (!hook) return;
    if (!stopped) modMusicStop();
    finish();
  }
  void finish() {
    clockRemoveWaitHook(hook);
    hook = 0;
    g_fading.store(0, std::memory_order_release);
  }
};

SteppedFade g_stepped;

void syncCallback(uint32_t, uint32_t, void* user) {
  static_cast<std::atomic<uint8_t>*>(user)->store(1, std::memory_order_release);
}

bool setSyncs(const SyncPoint* table, int count, std::atomic<uint8_t>* flags) {
  for (int i = 0; i < count; ++i)
    if (!setSync(table[i].order, table[i].row, &flags[table[i].flag])) return false;
  return true;
}

}  // namespace

bool musicInit(bool sound) {
  if (modGetVersion() != kExpectedVersion) return false;
  return modInit(sound ? -1 : 0, kShowSampleRate, 0);
}

bool musicLoadMemory(const void* block, size_t size) {
  // The player takes a 32-bit length; a larger block is no module of ours.
  if (size > 0xFFFFFFFFu) return false;
  return modMusicLoad(true, block, 0, static_cast<uint32_t>(size), kLoadFlags);
}

bool musicLoadFile(const char* path) { return modMusicLoad(false, path, 0, 0, kLoadFlags); }

bool musicPlay() { return modMusicPlay(); }
void musicStop() { modMusicStop(); }
void musicFree() { modMusicFree(); }

void musicShutdown() {
  g_fade.stop();
  g_stepped.cancel();
  modFree();
}

void musicShutdownAtOnce() {
  g_fade.stop();
  g_stepped.cancel();
  modFreeAtOnce();
}

void musicStartOver() {
  g_fade.stop();
  g_stepped.cancel();
  g_fading.store(0, std::memory_order_release);
  modMusicStop();
  modMusicFree();
  for (auto& f : syncFlags1) f.store(0, std::memory_order_release);
  for (auto& f : syncFlags2) f.store(0, std::memory_order_release);
  modRestartClock();
  modSetVolume(static_cast<uint32_t>(g_volume.load()));
}

bool musicIsPlaying() { return modMusicIsActive() == kModPlaying; }

void setVolume(int volume) {
  const int v = volume < 0 ? 0 : volume > 100 ? 100 : volume;
  g_volume.store(v);
  modSetVolume(static_cast<uint32_t>(v));
}

int getVolume() { return modGetVolume(); }
int rememberedVolume() { return g_volume.load(); }

bool setSync(int order, int row, std::atomic<uint8_t>* flag) {
  const uint32_t position = (static_cast<uint32_t>(order) & 0xFFFF) | ((static_cast<uint32_t>(row) & 0xFFFF) << 16);
  return modMusicSetSync(kModSyncPos | kModSyncOnetime, position, syncCallback, flag) != 0;
}

bool fadeOut() {
  uint8_t idle = 0;
  if (!g_fading.compare_exchange_strong(idle, 1)) return false;
  // The previous fade has cleared the busy flag and is at most a step from its end.
  if (g_fade.thread.joinable()) g_fade.thread.join();
  const int from = g_volume.load();
  if (g_runner == FadeRunner::Waits) {
    g_stepped.begin(from);
    return true;
  }
  try {
    g_fade.thread = std::thread(fadeBody, from);
  } catch (const std::system_error&) {
    // Like the platform's thread start, a failure is not reported; the fade just never runs.
    g_fading.store(0);
  }
  return true;
}

void setFadeRunner(FadeRunner runner) { g_runner = runner; }

bool isFading() { return g_fading.load(std::memory_order_acquire) != 0; }

bool setSyncsModule1() { return setSyncs(kModule1Syncs, kModule1SyncCount, syncFlags1); }
bool setSyncsModule2() { return setSyncs(kModule2Syncs, kModule2SyncCount, syncFlags2); }

std::string unreachedSyncText(int module) {
  const SyncPoint* table = module == 1 ? kModule1Syncs : kModule2Syncs;
  const int count = module == 1 ? kModule1SyncCount : kModule2SyncCount;
  for (int i = 0; i < count; ++i) {
    const SyncPoint& p = table[i];
    if (!syncs::partWaitsFor(p) || modMusicReaches(static_cast<uint32_t>(p.order) | static_cast<uint32_t>(p.row) << 16))
      continue;
    return "\nmodule " + std::to_string(module) + " never reaches order " + std::to_string(p.order) +
           " row " + std::to_string(p.row) + ", where the " + syncs::readerName(p.reader) +
           " part waits!";
  }
  return {};
}

bool musicPlayedOut() { return modMusicPassEnded(); }

SyncPoint startPosition(const PartStart& start) {
  if (start.after) return *start.after;
  return SyncPoint{static_cast<uint8_t>(start.module), 0, 0, 0, syncs::Reader::None};
}

bool syncBeforeStart(const SyncPoint& point, const PartStart& start) {
  const SyncPoint at = startPosition(start);
  return point.order < at.order || (point.order == at.order && point.row <= at.row);
}
