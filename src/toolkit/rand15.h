// The parts' random numbers: the standard library's rand brought to 0..32767, the range their
// arithmetic divides by (x = trunc(r / 32767 x range)), whatever RAND_MAX the C library has.
#pragma once

#include <cstdlib>

inline int rand15() {
  return static_cast<int>(static_cast<long long>(std::rand()) * 32768 / (static_cast<long long>(RAND_MAX) + 1));
}
