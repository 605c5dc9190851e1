// The show's two music modules: instruments synthesised in code, two compositions written to
// the picture's sync positions, each packed into its ".pak" member at its exact length.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mkdata/mkdata.h"

namespace mkdata {

// Adds "dat\part1.pak" and "dat\part2.pak". Their exporters write each module as .xm and a
// WAV preview rendered from it.
void addMusicMembers(Registry& registry);

namespace music {

// The bare XM files (before the padding that fits the packed length), for tools and tests.
std::vector<uint8_t> buildModule1();
std::vector<uint8_t> buildModule2();

}  // namespace music
}  // namespace mkdata
