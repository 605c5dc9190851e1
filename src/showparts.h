// The parts a run can start at (--part NAME) and where each begins in the music of a full run.
//
// The driver's sequence is cut into groups, one per part, each beginning right after the part
// before it has returned (so a group holds the fills and fades that lead into its part). A part
// begins at the music position of the sync point that ends the part before it; a run started
// there has every sync flag of its module up to that position set and plays on from it.
#pragma once

#include <cstdint>

// In the driver's order. The picture between the two modules is a group of its own that no
// run starts at.
enum class ShowPart : int { Lights, Waves, Picture, Planet, Translucent, Mirror, Scene, Tunnel, Credits };

struct PartStart {
  ShowPart part;
  const char* name;  // as --part takes it
  int module;        // 1 or 2
  int order, row;    // where the music stands when the part begins
};

constexpr int kPartStartCount = 8;
extern const PartStart kPartStarts[kPartStartCount];

// The entry for a --part name, or null.
const PartStart* findPartStart(const char* name);
const PartStart& partStart(ShowPart part);  // part must not be ShowPart::Picture

// Whether sync point (order, row) lies at or before `start` in playback (the modules play their
// order lists straight through).
inline bool syncBeforeStart(int order, int row, const PartStart& start) {
  return order < start.order || (order == start.order && row <= start.row);
}

// For a run that starts at a later part than the first: module 1 (already loaded with its syncs)
// or module 2 in its place (loaded, syncs registered), the flags up to the start set, and playback
// moved to the start position. The driver then plays it. Reports its failure and ends the process.
void positionMusicAt(const PartStart& start);
