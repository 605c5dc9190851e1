/*
 * Records each part's frame count, first and last frame times, music position and first-seen sync
 * flags between partBegin and partEnd, and appends one JSON line per finished part to an
 * OutputFile that takes the timeline's name only on commit. Until timelineStart sets g_active, the
 * part hooks record nothing, but syncFlag still answers. Finished parts collect in g_done, which
 * benchReport reads for per-part median and p99 CPU work and the average frame interval. Write
 * errors are latched, not reported at once, and come out of timelineFinish.
 */
#include "src/timeline.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "diag/outputfile.h"
#include "platform/clock.h"
#include "platform/hostwait.h"
#include "platform/modplayer.h"
#include "src/music.h"

namespace {

// This is set even when the path is empty (bench or capture only), so the records are kept in
// memory without any file.
bool g_active = false;
bool g_bench = false;
// Written whole or not at all: the lines go to a file beside the timeline's name, which takes
// the name only when the run finishes and every line is written.
OutputFile g_output;
// Borrowed from g_output. It stays null with no path and is cleared by timelineFinish, which turns
// writeJson into a no-op.
FILE* g_file = nullptr;
std::string g_path;
int g_writeError = 0;  // errno of the first failed write, 0 while all went well
bool g_inPart = false;
TimelinePart g_part;
std::vector<TimelinePart> g_done;
// CPU time at the previous frame, or at partBegin, so each bench sample is the work done since
// then.
double g_lastFrameCpuMs = 0;
std::chrono::steady_clock::time_point g_runStart;
uint32_t g_runStartVirtual = 0;

void writeJson(const TimelinePart& p) {
  if (!g_file) return;
  // errno is cleared so that an errno left by a failing fprintf or fflush can be kept. EIO stands
  // in when none was set.
  errno = 0;
  fprintf(g_file, "{\"part\":\"%s\",\"first_ms\":%u,\"last_ms\":%u,\"frames\":%u,\"order\":%d,\"row\":%d,\"flags\":{",
          p.name.c_str(), p.firstFrame, p.lastFrame, p.frames, p.order, p.row);
  bool first = true;
  // The map is ordered by (module, flag), so the keys come out sorted, as in "m1.3":4200.
  for (const auto& [key, when] : p.flagsSeen) {
    fprintf(g_file, "%s\"m%d.%d\":%u", first ? "" : ",", key.first, key.second, when);
    first = false;
  }
  if (fprintf(g_file, "}}\n") < 0 || fflush(g_file) != 0 || ferror(g_file))
    if (!g_writeError) g_writeError = errno ? errno : EIO;
}

// v is taken by value, so sorting it leaves the caller's samples in frame order. The index is
// rounded to the nearest rank: with 5 samples, q = 0.99 gives 3.96 + 0.5, which is index 4, and q
// = 0.5 gives index 2.
double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

bool timelineStart(const std::string& path, bool bench, std::string& why) {
  g_active = true;
  g_bench = bench;
  g_path = path;
  if (!path.empty()) {
    if (!g_output.open(path.c_str())) {
      why = "cannot write timeline '" + path + "': " + g_output.why();
      return false;
    }
    g_file = g_output.file();
  }
  // Both wall and virtual start times are kept so that benchReport can give show time per real
  // second.
  g_runStart = std::chrono::steady_clock::now();
  g_runStartVirtual = timeGetTime();
  return true;
}

bool timelineFinish(std::string& why) {
  if (!g_file) return true;
  // Cleared first, so a second call returns true at once and no later part writes a line.
  g_file = nullptr;
  if (g_writeError) {
    g_output.abandon();
    why = "cannot write timeline '" + g_path + "': " + strerror(g_writeError);
    return false;
  }
  if (g_output.commit()) return true;
  why = "cannot write timeline '" + g_path + "': " + g_output.why();
  return false;
}

bool timelineActive() { return g_active; }

const std::string& timelineRunningPart() {
  // A static empty string keeps the returned reference valid between parts.
  static const std::string none;
  return g_active && g_inPart ? g_part.name : none;
}

const std::vector<TimelinePart>& timelineParts() { return g_done; }

FlagsSeen timelineFlagsSeen() { return g_active && g_inPart ? g_part.flagsSeen : FlagsSeen{}; }

void timelineCarryFlagsSeen(const FlagsSeen& seen) {
  if (!g_active || !g_inPart) return;
  // Carried times replace any already noted for the same (module, flag).
  for (const auto& [key, when] : seen) g_part.flagsSeen[key] = when;
}

void partBegin(const char* name) {
  if (!g_active) return;
  g_inPart = true;
  // A fresh record puts order and row back to -1 and empties the flags and work samples.
  g_part = TimelinePart{};
  g_part.name = name;
  g_lastFrameCpuMs = threadCpuMs();
}

void partFrame() {
  if (!g_active || !g_inPart) return;
  uint32_t now = timeGetTime();
  // Only the first frame notes the start time and the music position. The position packs the order
  // in its low 16 bits and the row in its high bits; 0xFFFFFFFF leaves both at -1.
  if (g_part.frames == 0) {
    g_part.firstFrame = now;
    const uint32_t position = modMusicGetPosition();
    if (position != 0xFFFFFFFFu) {
      g_part.order = static_cast<int>(position & 0xFFFF);
      g_part.row = static_cast<int>(position >> 16);
    }
  }
  g_part.lastFrame = now;
  ++g_part.frames;
  if (g_bench) {
    const double cpu = threadCpuMs();
    g_part.workMs.push_back(cpu - g_lastFrameCpuMs);
    g_lastFrameCpuMs = cpu;
  }
}

void partEnd() {
  if (!g_active || !g_inPart) return;
  g_inPart = false;
  writeJson(g_part);
  // The record is written before it is moved into g_done.
  g_done.push_back(std::move(g_part));
}

bool syncFlag(int module, int flag) {
  bool set = module == 1 ? syncReached1(flag) : syncReached2(flag);
  // emplace keeps the time a flag was first seen; later sightings are ignored.
  if (set && g_active && g_inPart) g_part.flagsSeen.emplace(std::make_pair(module, flag), timeGetTime());
  // Music that has played out brings no more syncs: the wait for this one ends (not noted as
  // seen, since the music never passed it).
  return set || musicPlayedOut();
}

void raiseSyncFlag(int module, int flag) {
  (module == 1 ? syncFlags1 : syncFlags2)[flag].store(1, std::memory_order_release);
}

void benchReport(FILE* out) {
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_runStart).count();
  double show = static_cast<double>(timeGetTime() - g_runStartVirtual) / 1000.0;
  fprintf(out, "\n%-16s %8s %12s %12s %12s\n", "part", "frames", "median ms", "p99 ms", "frame time");
  for (const TimelinePart& p : g_done) {
    // This is the average interval between frames, 0 for a single frame. For example, 11 frames
    // from 1000 to 1200 ms give 20 ms.
    double frameTime = p.frames > 1 ? static_cast<double>(p.lastFrame - p.firstFrame) / (p.frames - 1) : 0.0;
    fprintf(out, "%-16s %8u %12.3f %12.3f %10.1f ms\n", p.name.c_str(), p.frames,
            percentile(p.workMs, 0.5), percentile(p.workMs, 0.99), frameTime);
  }
  // The speed is show seconds over wall seconds, and 0 if no wall time has passed.
  fprintf(out, "\nshow: %.1f s of show time in %.1f s: %.1fx real time\n", show, wall,
          wall > 0 ? show / wall : 0.0);
}
