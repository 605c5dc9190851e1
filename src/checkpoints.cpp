// The moments a run has passed, kept whole so that a seek back can begin there.
#include "src/checkpoints.h"

#include <cstring>
#include <vector>

#include "files/frame.h"
#include "files/members.h"
#include "files/packed.h"
#include "platform/clock.h"
#include "platform/modplayer.h"
#include "platform/random.h"
#include "src/driver.h"
#include "src/music.h"
#include "src/timeline.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/fatal.h"
#include "src/toolkit/partlink.h"
#include "src/viewer.h"

namespace {

struct Checkpoint {
  ShowPart group = ShowPart::Lights;
  int moment = -1;  // -1: the group's start; else the moment its part offered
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
  std::vector<uint8_t> part;  // the part's own state at `moment`
  FlagsSeen seen;             // and the flags its timeline record had seen
};

std::vector<Checkpoint> g_kept;

// The kept moment inside a part that a restore left for that part to take back.
bool g_resuming = false;
int g_resumeKept = -1;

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

// The random generator, the pages and the page pointers as the moment had them.
void putBackFrames(Checkpoint& c) {
  randomRestore(c.random);
  for (int i = 0; i < 3; ++i) copyPage(displaySurface[i], c.pages[i], true);
  drawPage = &displaySurface[c.drawPage];
  shownPage = &displaySurface[c.shownPage];
}

bool isKept(ShowPart group, int moment) {
  for (const Checkpoint& c : g_kept)
    if (c.group == group && c.moment == moment) return true;
  return false;
}

// Keeps the show's state now as moment `moment` of group `group`, with the part's own bytes.
void keep(ShowPart group, int moment, uint32_t showMs, const void* part, size_t size) {
  if (isKept(group, moment)) return;
  Checkpoint next;
  next.group = group;
  next.moment = moment;
  next.showMs = showMs;
  next.clock = timeGetTime();
  // The module playing: module 1 up to the picture between the two, which frees it.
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
  next.part.assign(static_cast<const uint8_t*>(part), static_cast<const uint8_t*>(part) + size);
  if (moment >= 0) next.seen = timelineFlagsSeen();
  next.ready = modPrepareRestore(next.music);
  g_kept.push_back(std::move(next));
}

}  // namespace

// A moment whose frames went undrawn (frameUnused) is not kept: its pages are not the show's.
void checkpointNote(ShowPart group, uint32_t showMs) {
  if (!frameUnused()) keep(group, -1, showMs, nullptr, 0);
}

void partKeep(int moment, const void* state, size_t size) {
  // Not while the show is ending (a quit, or a seek that ends the part).
  if (!quitRequested && !frameUnused()) keep(runningGroup(), moment, showTimeMs(), state, size);
}

// The shared state the part's own set-up may have moved since the restore (its random numbers,
// the page pointers, a picture loaded into a page) is put back too.
bool partResuming() { return g_resuming; }

bool partResume(int& moment, std::vector<uint8_t>& state) {
  if (!g_resuming) return false;
  g_resuming = false;
  Checkpoint& c = g_kept[g_resumeKept];
  moment = c.moment;
  state = c.part;
  putBackFrames(c);
  timelineCarryFlagsSeen(c.seen);
  return true;
}

int checkpointBefore(uint32_t ms, uint32_t& startMs) {
  int best = -1;
  for (int i = 0; i < static_cast<int>(g_kept.size()); ++i)
    if (g_kept[i].showMs <= ms && (best < 0 || g_kept[i].showMs >= g_kept[best].showMs)) best = i;
  if (best >= 0) startMs = g_kept[best].showMs;
  return best;
}

uint32_t checkpointRestore(int kept, ShowPart& group, bool& inside) {
  Checkpoint& c = g_kept[kept];
  musicStartOver();
  clockSetNow(c.clock);
  const PackedMember& m = c.module == 2 ? members::kModule2 : members::kModule1;
  if (!loadModule(m.name, m.unpacked, m.packed) || !(c.module == 2 ? setSyncsModule2() : setSyncsModule1()) ||
      !modRestoreState(c.music, c.ready))
    failLog("\nFatal error loading xm module!");
  c.ready = modPrepareRestore(c.music);  // for the next seek back here
  // The syncs the catch-up passed have fired; the flags are the ones the moment had.
  for (int i = 0; i < kModule1SyncCount; ++i) syncFlags1[i].store(c.flags1[i], std::memory_order_release);
  for (int i = 0; i < kModule2SyncCount; ++i) syncFlags2[i].store(c.flags2[i], std::memory_order_release);
  putBackFrames(c);
  g_resuming = c.moment >= 0;
  g_resumeKept = kept;
  group = c.group;
  inside = g_resuming;
  return c.showMs;
}
