/*
 * Turns a mask of module 2's flags and the PlanetState the caller keeps into each frame's film,
 * flash, fade, camera, dot and stamp decisions. Nothing here draws: planet.cpp reads the counters'
 * answers and paints. The counters are used up in place and never refilled, so each cue's flash
 * lasts a fixed number of frames however long its flag stays set. The dots are drawn once by
 * rejection, then turned a little every frame about their centres.
 */
#include "src/parts/planet_math.h"

#include <bit>
#include <cmath>
#include <cstdlib>

#include "engine/transform.h"
#include "files/frame.h"
#include "platform/trig.h"
#include "src/toolkit/angles.h"
#include "src/toolkit/overlays.h"
#include "src/toolkit/rand15.h"

const uint32_t kGreyFilmPalette[16] = {0x000000, 0x242424, 0x4A4A4A, 0x525252, 0x5A5A5A, 0x636363,
                                       0x6B6B6B, 0x737373, 0x7B7B7B, 0x848484, 0x8C8C8C, 0x949494,
                                       0x9C9C9C, 0xA5A5A5, 0xADADAD, 0xB5B5B5};

// Kept as bit patterns: the eye must land on exactly these floats.
const float kMoonEye[3] = {std::bit_cast<float>(0x433DE2E9u), std::bit_cast<float>(0x430C0000u),
                           std::bit_cast<float>(0xC39251ABu)};
// The same point as kRingCentre: after the jump the camera looks at the centre of the moon's ring.
const float kMoonTarget[3] = {0.0f, 480.0f, -480.0f};
const float kShellCentre[3] = {0.0f, 0.0f, 0.0f};
const float kRingCentre[3] = {0.0f, 480.0f, -480.0f};

namespace {

// Angle indices per frame (1024 to a turn).
constexpr int kShellTurnX = 1, kShellTurnY = 1;
// The ring turns backwards about z, against the shell's forward turns.
constexpr int kRingTurnZ = angleStepsBack(3), kRingTurnY = 1;

// Points are drawn in a cube of half-side 250 and kept only at a distance of 200 to 250 from the
// centre, making a hollow shell.
constexpr double kShellHalf = 250.0, kShellInner = 200.0;
// Kept between 107 and 177 from the centre and within 3 of z = 0: a thin flat ring in the xy
// plane.
constexpr double kRingHalf = 177.0, kRingInner = 107.0, kRingThickness = 3.0;

// A coordinate in [-half, half] from one rand15 value (0 to 32767).
double spread(int (*random)(), double half) { return (random() / 32767.0 * 2.0 - 1.0) * half; }

// No centre is added here; world positions only gain the centre once moveDots runs.
void place(worldSaturnRingDot& dot, float x, float y, float z) {
  dot.x = dot.rx = x;
  dot.y = dot.ry = y;
  dot.z = dot.rz = z;
}

// `first` and `second` index the table below (0 = x, 1 = y, 2 = z). Only the rest position turns,
// one dot at a time, and world is rebuilt from it, so the centre is never turned with the dot.
void turnDots(worldSaturnRingDot* dots, int first, int firstAngle, int second, int secondAngle,
              const float* centre) {
  using Rotation = void (*)(worldVertex*, int, int, int);
  const Rotation rotations[3] = {rotateVerticesX, rotateVerticesY, rotateVerticesZ};
  for (int i = 0; i < kPlanetDots; ++i) {
    worldSaturnRingDot& d = dots[i];
    rotations[first](&d, SELECT_REST, 1, firstAngle);
    rotations[second](&d, SELECT_REST, 1, secondAngle);
    d.x = d.rx + centre[0];
    d.y = d.ry + centre[1];
    d.z = d.rz + centre[2];
  }
}

}  // namespace

void decodeGreyFilmFrame(const uint8_t* frame, uint32_t* out, int pitch) {
  // 40 words of eight pixels make a frame row.
  for (int row = 0; row < kFrameHeight; ++row) {
    // The pitch is in bytes, so the row start is worked out on a byte pointer.
    uint32_t* dst = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + row * pitch);
    for (int w = 0; w < 40; ++w, dst += 8) {
      const uint8_t* p = frame + (row * 40 + w) * 4;
      // p[3] is widened first so that the shift by 24 stays in an unsigned type. Example: bytes 21
      // 00 00 00 give pixel 0 = entry 1 and pixel 1 = entry 2; bit 3 of each nibble is masked off.
      const uint32_t word = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
      for (int j = 0; j < 8; ++j) dst[j] = kGreyFilmPalette[word >> (4 * j) & 7];
    }
  }
}

