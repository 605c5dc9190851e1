#include "src/runmodes.h"

#include <SDL/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "diag/fatal.h"
#include "diag/printable.h"
#include "diag/report.h"
#include "display/sdlptc_imageloader.h"
#include "display/sdlptc_surface.h"
#include "files/frame.h"
#include "platform/clock.h"
#include "platform/modplayer.h"
#include "src/capture/capture.h"
#include "src/toolkit/displaystate.h"
#include "src/options.h"
#include "src/timeline.h"
#include "src/viewer.h"

namespace {

std::string g_programDir;
bool g_bench = false;

// ---- injected keys -------------------------------------------------------------------------

std::vector<KeyPress> g_keys;  // sorted by time
size_t g_nextKey = 0;
// The frame on screen (320x200), kept when a capture or a "frame" key needs it.
std::vector<uint32_t> g_screen;
// A "frame" key whose file could not be written: the run plays on and ends with status 1.
bool g_frameFailed = false;

// "presents" keys: their times, and how many frames each has written.
std::vector<std::pair<uint32_t, int>> g_presents;

// --wav: every frame of sound the player renders, from its start to the last fade.
ModWavWriter g_wav;
std::string g_wavPath;

void writeScreen(uint32_t timeMs, int nth = 0) {
  _qelSurface frame;
  char name[48];
  if (nth > 0)
    snprintf(name, sizeof name, "frame-%u-%d.tga", timeMs, nth);
  else
    snprintf(name, sizeof name, "frame-%u.tga", timeMs);
  std::string why = "cannot convert the frame";
  if (frame.createFrom(g_screen.data(), kFrameWidth, kFrameHeight, kFramePitch, _qelFormat(FORMAT_XRGB8888)) &&
      writeTGA(&theConsole, frame, name, &why))
    return;
  reportLine(std::string("cannot write ") + name, why);
  g_frameFailed = true;
}

void pushKeys(uint32_t now, void*) {
  while (g_nextKey < g_keys.size() && deadlineReached(now, g_keys[g_nextKey].timeMs)) {
    if (g_keys[g_nextKey].key == KEY_FRAME) {
      writeScreen(g_keys[g_nextKey++].timeMs);
      continue;
    }
    if (g_keys[g_nextKey].key == KEY_PRESENTS) {  // written as they are presented
      ++g_nextKey;
      continue;
    }
    SDL_Event ev{};
    if (g_keys[g_nextKey].key < 0) {
      ev.type = SDL_QUIT;
    } else {
      ev.type = SDL_KEYDOWN;
      ev.key.type = SDL_KEYDOWN;
      ev.key.state = SDL_PRESSED;
      ev.key.keysym.sym = static_cast<SDLKey>(g_keys[g_nextKey].key);
    }
    if (SDL_PushEvent(&ev) != 0) return;  // the queue is not up yet: try again later
    ++g_nextKey;
  }
}

}  // namespace

void prepareRunModes(const Options& o, const char* argv0) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv0 ? argv0 : "");
  size_t slash = exe.rfind('/');
  g_programDir = slash == std::string::npos ? "." : exe.substr(0, slash);
  if (o.headless) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  if (o.virtualTime) clockSetMode(ClockMode::Virtual);
}

std::string dataFilePath(const Options& o) {
  if (!o.dataPath.empty()) return o.dataPath;
  const char* name = "quillimar20.dat";
  struct stat st;
  if (stat(name, &st) == 0) return name;
  std::string beside = g_programDir + "/" + name;
  if (stat(beside.c_str(), &st) == 0) return beside;
  // An installed program finds its data by its own place, so a relocated install works too.
  std::string installed = g_programDir + "/" QUILLIMAR_DATA_FROM_PROGRAM "/" + name;
  if (stat(installed.c_str(), &st) == 0) return installed;
  return name;
}

void startRunModes(const Options& o) {
  g_bench = o.bench;
  if (!o.timelinePath.empty() || o.bench || !o.capturePath.empty()) {
    std::string why;
    if (!timelineStart(o.timelinePath, o.bench, why)) {
      reportLine(why);
      endProgram();
    }
  }
  const bool frameKeys = std::any_of(o.keys.begin(), o.keys.end(), [](const KeyPress& k) {
    return k.key == KEY_FRAME || k.key == KEY_PRESENTS;
  });
  for (const KeyPress& k : o.keys)
    if (k.key == KEY_PRESENTS) g_presents.emplace_back(k.timeMs, 0);
  if (frameKeys || !o.capturePath.empty()) g_screen.assign(kFramePixels, 0);
  if (!o.keys.empty()) {
    g_keys = o.keys;
    clockAddPumpHook(pushKeys, nullptr);
  }
  if (!o.capturePath.empty()) startCapture(o, g_screen.data());
  if (!o.wavPath.empty()) {
    g_wavPath = o.wavPath;
    if (!g_wav.open(g_wavPath.c_str(), kShowSampleRate)) {
      reportLine("cannot write sound '" + g_wavPath + "'", g_wav.why());
      endProgram();
    }
    modSetSink(ModWavWriter::sink, &g_wav);
  }
}

void finishRunModes() {
  if (captureActive()) finishCapture();
  // After the player's shutdown, which rendered the last fade into the file.
  if (!g_wavPath.empty()) {
    modSetSink(nullptr, nullptr);
    if (!g_wav.close()) {
      reportLine("cannot write sound '" + g_wavPath + "'", g_wav.why());
      endProgram();
    }
  }
  std::string why;
  if (!timelineFinish(why)) {
    reportLine(why);
    endProgram();
  }
  if (g_bench) {
    benchReport(stdout);
    viewerSeekReport(stdout);
  }
  if (g_frameFailed) endProgram();
}

void notePresented(const _qelSurface& frame) {
  if (g_screen.empty() || frame.width() != kFrameWidth || frame.height() != kFrameHeight || frame.bits() != 32) return;
  if (captureActive()) captureUpTo(timeGetTime());
  _qelSurface& f = const_cast<_qelSurface&>(frame);
  const uint8_t* px = static_cast<const uint8_t*>(f.lock());
  if (!px) return;
  for (int y = 0; y < kFrameHeight; ++y) memcpy(g_screen.data() + y * kFrameWidth, px + y * f.pitch(), kFramePitch);
  f.unlock();
  if (!g_presents.empty()) {
    const uint32_t now = timeGetTime();
    for (auto& [at, written] : g_presents)
      if (at == now) writeScreen(at, ++written);
  }
}
