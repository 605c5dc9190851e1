// The show's random numbers: one generator, seeded once at start-up, that gives the same numbers
// from a seed on every platform the show is built for. The C libraries' own rand differ (the
// Linux C library uses an additive feedback generator, the browser build's C library a 64-bit
// linear congruential one), so the show does not call rand: this is the Linux C library's
// generator, written out, and a seed gives exactly the numbers rand gives there.
#pragma once

#include <cstdint>

// The largest number randomNext returns (as RAND_MAX there).
constexpr int32_t kRandomMax = 0x7FFFFFFF;

// Starts the sequence of `seed` (seed 0 gives the sequence of seed 1, as srand does).
void randomSeed(uint32_t seed);
// The next number, 0 to kRandomMax. Before any randomSeed the sequence is that of seed 1.
int32_t randomNext();

// The generator's whole state, so that a show can go back to a moment it has passed.
struct RandomState {
  uint32_t ring[34];
  int next;
};
RandomState randomSave();
void randomRestore(const RandomState& state);
