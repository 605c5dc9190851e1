/*
 * Blends the knot's front faces over its back faces, into a small inset and over the picture, each
 * per colour byte through two mulTable rows whose weights sum to 255. It also steps the per-frame
 * counters in TranslucentState for the fade, the readout blinks and the flash cues.
 */
#include "src/parts/translucent_math.h"

#include <algorithm>
#include <cstdlib>

#include "files/frame.h"
#include "src/toolkit/multable.h"
#include "src/toolkit/rand15.h"

namespace {

// Per colour byte a x X + b x Y through two rows of mulTable; the top byte stays 0.
inline uint32_t blend(const uint8_t* a, uint32_t x, const uint8_t* b, uint32_t y) {
  return (static_cast<uint32_t>(a[x & 0xFF]) + b[y & 0xFF]) |
         (static_cast<uint32_t>(a[x >> 8 & 0xFF]) + b[y >> 8 & 0xFF]) << 8 |
         (static_cast<uint32_t>(a[x >> 16 & 0xFF]) + b[y >> 16 & 0xFF]) << 16;
}

}  // namespace

void mixTranslucency(uint32_t* front, const uint32_t* back, int frontWeight) {
  const uint8_t* f = mulRow(frontWeight);
  const uint8_t* b = mulRow(255 - frontWeight);
  for (int i = 0; i < kFramePixels; ++i) {
    if (front[i] != 0) front[i] = blend(f, front[i], b, back[i]);
  }
}

void drawInset(uint32_t* image, const uint32_t* front, int weight) {
  const uint8_t* s = mulRow(weight);
  const uint8_t* d = mulRow(255 - weight);
  for (int y = 0; y < 100; ++y) {
    uint32_t* row = image + y * kFrameWidth + 170;
    // The inset samples every second front row and every fourth pixel: inset pixel (x, y) reads
    // front row 2y, column 4x, so (79, 99) reads row 198, column 316.
    const uint32_t* sample = front + 2 * y * kFrameWidth;
    for (int x = 0; x < 80; ++x) {
      const uint32_t p = sample[4 * x];
      if (p != 0) row[x] = blend(s, p, d, row[x]);
    }
  }
}

void composeFinal(uint32_t* out, int pitch, const uint32_t* front, const uint32_t* image, int level) {
  const uint8_t* f = mulRow(level);
  const uint8_t* b = mulRow(255 - level);
  for (int y = 0; y < kFrameHeight; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + y * pitch);
    const uint32_t* fr = front + y * kFrameWidth;
    const uint32_t* im = image + y * kFrameWidth;
    for (int x = 0; x < kFrameWidth; ++x) row[x] = fr[x] == 0 ? im[x] : blend(f, fr[x], b, im[x]);
  }
}

// Follows the knot's level until it reaches insetMax: level 200 gives weight 40.
int insetWeight(const TranslucentState& st) { return std::min(st.level, st.insetMax); }

void stepFadeIn(TranslucentState& st) {
  // Frames 0..299 hold 290 frames that are not multiples of 32, but from 5 the level reaches the
  // 200 cap after 195 steps.
  if (st.frame < 300 && st.frame % 32 != 0 && st.level < 200) ++st.level;
}

void stepFadeOut(TranslucentState& st, bool fadeFlag) {
  // Held at 0: an odd level would otherwise step to -1, outside the brightness table.
  if (fadeFlag && st.level > 0) st.level = std::max(st.level - 2, 0);
}

bool stepReadout(TranslucentState& st, int n, bool cue) {
  int& count = st.readout[n];
  // A finished blink stays at count 0, so it is never redrawn or re-placed.
  if (!cue || count == 0) return false;
  if (count == 23 || count == 8) {
    st.readoutX = static_cast<int>(rand15() / 32767.0 * 60);
    st.readoutY = static_cast<int>(rand15() / 32767.0 * 170);
  }
  // Counting 23 down to 1 draws at 20, 16, 12, 8 and 4; the place chosen at 8 is used for that
  // frame's draw.
  const bool draw = count % 4 == 0;
  --count;
  return draw;
}

TranslucentCues translucentCues(TranslucentState& st, const syncs::Seen& seen) {
  TranslucentCues cues;
  // Once the strobe point has passed, every odd frame shows the picture alone.
  cues.strobe = seen(syncs::translucentStrobe) && (st.frame & 1) != 0;
  // The environment flash first: it switches the mode on the frame it fills.
  if (st.flash[1] > 0 && seen(syncs::translucentFlashEnv)) {
    cues.environment = cues.flash = true;
    --st.flash[1];
  }
  if (st.flash[0] > 0 && seen(syncs::translucentFlash1)) {
    cues.flash = true;
    --st.flash[0];
  }
  if (st.flash[2] > 0 && seen(syncs::translucentFlash3)) {
    cues.flash = true;
    --st.flash[2];
  }
  return cues;
}
