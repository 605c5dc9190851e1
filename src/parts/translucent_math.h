// The translucent part's arithmetic, apart from its frame loop so that it can be checked alone:
// the front/back mix that makes the knot translucent, the inset, the final blend over the
// picture, the fade of its weight and the readout blinks.
#pragma once

#include <cstdint>

#include "files/syncs.h"

// The part reads module 2's points syncs::translucentFlash1 .. syncs::translucentEnd and the
// readout blinks syncs::translucentReadouts.
constexpr int kTranslucentReadouts = syncs::kTranslucentReadoutCount;
constexpr int kTranslucentFrameMs = 38;
constexpr uint32_t kTranslucentFlashColour = 0xC8C8C8;

struct TranslucentState {
  int frontWeight = 106;  // share of the front faces where they cover back faces
  int insetMax = 40;      // the inset's weight never exceeds this
  int level = 5;          // share of the knot over the picture, 0..255
  int flash[3] = {1, 1, 1};
  int readout[kTranslucentReadouts] = {23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23};
  int readoutX = 0, readoutY = 0;  // shared by all blinks
  uint32_t frame = 0;
};

// Where the front image F is not 0: F = mulTable[w][F] + mulTable[255 - w][B] per colour byte,
// B the back image. 64000 contiguous pixels each.
void mixTranslucency(uint32_t* front, const uint32_t* back, int frontWeight);
// The inset: the front image at a quarter of its width and half its height, blended with
// weight w into columns 170..249, rows 0..99 of `image` where its sample is not 0.
void drawInset(uint32_t* image, const uint32_t* front, int weight);
// out = image where F is 0, else mulTable[level][F] + mulTable[255 - level][image]; `pitch` is
// out's row length in bytes.
void composeFinal(uint32_t* out, int pitch, const uint32_t* front, const uint32_t* image, int level);

int insetWeight(const TranslucentState& st);
// Fade-in: +1 during the first 300 frames, except on multiples of 32, up to 200.
void stepFadeIn(TranslucentState& st);
// Fade-out once its flag is set: -2 per frame down to 0.
void stepFadeOut(TranslucentState& st, bool fadeFlag);
// Readout blink n once its flag is set: a new shared place (rand15) at counts 23 and 8, drawn at
// counts that are multiples of 4, 23 frames in all. True when it is drawn this frame.
bool stepReadout(TranslucentState& st, int n, bool cue);

// The music's cues for one frame, from the points seen passed (the part passes its syncFlag).
struct TranslucentCues {
  bool strobe = false;       // show the picture alone this frame (odd frames once the strobe passed)
  bool environment = false;  // the object turns to environment mapping (shading mode 6), for good
  bool flash = false;        // fill the frame with kTranslucentFlashColour
};
// The strobe from syncs::translucentStrobe and the frame counter; the three flash points
// (translucentFlash1, translucentFlashEnv, translucentFlash3) each fill one frame once passed
// (their counters, flash[0..2], in the state); the environment flash also switches the mode.
TranslucentCues translucentCues(TranslucentState& st, const syncs::Seen& seen);
