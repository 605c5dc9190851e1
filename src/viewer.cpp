// The viewer's controls: keys, the seek that runs the show on unseen, pause, volume and the
// on-screen display's text.
#include "src/viewer.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/bitmapfont.h"
#include "platform/clock.h"
#include "platform/modplayer.h"
#include "src/checkpoints.h"
#include "src/driver.h"
#include "src/showparts.h"
#include "src/timeline.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/displaystate.h"

namespace {

uint32_t g_origin = 0;    // the clock's reading at show time g_offset
uint32_t g_offset = 0;

// A seek in progress: the show runs in virtual time, unseen, until show time g_targetShow.
bool g_seeking = false;
bool g_wasReal = false;  // real time resumes when it ends
uint32_t g_targetShow = 0;  // show time the seek goes to
bool g_restart = false;  // the sequence must end and start over first
int g_restartAt = -1;  // at this kept moment (src/checkpoints.h), or -1 at the top
// A seek ahead goes by a kept moment only when that saves this much show time.
constexpr uint32_t kJumpAheadMs = 20000;
int g_waitHook = 0;
// Frames a seek need not draw (frameUnused): those of the parts before a group that covers every
// page before it reads one (the picture between the modules, the tunnel), when the target lies
// past that group's first frame; and the lights', when it lies past the waves' first frame, as
// the lights end by filling the one page they draw (their other page holds only their picture).
// Once one went undrawn, only a restart can bring the show back to a time before the group that
// made it unused: the first frame of the latest such group, 0 while every frame was drawn.
uint32_t g_skippedBefore = 0;
bool g_noSeeks = false;  // a capture: no seeks

// The volume the viewer chose, and whether it is muted.
int g_volume = 100;
bool g_muted = false;

// Page Up twice within this time goes to the chapter before.
constexpr uint32_t kChapterRepeatMs = 1500;
uint32_t g_lastChapterKey = 0;
int g_lastChapterTarget = -1;

// The display: shown for kOverlayMs of real time after a key.
constexpr uint32_t kOverlayMs = 2000;
uint32_t g_overlayUntil = 0;
bool g_overlayOn = false;
std::string g_action;

// '.' while paused: the clock runs until the next frame is presented.
bool g_stepping = false;

uint32_t realMs() { return SDL_GetTicks(); }

// Wall time of each seek, from the key to the frame at its target, for the benchmark table.
std::chrono::steady_clock::time_point g_seekBegan;
std::vector<std::pair<uint32_t, double>> g_seekTimes;  // target show ms, seconds

void showOverlay() {
  g_overlayOn = true;
  g_overlayUntil = realMs() + kOverlayMs;
}

void applyVolume() { modSetMasterVolume(static_cast<uint32_t>(g_muted ? 0 : g_volume)); }

void endSeek() {
  g_seeking = false;
  g_skippedBefore = 0;
  g_seekTimes.emplace_back(g_targetShow,
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - g_seekBegan).count());
  if (g_waitHook) clockRemoveWaitHook(g_waitHook);
  g_waitHook = 0;
  if (g_wasReal) {
    clockSwitchMode(ClockMode::Real);
    modSetPumped(false);
  }
  modSetDraft(false);
  CMirelleSurface::setHeld(false);
  CMirelleSurface::presentAgain();
}

// After every wait: a seek ends at the first reading at or past its target (not while the old
// sequence is still ending: its clock is the one before the seek).
void onWait(uint32_t now, void*) {
  if (g_seeking && !g_restart && deadlineReached(now, g_targetShow - g_offset + g_origin)) endSeek();
}

void beginSeek(uint32_t showMs) {
  // A quit already asked for stands; a capture records one run straight through.
  if ((quitRequested && !g_restart) || g_noSeeks) return;
  const uint32_t now = showTimeMs();
  if (showMs > kShowLengthMs) showMs = kShowLengthMs + 1;
  const bool back = showMs < now;
  if (!g_seeking) {
    g_wasReal = clockMode() == ClockMode::Real;
    if (g_wasReal) {
      modSetPumped(true);
      clockSwitchMode(ClockMode::Virtual);
    }
    CMirelleSurface::setHeld(true);
    modSetDraft(true);  // the music is not heard up to the target
    g_waitHook = clockAddWaitHook(onWait, nullptr);
    g_seeking = true;
    g_seekBegan = std::chrono::steady_clock::now();
  }
  g_targetShow = showMs;
  // Back, the sequence starts over: at the latest moment kept before the target, else at the
  // top. Ahead, a kept moment well past now saves running the way there.
  uint32_t keptAt = 0;
  const int kept = checkpointBefore(showMs, keptAt);
  if (back || (kept >= 0 && keptAt > now + kJumpAheadMs) || showMs < g_skippedBefore) {
    g_restart = true;
    g_restartAt = kept;
    quitRequested = 1;
  }
}

