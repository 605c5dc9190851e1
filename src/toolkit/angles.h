// The parts' angle steps: a turn is ANGLE_STEPS (1024) steps, as in the engine's own tables, so
// step i is i x kAngleStepRadians. One builder fills a part's table of any element type from the
// exact double angle; the part's function says how it rounds (a float sine of the float angle,
// a float of the double sine, a fixed-point 8.8 value, ...).
#pragma once

#include <cmath>

#include "engine/transform.h"  // ANGLE_STEPS

// n steps backwards, as the engine's tables index an angle (0 .. ANGLE_STEPS - 1).
constexpr int angleStepsBack(int n) { return ANGLE_STEPS - n; }

constexpr double kAngleStepRadians = 2.0 * M_PI / ANGLE_STEPS;  // 0.006135923151542565

// table[i] = value(i x kAngleStepRadians) for every step of a turn.
template <typename T, typename Value>
void buildAngleTable(T (&table)[ANGLE_STEPS], Value value) {
  for (int i = 0; i < ANGLE_STEPS; ++i) table[i] = value(i * kAngleStepRadians);
}