PlanetPhase planetPhase(uint32_t flags) {
  // The end is checked first, so flag 18 wins even while flag 2 is set.
  if (hasFlag(flags, syncs::planetEnd)) return PlanetPhase::Done;
  return hasFlag(flags, syncs::planetPhase2) ? PlanetPhase::Blur : PlanetPhase::Film;
}

bool stepFilm(PlanetState& st) {
  // Starting from 2, the film moves every second frame: 2→1 no change, 1→0 next frame and back to
  // 2; frame 9 wraps to 0.
  if (--st.animDelay != 0) return false;
  st.animFrame = st.animFrame == kGreyFilmFrames - 1 ? 0 : st.animFrame + 1;
  st.animDelay = 2;
  return true;
}

bool takeFlash1(PlanetState& st, uint32_t flags) {
  if (!hasFlag(flags, syncs::planetFlash) || st.whiteFlash1 <= 0) return false;
  --st.whiteFlash1;
  return true;
}

bool greyStrobe(const PlanetState& st, uint32_t flags) {
  // Two frames on, two off: frames 2, 3, 6, 7 and so on.
  return hasFlag(flags, syncs::planetStrobe) && (st.frame & 2) != 0;
}

// Returns 0, 2, ..., 254 over 128 frames, used as the mix weight of the black surface, then -1 for
// good.
int stepFadeIn(PlanetState& st) {
  if (st.fadeIn >= 256) return -1;
  const int level = st.fadeIn;
  st.fadeIn += 2;
  return level;
}

bool takeFlash2(PlanetState& st, uint32_t flags) {
  constexpr syncs::Point kFlashes[3] = {syncs::planetMoon, syncs::planetEmblemC, syncs::planetLastFlash};
  bool flash = false;
  // Each set cue with frames left spends one, so cues can overlap on a frame; flag 15 gives 4
  // frames, 16 and 17 give 6.
  for (int k = 0; k < 3; ++k) {
    if (hasFlag(flags, kFlashes[k]) && st.flashes[k] > 0) {
      --st.flashes[k];
      flash = true;
    }
  }
  return flash;
}

void stepCamera(PlanetState& st, worldVertex* axisPoints, bool phase2, uint32_t flags) {
  rotateVerticesY(axisPoints, SELECT_WORLD, 4, st.eyeYStep);
  if (st.eyeZStep != 0) rotateVerticesZ(axisPoints, SELECT_WORLD, 4, st.eyeZStep);
  // The jump runs after this frame's orbit, so only the eye point is set and the new steps apply
  // from the next frame.
  if (phase2 && st.jumpArmed && hasFlag(flags, syncs::planetMoon)) {
    st.jumpArmed = false;
    for (int c = 0; c < 3; ++c) st.target[c] = kMoonTarget[c];
    st.eyeYStep = angleStepsBack(1);
    st.eyeZStep = angleStepsBack(2);
    worldVertex& eye = axisPoints[0];
    eye.x = kMoonEye[0];
    eye.y = kMoonEye[1];
    eye.z = kMoonEye[2];
  }
}

void seedShell(worldSaturnRingDot* dots, int (*random)()) {
  // Only kept tries count; a rejected try still spends three random values.
  for (int n = 0; n < kPlanetDots;) {
    const float x = static_cast<float>(spread(random, kShellHalf));
    const float y = static_cast<float>(spread(random, kShellHalf));
    const float z = static_cast<float>(spread(random, kShellHalf));
    const double d = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    if (d < kShellInner || d > kShellHalf) continue;
    place(dots[n++], x, y, z);
  }
}

