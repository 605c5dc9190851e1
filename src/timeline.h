// What a run did, part by part: the --timeline record (one JSON line per part) and the --bench
// table. Parts report their frames and read their sync flags through here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "src/toolkit/partlink.h"

struct TimelinePart {
  std::string name;
  uint32_t firstFrame = 0, lastFrame = 0;  // virtual ms of the first and last presented frame
  uint32_t frames = 0;
  int order = -1, row = -1;  // where the music stood at the first frame (-1: no module)
  std::map<std::pair<int, int>, uint32_t> flagsSeen;  // (module, flag) -> virtual ms first seen
  std::vector<double> workMs;                         // bench: the thread's CPU ms per frame
};

// The parts finished so far, in order.
const std::vector<TimelinePart>& timelineParts();

// Starts recording; `path` receives the JSON lines (empty: no file). `bench` also keeps
// per-frame work times (the thread's CPU time) for the benchmark table. False, with the reason,
// when the file cannot be made.
bool timelineStart(const std::string& path, bool bench, std::string& why);
// Closes the file; false, with the reason, when any line of it could not be written.
bool timelineFinish(std::string& why);
bool timelineActive();
// The name of the part running now (between its partBegin and partEnd); empty between parts.
const std::string& timelineRunningPart();
// The flags the running part's record has seen, with the time each was first seen; and, for a
// part resumed at a moment kept inside it (src/checkpoints.h), those its record had seen by
// then, so that the record says what the first pass through the part saw.
using FlagsSeen = std::map<std::pair<int, int>, uint32_t>;
FlagsSeen timelineFlagsSeen();
void timelineCarryFlagsSeen(const FlagsSeen& seen);

// partBegin, partFrame, partEnd, syncFlag and raiseSyncFlag, which the parts call, are declared
// in the toolkit (src/toolkit/partlink.h) and defined here.

// Writes the benchmark table (per part: frames, median and p99 work per frame) and the run's
// speed as a multiple of real time, given the show's virtual length in ms.
void benchReport(FILE* out);
