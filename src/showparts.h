// The parts a run can start at (--part NAME) and where each begins in the music of a full run.
//
// The driver's sequence is cut into groups, one per part, each beginning right after the part
// before it has returned (so a group holds the fills and fades that lead into its part). A part
// begins at the music position of the sync point that ends the part before it; a run started
// there has every sync flag of its module up to that position set and plays on from it.
#pragma once

#include <cstdint>

#include "files/syncs.h"

// In the driver's order. The picture between the two modules is a group of its own that no
// run starts at.
enum class ShowPart : int { Lights, Waves, Picture, Planet, Translucent, Mirror, Scene, Tunnel, Credits };

struct PartStart {
  ShowPart part;
  const char* name;  // as --part takes it
  int module;                 // 1 or 2
  const syncs::Point* after;  // the point that ends the part before, where this one begins; null: the top
};

constexpr int kPartStartCount = 8;
extern const PartStart kPartStarts[kPartStartCount];

// The entry for a --part name, or null.
const PartStart* findPartStart(const char* name);
const PartStart& partStart(ShowPart part);  // part must not be ShowPart::Picture
