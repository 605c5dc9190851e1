// The lights part's arithmetic, apart from its frame loop so that it can be checked alone.
#pragma once

#include <cstdint>

#include "files/frame.h"
#include "src/toolkit/angles.h"

constexpr int kDistRows = kFrameHeight;
constexpr int kDistCols = 512;
constexpr int kLights = 5;

// table[dy * 512 + dx] = trunc(65535 / max(sqrt(dx^2 + dy^2), 0.1)) in single precision.
void fillDistanceTable(int32_t* table);

struct LightTables {
  float sine[ANGLE_STEPS];
  float cosine[ANGLE_STEPS];
};
void fillLightTables(LightTables& t);

struct LightsState {
  int32_t a = 0, b = 0;          // motion and intensity phases
  float scale = 7500.0f, speed = 0.2f;
  bool firstPhase = true, growing = true;
  int brightness = 250;          // G: the light image's share of the mix
  bool falling = true;
  int kick = 1;                  // K
  int flashes = 3;
  bool ending = false;
  uint32_t frameCount = 0;
  float offX[kLights] = {}, offY[kLights] = {};
  int32_t intensity[kLights] = {};
};

// Light positions from the current offsets (rounded to nearest).
void lightPositions(const LightsState& st, int* x, int* y);
// The grey light image: 320x200 bytes with the given row stride.
void renderLightImage(const LightsState& st, const int32_t* table, uint8_t* out, int pitch);
void stepBrightness(LightsState& st);
void stepOffsets(LightsState& st, const LightTables& t);
// Intensities for the next frame, then the kick of lights 2 and 4 (`kickFlag`: sync 0 seen).
void stepIntensities(LightsState& st, const LightTables& t, bool kickFlag);
// Scale and speed; returns true when the ending is under way (the caller then checks sync 2).
bool stepScale(LightsState& st);
