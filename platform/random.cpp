#include "platform/random.h"

namespace {

// r[i] = r[i - 31] + r[i - 3] (mod 2^32), kept as a ring of the last 34 words; a number is a
// word shifted right by one.
constexpr int kLag = 31, kShortLag = 3, kRing = 34;
// The words a seed's sequence skips before its first number.
constexpr int kWarmUp = 310;

struct Generator {
  uint32_t ring[kRing] = {};
  int next = 0;  // index of the word to make next

  uint32_t step() {
    const uint32_t word = ring[(next + kRing - kLag) % kRing] + ring[(next + kRing - kShortLag) % kRing];
    ring[next] = word;
    next = (next + 1) % kRing;
    return word;
  }

  void seed(uint32_t s) {
    // The first 31 words come from the seed by x -> 16807 x mod (2^31 - 1), worked on the seed
    // as a signed 32-bit number with Schrage's split (so that a seed above 2^31 - 1 starts
    // where it does there).
    int32_t word = static_cast<int32_t>(s == 0 ? 1u : s);
    ring[0] = static_cast<uint32_t>(word);
    for (int i = 1; i < kLag; ++i) {
      const int32_t hi = word / 127773, lo = word % 127773;
      word = 16807 * lo - 2836 * hi;
      if (word < 0) word += kRandomMax;
      ring[i] = static_cast<uint32_t>(word);
    }
    for (int i = kLag; i < kRing; ++i) ring[i] = ring[i - kLag];
    next = 0;
    for (int i = 0; i < kWarmUp; ++i) step();
  }

  Generator() { seed(1); }
};

Generator theGenerator;

}  // namespace

void randomSeed(uint32_t seed) { theGenerator.seed(seed); }

int32_t randomNext() { return static_cast<int32_t>(theGenerator.step() >> 1); }

RandomState randomSave() {
  RandomState s{};
  for (int i = 0; i < kRing; ++i) s.ring[i] = theGenerator.ring[i];
  s.next = theGenerator.next;
  return s;
}

void randomRestore(const RandomState& s) {
  for (int i = 0; i < kRing; ++i) theGenerator.ring[i] = s.ring[i];
  theGenerator.next = s.next % kRing;
}
