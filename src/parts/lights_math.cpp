/*
 * Computes the lights part's grey light image and its animation state. The distance table and
 * angle tables are built once. Each frame, stepOffsets swings the five lights about fixed bases,
 * stepIntensities pulses their strengths, stepScale sets the overall strength and stepBrightness
 * sets the light image's share of the mix. renderLightImage then sums intensity times inverse
 * distance for each pixel.
 */
#include "src/parts/lights_math.h"

#include <algorithm>
#include <cmath>

#include "files/frame.h"
#include "platform/trig.h"

namespace {

constexpr int kBaseX[kLights] = {60, 100, 250, 200, 100};
constexpr int kBaseY[kLights] = {110, 80, 110, 90, 40};
// Per-light offsets into the intensity wave, so the lights peak at different times.
constexpr int kPhase[kLights] = {0, 327, 733, 1000, 222};

// The mask wraps any index, negative ones included, into 0 to 1023.
inline float tab(const float* t, int32_t i) { return t[i & 0x3FF]; }

int32_t roundToInt(float v) { return static_cast<int32_t>(static_cast<int64_t>(std::lround(v))); }

}  // namespace

void fillDistanceTable(int32_t* table) {
  for (int dy = 0; dy < kDistRows; ++dy) {
    for (int dx = 0; dx < kDistCols; ++dx) {
      float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
      // dx = 3, dy = 4 gives 13107; the 0.1 floor keeps the value at the light's own pixel finite.
      table[dy * kDistCols + dx] = static_cast<int32_t>(65535.0f / std::max(d, 0.1f));
    }
  }
}

void fillLightTables(LightTables& t) {
  // The sine and cosine of the angle rounded to float, in single precision.
  buildAngleTable(t.sine, [](double a) { return trig::sin(static_cast<float>(a)); });
  buildAngleTable(t.cosine, [](double a) { return trig::cos(static_cast<float>(a)); });
}

void lightPositions(const LightsState& st, int* x, int* y) {
  for (int k = 0; k < kLights; ++k) {
    x[k] = roundToInt(static_cast<float>(kBaseX[k]) + st.offX[k]);
    y[k] = roundToInt(static_cast<float>(kBaseY[k]) + st.offY[k]);
  }
}

void renderLightImage(const LightsState& st, const int32_t* table, uint8_t* out, int pitch) {
  int lx[kLights], ly[kLights];
  lightPositions(st, lx, ly);
  uint32_t weight[kLights];
  for (int k = 0; k < kLights; ++k) weight[k] = static_cast<uint32_t>(st.intensity[k]);
  for (int y = 0; y < kFrameHeight; ++y) {
    const int32_t* rowOf[kLights];
    for (int k = 0; k < kLights; ++k) rowOf[k] = table + std::abs(y - ly[k]) * kDistCols;
    uint8_t* dst = out + y * pitch;
    int x = 0;
    while (x < kFrameWidth) {
      // A run never crosses a light's column, so each |dx| moves by one step per pixel.
      int dx[kLights], step[kLights];
      int run = kFrameWidth - x;
      for (int k = 0; k < kLights; ++k) {
        dx[k] = std::abs(lx[k] - x);
        // A light right of x counts down and ends the run at its own column, where the next run
        // starts it at dx 0 counting up; one light at column 60 splits a row into 0 to 59 (dx 60
        // down to 1) and 60 to 319.
        if (x < lx[k]) {
          step[k] = -1;
          run = std::min(run, dx[k]);
        } else {
          step[k] = 1;
        }
      }
      for (int i = 0; i < run; ++i) {
        uint32_t sum = 0;
        for (int k = 0; k < kLights; ++k) {
          sum += weight[k] * static_cast<uint32_t>(rowOf[k][dx[k]]);
          dx[k] += step[k];
        }
        // On its own, a light of intensity 5000 at distance 100 gives 5000 x 655 >> 16 = 49; sums
        // above 255 clip to 255.
        uint32_t v = sum >> 16;
        dst[x++] = static_cast<uint8_t>(v > 255 ? 255 : v);
      }
    }
  }
}

void stepBrightness(LightsState& st) {
  if (st.ending) {
    st.brightness = std::min(st.brightness + 1, 250);
    return;
  }
  // Outside the ending, the brightness moves on 32 of every 64 frames and turns at 79 and 251.
  if (!(st.frameCount & 32)) return;
  if (st.falling) {
    if (--st.brightness < 80) st.falling = false;
  } else {
    if (++st.brightness > 250) st.falling = true;
  }
}

void stepOffsets(LightsState& st, const LightTables& t) {
  const int32_t a = st.a;
  const float* s = t.sine;
  const float* c = t.cosine;
  st.offX[0] = 50.0f * tab(s, a);
  st.offY[0] = 80.0f * tab(s, a >> 1);
  st.offX[1] = 100.0f * tab(s, a);
  st.offY[1] = 30.0f * tab(s, a >> 1);
  st.offX[2] = 39.0f * tab(s, a);
  st.offY[2] = 50.0f * tab(s, a + 1333);
  st.offX[3] = 70.0f * tab(c, a);
  st.offY[3] = 40.0f * tab(s, a + 7133);
  st.offX[4] = 77.0f * tab(c, a + 1212);
  // The index is fixed, so light 4 never moves vertically.
  st.offY[4] = 65.0f * tab(c, 0);
}

void stepIntensities(LightsState& st, const LightTables& t, bool kickFlag) {
  for (int k = 0; k < kLights; ++k)
    st.intensity[k] = roundToInt((tab(t.sine, st.b + kPhase[k]) + 1.0f) * st.scale);
  const float wave = tab(t.sine, st.b + 327) + 1.0f;
  // kick starts at 1: the first kick flag sets lights 1 and 3 to 120 times the wave and sets kick
  // to 20; the multiplier then falls 19, 18 and so on down to 2, where neither branch runs again,
  // so the part kicks only once.
  if (st.kick > 2) {
    --st.kick;
    st.intensity[1] = st.intensity[3] = roundToInt(wave * static_cast<float>(st.kick) * st.scale);
  } else if (st.kick == 1 && kickFlag) {
    st.intensity[1] = st.intensity[3] = roundToInt(wave * 120.0f * st.scale);
    st.kick = 20;
  }
}

bool stepScale(LightsState& st) {
  if (st.ending) {
    st.scale += st.speed;
    st.speed += 1.8f;
    return true;
  }
  // From the starting 7500 and speed 0.2, the first rise passes 7510 on the 32nd call; the first
  // fall then speeds up by 1.8 per frame, and later cycles restart at speed 0.2.
  const float top = st.firstPhase ? 7510.0f : 5000.0f;
  if (st.growing) {
    st.scale += st.speed;
    st.speed += 0.008f;
    if (st.scale > top) st.growing = false;
  } else if (st.firstPhase) {
    st.scale -= st.speed;
    st.speed += 1.8f;
    if (st.scale < 1000.0f) {
      st.firstPhase = false;
      st.speed = 0.2f;
    }
  } else {
    st.scale -= st.speed;
    st.speed -= 0.008f;
    if (st.scale < 1000.0f) st.growing = true;
  }
  return false;
}
