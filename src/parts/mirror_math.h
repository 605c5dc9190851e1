// The mirror part's arithmetic, apart from its frame loop so that it can be checked alone: the
// twisting rotozoomer, the breathing and fading level, the picture/rotozoomer mix, the grey
// readout timers, the fly-in and fly-out, the flashes and the logo counters.
#pragma once

#include <cstdint>

#include "files/syncs.h"
#include "src/toolkit/angles.h"
#include "src/toolkit/flash.h"

// The part reads module 2's points syncs::mirrorLogos1 .. syncs::mirrorEnd.

constexpr int kMirrorFrameMs = 30;
constexpr uint32_t kMirrorFlashColour = 0xC8C8C8;

struct MirrorState {
  int angle = 0;  // rotozoomer base angle, 1024 steps per turn
  int twist = 0;  // per-row change of the column-step angle
  uint32_t frame = 0;
  int level = 253;  // the picture's weight in the mix, 0..255
  bool rising = true;
  bool objectHidden = true;
  bool orbiting = true;
  int approach = 250;  // frames of fly-in still to do
  int departure = 0;   // frames of fly-out done
  bool fading = false;
  int flashA = 2, flashB = 2, flashC = 2;
  int ringsTimer = 0, readoutTimer = 0;
  int ringsX = 0, ringsY = 0, readoutX = 0, readoutY = 0;
  int logo[6] = {130, 130, 130, 130, 130, 130};  // group 1: D, A, C; group 2: D, A, B
};

// trunc(256 sin) and trunc(256 cos) of i x 2 pi / 1024: 256 stands for one texel.
struct RotoTables {
  int16_t sine[ANGLE_STEPS];
  int16_t cosine[ANGLE_STEPS];
};
void fillRotoTables(RotoTables& t);

// Lowers twist by one on frames whose bit 6 is set (64..127, 192..255, ...).
void stepTwist(MirrorState& st);

// Advances the base angle by 2 and draws the twisting rotozoomer: 320x200 palette indices into
// `out` (rows `pitch` bytes apart) from a 256x256 8-bit texture (row-major). Reads angle, twist.
void rotozoom(MirrorState& st, const RotoTables& t, const uint8_t* texture, uint8_t* out, int pitch);
// The base angle's step alone, for a frame that is not drawn.
void stepRotozoom(MirrorState& st);

// Breathing between 200 and 241 every eighth frame, or the fade by 4 per frame. True when the
// fade lands exactly on 256: the part then ends. A fade that passes 256 is held at 255.
bool stepLevel(MirrorState& st);

// Per colour byte: mulTable[level][P] + mulTable[255 - level][R], the second term left out when
// the whole rotozoomer pixel R is 0. 64000 pixels, all three images contiguous.
void mixPictureRoto(uint32_t* out, const uint32_t* picture, const uint32_t* roto, int level);

// What the grey readouts show this frame (positions are in the state).
struct MirrorOverlays {
  bool rings = false, readout = false;
};
// The two countdowns; new places come from rand15. The readout's y is kept at 181 or less so
// its 19 rows stay inside the frame.
MirrorOverlays stepOverlays(MirrorState& st);

// Fly-in: approach - 1, and true while it is still above 0 (the object then moves by (8, -8, 0)).
bool stepApproach(MirrorState& st);
// Fly-out once `departFlag` is set: orbit stops, departure + 1; after 99 frames the fade starts.
// True when the object moves by (0, 32, 32) this frame.
bool stepDeparture(MirrorState& st, bool departFlag);

// A logo's place this frame: one r from rand15, s = sin(r / 32767) (0 to 0.85), and
// (trunc(ax s + bx), trunc(ay s + by)).
struct LogoPlace {
  int x, y;
};
LogoPlace logoPlace(double ax, int bx, double ay, int by);

// ---- the music's cues ----------------------------------------------------------------------------
// Whether the music has passed a point (the part passes its syncFlag).

// The object stays hidden until syncs::mirrorObject has passed, then shows for good.
void takeObjectCue(MirrorState& st, const syncs::Seen& seen);

// What the cues draw over a frame, after the object: a pale fill and up to six word logos.
constexpr int kMirrorMaxStamps = 6;
struct MirrorStamp {
  int overlay;  // an OverlayId
  int x, y;
};
struct MirrorCues {
  bool flash = false;  // fill the frame with kMirrorFlashColour
  int stamps = 0;
  MirrorStamp stamp[kMirrorMaxStamps];
};
// From the cue table (mirror_math.cpp): each flash point, once passed, fills two frames (its
// counter in the state); a logo group shows while its start has passed and its end (if it has
// one) has not, and then every one of its three logos takes a place from logoPlace, in table
// order, whether it shows or not; a logo shows while its cue has passed and its counter (130
// frames, used up by showing) lasts.
MirrorCues mirrorCues(MirrorState& st, const syncs::Seen& seen);