int currentChapter() { return chapterAt(showTimeMs()); }

}  // namespace

void viewerStart(uint32_t offsetMs) {
  g_origin = timeGetTime();
  g_offset = offsetMs;
}

uint32_t showTimeMs() { return timeGetTime() - g_origin + g_offset; }

bool viewerSeeking() { return g_seeking; }

void viewerDisableSeeks() { g_noSeeks = true; }

void viewerSeek(uint32_t ms) { beginSeek(ms); }

bool frameUnused() {
  if (!g_seeking || g_restart) return false;
  const ShowPart group = runningGroup();
  // Where nothing the running part draws is read any more: the waves (after the lights), the
  // planet (its first frame is after the picture's group, which covers every page), the tunnel.
  if (group >= ShowPart::Tunnel) return false;
  const uint32_t covered = partStartShowMs(group == ShowPart::Lights  ? ShowPart::Waves
                                           : group < ShowPart::Picture ? ShowPart::Planet
                                                                       : ShowPart::Tunnel);
  if (g_targetShow < covered) return false;
  g_skippedBefore = std::max(g_skippedBefore, covered);
  return true;
}

bool viewerTakeRestart(int& kept) {
  if (!g_restart) return false;
  g_restart = false;
  g_skippedBefore = 0;  // the state is put back whole
  quitRequested = 0;
  kept = g_restartAt;
  return true;
}

void viewerResumeAt(uint32_t showMs) { g_offset = showMs - (timeGetTime() - g_origin); }

void viewerNote(const std::string& action) {
  g_action = action;
  showOverlay();
}

bool viewerKey(int sym) {
  const uint32_t now = showTimeMs();
  switch (sym) {
    case SDLK_p:
      if (clockMode() == ClockMode::Virtual && !g_seeking) return true;  // no pause in virtual time
      clockSetPaused(!clockPaused());
      if (clockPaused()) modMusicStop();
      else modMusicPlay();
      viewerNote(clockPaused() ? "paused" : "playing");
      CMirelleSurface::presentAgain();
      return true;
    case SDLK_PERIOD:
      if (clockPaused()) {
        g_stepping = true;
        modMusicPlay();
        clockSetPaused(false);
      }
      viewerNote("one frame");
      return true;
    case SDLK_LEFT: viewerSeek(now > 5000 ? now - 5000 : 0); viewerNote("back 5 s"); return true;
    case SDLK_RIGHT: viewerSeek(now + 5000); viewerNote("forward 5 s"); return true;
    case SDLK_DOWN: viewerSeek(now > 30000 ? now - 30000 : 0); viewerNote("back 30 s"); return true;
    case SDLK_UP: viewerSeek(now + 30000); viewerNote("forward 30 s"); return true;
    case SDLK_HOME: viewerSeek(0); viewerNote("start"); return true;
    case SDLK_PAGEDOWN:
    case SDLK_n: {
      const int next = currentChapter() + (now >= kChapters[0].firstMs ? 1 : 0);
      if (next >= kChapterCount) {
        viewerSeek(kShowLengthMs + 1);
        viewerNote("end");
      } else {
        viewerSeek(kChapters[next].firstMs);
        viewerNote(kChapters[next].name);
      }
      return true;
    }
    case SDLK_PAGEUP:
    case SDLK_b: {
      int target = currentChapter();
      // Twice quickly: the chapter before the one the first press went to.
      if (g_lastChapterTarget >= 0 && realMs() - g_lastChapterKey < kChapterRepeatMs)
        target = g_lastChapterTarget > 0 ? g_lastChapterTarget - 1 : 0;
      g_lastChapterKey = realMs();
      g_lastChapterTarget = target;
      viewerSeek(kChapters[target].firstMs);
      viewerNote(kChapters[target].name);
      return true;
    }
    case SDLK_m:
      g_muted = !g_muted;
      applyVolume();
      viewerNote(g_muted ? "muted" : "volume " + std::to_string(g_volume) + "%");
      return true;
    case SDLK_9:
    case SDLK_0:
      g_volume += sym == SDLK_0 ? 10 : -10;
      g_volume = g_volume < 0 ? 0 : g_volume > 100 ? 100 : g_volume;
      g_muted = false;
      applyVolume();
      viewerNote("volume " + std::to_string(g_volume) + "%");
      return true;
    case SDLK_f:
      if (theConsole.toggleFullScreen()) viewerNote("full screen");
      else viewerNote("full screen not available");
      CMirelleSurface::presentAgain();
      return true;
    case SDLK_o:
      showOverlay();
      CMirelleSurface::presentAgain();
      return true;
    default: return false;
  }
}

