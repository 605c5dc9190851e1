// The group starts a run has passed, kept whole so that a seek back can begin there.
#include "src/checkpoints.h"

#include <cstring>
#include <vector>

#include "files/frame.h"
#include "files/members.h"
#include "files/packed.h"
#include "platform/clock.h"
#include "platform/modplayer.h"
#include "platform/random.h"
#include "src/music.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/fatal.h"

namespace {

constexpr int kGroups = static_cast<int>(ShowPart::Credits) + 1;

struct Checkpoint {
  bool kept = false;
  uint32_t showMs = 0;
  uint32_t clock = 0;
  int module = 0;  // the module loaded: 1, 2, or 0 for none
  ModState music;
  uint32_t ready = 0;  // a decoder being made ready at `music` (modPrepareRestore)
  uint8_t flags1[kModule1SyncCount] = {};
  uint8_t flags2[kModule2SyncCount] = {};
  RandomState random{};
  std::vector<uint32_t> pages[3];
  int drawPage = 1, shownPage = 2;
};

Checkpoint g_kept[kGroups];

int pageIndex(const _qelSurface* page) {
  for (int i = 0; i < 3; ++i)
    if (page == &displaySurface[i]) return i;
  return 1;
}

// Copies a page's pixels out of (or, with `back`, into) a kept array.
bool copyPage(_qelSurface& page, std::vector<uint32_t>& kept, bool back) {
  uint8_t* px = static_cast<uint8_t*>(page.lock());
  if (!px) return false;
  const size_t row = static_cast<size_t>(kFrameWidth) * 4;
  if (!back) kept.resize(static_cast<size_t>(kFrameWidth) * kFrameHeight);
  for (int y = 0; y < kFrameHeight; ++y) {
    uint8_t* line = px + static_cast<size_t>(y) * page.pitch();
    uint32_t* mine = kept.data() + static_cast<size_t>(y) * kFrameWidth;
    if (back) memcpy(line, mine, row);
    else memcpy(mine, line, row);
  }
  page.unlock();
  return true;
}

}  // namespace

void checkpointNote(ShowPart group, uint32_t showMs) {
  Checkpoint& c = g_kept[static_cast<int>(group)];
  if (c.kept) return;
  Checkpoint next;
  next.showMs = showMs;
  next.clock = timeGetTime();
  // The module the group begins with: module 1 up to the picture between the two, which frees it.
  next.module = group >= ShowPart::Planet ? 2 : 1;
  if (!modSaveState(next.music)) return;
  for (int i = 0; i < kModule1SyncCount; ++i) next.flags1[i] = syncFlags1[i].load(std::memory_order_acquire);
  for (int i = 0; i < kModule2SyncCount; ++i) next.flags2[i] = syncFlags2[i].load(std::memory_order_acquire);
  next.random = randomSave();
  for (int i = 0; i < 3; ++i)
    if (displaySurface[i].width() != kFrameWidth || displaySurface[i].height() != kFrameHeight ||
        displaySurface[i].bytes() != 4 || !copyPage(displaySurface[i], next.pages[i], false))
      return;
  next.drawPage = pageIndex(drawPage);
  next.shownPage = pageIndex(shownPage);
  next.kept = true;
  next.ready = modPrepareRestore(next.music);
  c = std::move(next);
}

int checkpointBefore(uint32_t ms, uint32_t& startMs) {
  int best = -1;
  for (int i = 0; i < kGroups; ++i)
    if (g_kept[i].kept && g_kept[i].showMs <= ms && (best < 0 || g_kept[i].showMs >= g_kept[best].showMs)) best = i;
  if (best >= 0) startMs = g_kept[best].showMs;
  return best;
}

uint32_t checkpointRestore(int group) {
  Checkpoint& c = g_kept[group];
  musicStartOver();
  clockSetNow(c.clock);
  const PackedMember& m = c.module == 2 ? members::kModule2 : members::kModule1;
  if (!loadModule(m.name, m.unpacked, m.packed) || !(c.module == 2 ? setSyncsModule2() : setSyncsModule1()) ||
      !modRestoreState(c.music, c.ready))
    failLog("\nFatal error loading xm module!");
  c.ready = modPrepareRestore(c.music);  // for the next seek back here
  // The syncs the catch-up passed have fired; the flags are the ones the group began with.
  for (int i = 0; i < kModule1SyncCount; ++i) syncFlags1[i].store(c.flags1[i], std::memory_order_release);
  for (int i = 0; i < kModule2SyncCount; ++i) syncFlags2[i].store(c.flags2[i], std::memory_order_release);
  randomRestore(c.random);
  for (int i = 0; i < 3; ++i) copyPage(displaySurface[i], c.pages[i], true);
  drawPage = &displaySurface[c.drawPage];
  shownPage = &displaySurface[c.shownPage];
  return c.showMs;
}
