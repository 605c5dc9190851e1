#include "src/music.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/modplayer.h"
#include "src/showparts.h"

std::atomic<uint8_t> syncFlags1[kModule1SyncCount];
std::atomic<uint8_t> syncFlags2[kModule2SyncCount];

// Registration order: by flag number, except that flag 50 goes before flag 49.
const SyncPoint kModule1Syncs[kModule1SyncCount] = {
    {0, 4, 0},  {1, 6, 32},  {2, 7, 48},  {3, 8, 3},   {4, 10, 0},
    {5, 12, 0}, {6, 16, 2},  {7, 19, 61}, {8, 20, 0},  {9, 21, 48},
};

const SyncPoint kModule2Syncs[kModule2SyncCount] = {
    {0, 3, 5},    {1, 3, 62},   {2, 4, 0},    {3, 4, 8},    {4, 4, 16},   {5, 4, 24},
    {6, 4, 40},   {7, 4, 48},   {8, 4, 56},   {9, 5, 8},    {10, 5, 16},  {11, 5, 24},
    {12, 5, 40},  {13, 5, 48},  {14, 5, 56},  {15, 6, 0},   {16, 8, 0},   {17, 10, 0},
    {18, 13, 58}, {19, 16, 0},  {20, 18, 0},  {21, 20, 0},  {22, 20, 48}, {23, 21, 22},
    {24, 21, 48}, {25, 14, 0},  {26, 14, 32}, {27, 15, 0},  {28, 15, 32}, {29, 16, 0},
    {30, 16, 32}, {31, 16, 63}, {32, 17, 31}, {33, 18, 0},  {34, 18, 31}, {35, 18, 63},
    {36, 19, 31}, {37, 20, 0},  {38, 20, 31}, {39, 20, 63}, {40, 21, 31}, {41, 22, 0},
    {42, 22, 32}, {43, 23, 0},  {44, 23, 32}, {45, 24, 0},  {46, 24, 1},  {47, 24, 32},
    {48, 25, 0},  {50, 24, 32}, {49, 26, 0},  {51, 28, 0},  {52, 28, 48}, {53, 29, 53},
    {54, 30, 0},  {55, 32, 0},  {56, 33, 21}, {57, 34, 0},  {58, 36, 0},  {59, 37, 61},
    {60, 40, 0},  {61, 42, 0},  {62, 47, 0},
};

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
  bool sleepMs(int ms) {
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

void fadeBody(int from) {
  bool go = true;
  for (int v = from; v >= 0 && go; --v) {
    modSetVolume(static_cast<uint32_t>(v));
    go = g_fade.sleepMs(40);
  }
  if (go) go = g_fade.sleepMs(100);
  modMusicStop();
  if (go) g_fade.sleepMs(100);
  g_fading.store(0, std::memory_order_release);
}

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
  return modInit(sound ? -1 : 0, 44100, 0);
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
  modFree();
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
  try {
    g_fade.thread = std::thread(fadeBody, from);
  } catch (const std::system_error&) {
    // Like the platform's thread start, a failure is not reported; the fade just never runs.
    g_fading.store(0);
  }
  return true;
}

bool isFading() { return g_fading.load(std::memory_order_acquire) != 0; }

bool setSyncsModule1() { return setSyncs(kModule1Syncs, kModule1SyncCount, syncFlags1); }
bool setSyncsModule2() { return setSyncs(kModule2Syncs, kModule2SyncCount, syncFlags2); }

SyncPoint startPosition(const PartStart& start) {
  const SyncPoint* table = start.module == 2 ? kModule2Syncs : kModule1Syncs;
  const int count = start.module == 2 ? kModule2SyncCount : kModule1SyncCount;
  for (int i = 0; i < count; ++i)
    if (table[i].flag == start.flag) return table[i];
  return SyncPoint{0, 0, 0};
}

bool syncBeforeStart(const SyncPoint& point, const PartStart& start) {
  const SyncPoint at = startPosition(start);
  return point.order < at.order || (point.order == at.order && point.row <= at.row);
}