void seedRing(worldSaturnRingDot* dots, int (*random)()) {
  for (int n = 0; n < kPlanetDots;) {
    const float x = static_cast<float>(spread(random, kRingHalf));
    const float y = static_cast<float>(spread(random, kRingHalf));
    const float z = static_cast<float>(spread(random, kRingHalf));
    const double d = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    if (d < kRingInner || d > kRingHalf || z < -kRingThickness || z > kRingThickness) continue;
    place(dots[n++], x, y, z);
  }
}

void moveDots(worldSaturnRingDot* shell, worldSaturnRingDot* ring) {
  turnDots(shell, 0, kShellTurnX, 1, kShellTurnY, kShellCentre);
  turnDots(ring, 2, kRingTurnZ, 1, kRingTurnY, kRingCentre);
}

// Example, ramp 1 at i = 2: red = green = trunc(12.5·2 + 30) = 55 and blue = trunc(25 + 50) = 75,
// giving 0x37374B.
void fillPlanetTrailRamps(uint32_t ramps[3][8]) {
  // Per ramp: red and green = trunc(a i + b), blue = trunc(c i + d).
  const double k[3][4] = {{2.5, 0.0, 8.75, 0.0}, {12.5, 30.0, 12.5, 50.0}, {12.5, 80.0, 12.5, 100.0}};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 8; ++i) {
      const uint32_t rg = static_cast<uint32_t>(k[r][0] * i + k[r][1]);
      const uint32_t b = static_cast<uint32_t>(k[r][2] * i + k[r][3]);
      ramps[r][i] = rg << 16 | rg << 8 | b;
    }
}

int planetRandom() { return rand15(); }

// r = 32767 gives 8 sin 1 ≈ 6.73, truncated with the base to base + 6.
int logoJitterX(int base, int r) { return static_cast<int>(8.0 * trig::sin(r / 32767.0) + base); }

namespace {

// A picture shown while its `on` point has passed and its `off` point has not.
struct Cue {
  int overlay;
  syncs::Point on, off;
  int x, y;  // word logos: x is the base of the jitter
};
// Two groups of word logos, each shown between its group's points: the first logo of a group
// comes with the group, the others on later cues, and each goes on a cue of its own.
struct LogoGroup {
  syncs::Point start, end;
  Cue logos[3];
};
using namespace syncs;
// Group 2 starts on the point that ends group 1, so the two groups never show together.
const LogoGroup kLogoGroups[2] = {
    {planetWordsD1, planetWordsD2,
     {{OVERLAY_WORD_D, planetWordsD1, planetWordsD1Off, 200, 10},
      {OVERLAY_WORD_A, planetWordsA1, planetWordsA1Off, 190, 30},
      {OVERLAY_WORD_C, planetWordsC1, planetWordsC1Off, 195, 50}}},
    {planetWordsD2, planetMoon,
     {{OVERLAY_WORD_D, planetWordsD2, planetWordsD2Off, 10, 120},
      {OVERLAY_WORD_A, planetWordsA2, planetWordsA2Off, 30, 130},
      {OVERLAY_WORD_B, planetWordsB2, planetWordsB2Off, 20, 150}}},
};
// Emblems blink: shown on frames with bit 3 set.
const Cue kEmblems[2] = {{OVERLAY_EMBLEM_B, planetMoon, planetEmblemC, 200, 80},
                         {OVERLAY_EMBLEM_C, planetEmblemC, planetLastFlash, 10, 10}};

bool showing(uint32_t flags, const syncs::Point& on, const syncs::Point& off) {
  return hasFlag(flags, on) && !hasFlag(flags, off);
}

}  // namespace

// `random` is called once per logo that shows, in table order; emblems only on frames 8..15,
// 24..31 and so on. At most three logos and two emblems, the room in `out`.
int planetStamps(uint32_t flags, uint32_t frame, int (*random)(), PlanetStamp* out) {
  int n = 0;
  for (const LogoGroup& g : kLogoGroups) {
    if (!showing(flags, g.start, g.end)) continue;
    for (const Cue& c : g.logos)
      if (showing(flags, c.on, c.off)) out[n++] = {c.overlay, logoJitterX(c.x, random()), c.y};
  }
  if (frame & 8)
    for (const Cue& c : kEmblems)
      if (showing(flags, c.on, c.off)) out[n++] = {c.overlay, c.x, c.y};
  return n;
}
