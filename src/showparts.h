// The parts a run can start at (--part NAME) and where each begins in the music of a full run.
//
// The driver's sequence is cut into groups, one per part, each beginning right after the part
// before it has returned (so a group holds the fills and fades that lead into its part). A part
// begins at the music position of the sync point that ends the part before it; a run started
// there has every sync flag of its module up to that position set and plays on from it.
#pragma once

#include <cstdint>
#include <string>

#include "files/syncs.h"
#include "src/capture/encoding.h"

// In the driver's order. The picture between the two modules is a group of its own that no
// run starts at.
enum class ShowPart : int { Lights, Waves, Picture, Planet, Translucent, Mirror, Scene, Tunnel, Credits };

struct PartStart {
  ShowPart part;
  const char* name;  // as --part takes it
  int module;                 // 1 or 2
  const syncs::Point* after;  // the point that ends the part before, where this one begins; null: the top
  // The capture's encoder quality for the frames of the group's parts (the frames between parts
  // keep the quality of the part before them).
  EncoderQuality quality;
};

// The capture's quality before the first part, and the virtual ms of the credits' last frame in
// a full run (the show's length for the capture's progress).
constexpr EncoderQuality kStartUpQuality{22, false};
constexpr uint32_t kFullRunEndMs = 564678;

constexpr int kPartStartCount = 8;
extern const PartStart kPartStarts[kPartStartCount];

// The entry for a --part name, or null.
const PartStart* findPartStart(const char* name);
const PartStart& partStart(ShowPart part);  // part must not be ShowPart::Picture

// The group the driver runs now (set as each group begins).
void enterGroup(ShowPart group);
ShowPart runningGroup();
// The show's chapters for the viewer: each part as the timeline names it, and the show time of
// its first frame in a full run (headless, virtual time). The show test compares these with a
// full run's timeline, as it does the stored frames.
struct Chapter {
  const char* name;
  uint32_t firstMs;
};
constexpr int kChapterCount = 10;
extern const Chapter kChapters[kChapterCount];
// Show time at which a full run ends (its last wait done).
constexpr uint32_t kShowLengthMs = 569800;
// The chapter on screen at show time `ms` (the last one begun; 0 before the first).
int chapterAt(uint32_t ms);
// Show time in a full run of the first frame of a --part start.
uint32_t partStartShowMs(ShowPart part);

// "3:12.4" for 192400 ms (tenths rounded).
std::string showTimeText(uint32_t ms);
// Parses a show time: seconds ("192.4") or minutes and seconds ("3:12.4"), to the millisecond;
// false for anything else (a sign, an exponent, 60 seconds or more after a colon).
bool parseShowTime(const char* text, uint32_t& ms);
