// The parts' random numbers: the show's generator (platform/random.h, seeded at start-up)
// brought to 0..32767, the range their arithmetic divides by (x = trunc(r / 32767 x range)).
#pragma once

#include "platform/random.h"

inline int rand15() {
  return static_cast<int>(static_cast<long long>(randomNext()) * 32768 / (static_cast<long long>(kRandomMax) + 1));
}