bool viewerPaint(uint32_t* pixels, int width, int height, int pitch) {
  if (g_stepping) {  // '.': this frame reaches the screen, then the pause holds again
    g_stepping = false;
    modMusicStop();
    clockSetPaused(true);
  }
#ifdef __EMSCRIPTEN__
  // The page shows the time and the part in its own control bar, and saves its screenshots from
  // the canvas, which must hold the frame alone.
  (void)pixels, (void)width, (void)height, (void)pitch;
  return false;
#else
  const std::string text = viewerOverlayText(realMs());
  if (text.empty()) return false;
  const int scale = width >= 640 ? width / 320 : 1;
  const int margin = 3 * scale;
  const int boxW = std::min(width, bitmapfont::textWidth(text, scale) + 2 * margin);
  const int boxH = std::min(height, bitmapfont::kCellHeight * scale + 2 * margin);
  const int boxY = height - boxH;
  // A darkened band under the text keeps it legible over any picture.
  for (int y = boxY; y < height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch);
    for (int x = 0; x < boxW; ++x) row[x] = (row[x] >> 2) & 0x3F3F3F;
  }
  bitmapfont::drawText(pixels, width, height, pitch, margin, boxY + margin, text, 0xF0F0F0, scale);
  return true;
#endif
}

std::string viewerOverlayText(uint32_t real) {
  if (!g_overlayOn) return {};
  if (static_cast<int32_t>(real - g_overlayUntil) >= 0 && !clockPaused()) {
    g_overlayOn = false;
    return {};
  }
  const uint32_t now = showTimeMs();
  std::string text = showTimeText(now > kShowLengthMs ? kShowLengthMs : now) + " / " + showTimeText(kShowLengthMs);
  const std::string& part = timelineRunningPart();
  text += "  " + (part.empty() ? std::string(kChapters[chapterAt(now)].name) : part);
  if (clockPaused()) text += "  paused";
  if (!g_action.empty() && g_action != "paused" && (g_action != "playing" || !clockPaused())) text += "  " + g_action;
  return text;
}


void viewerSeekReport(FILE* out) {
  if (g_seekTimes.empty()) return;
  std::vector<double> all;
  fprintf(out, "\nseek to        seconds\n");
  for (const auto& [to, seconds] : g_seekTimes) {
    fprintf(out, "%-12s %9.3f\n", showTimeText(to).c_str(), seconds);
    all.push_back(seconds);
  }
  std::sort(all.begin(), all.end());
  fprintf(out, "seeks: %zu, median %.3f s, longest %.3f s\n", all.size(), all[all.size() / 2], all.back());
}

void viewerSetVolume(int volume) {
  g_volume = volume < 0 ? 0 : volume > 100 ? 100 : volume;
  g_muted = false;
  applyVolume();
  viewerNote("volume " + std::to_string(g_volume) + "%");
}

// The page's control bar calls these (the browser build exports them to its script).
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#define PAGE_API extern "C" EMSCRIPTEN_KEEPALIVE
#else
#define PAGE_API extern "C"
#endif

// The page's handlers run while the show is suspended in one of its waits, in the middle of a
// frame: they only queue what was asked, and the show takes it at its next poll, as it takes a
// key (viewerTakePageCommands).
namespace {

struct PageCommand {
  enum Kind { Key, Seek, Volume } kind;
  int64_t value;
};
std::vector<PageCommand> g_pageCommands;

}  // namespace

void viewerTakePageCommands() {
  for (const PageCommand& c : g_pageCommands) {
    switch (c.kind) {
      case PageCommand::Key: viewerKey(static_cast<int>(c.value)); break;
      case PageCommand::Seek:
        viewerSeek(static_cast<uint32_t>(c.value));
        viewerNote("seek");
        break;
      case PageCommand::Volume: viewerSetVolume(static_cast<int>(c.value)); break;
    }
  }
  g_pageCommands.clear();
}

PAGE_API void quillimar_key(int sym) { g_pageCommands.push_back({PageCommand::Key, sym}); }
PAGE_API void quillimar_seek(uint32_t ms) { g_pageCommands.push_back({PageCommand::Seek, ms}); }
PAGE_API void quillimar_volume(int volume) { g_pageCommands.push_back({PageCommand::Volume, volume}); }
// These only read: the show's time, the volume (0..100, negative when muted; a queued change
// shows once taken) and whether paused.
PAGE_API uint32_t quillimar_show_ms() { return showTimeMs(); }
PAGE_API int quillimar_volume_now() { return g_muted ? -1 - g_volume : g_volume; }
PAGE_API int quillimar_paused() { return clockPaused() ? 1 : 0; }
