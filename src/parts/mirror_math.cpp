/*
 * Computes the mirror part's rotozoomer, picture mix and cue bookkeeping on MirrorState. rotozoom
 * walks a 256x256 8-bit texture in 8.8 steps whose direction turns row by row. stepLevel breathes
 * or fades the picture's share, and mixPictureRoto blends the two frames with it. stepOverlays and
 * mirrorCues draw their places from rand15, so the number of draws a frame takes shifts every
 * later placement.
 */
#include "src/parts/mirror_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "files/frame.h"
#include "platform/trig.h"
#include "src/toolkit/multable.h"
#include "src/toolkit/overlays.h"
#include "src/toolkit/rand15.h"

void fillRotoTables(RotoTables& t) {
  // Sine and cosine times 256, truncated, are the 8.8 steps that rotozoom adds per pixel.
  buildAngleTable(t.sine, [](double a) { return static_cast<int16_t>(256.0 * trig::sin(a)); });
  buildAngleTable(t.cosine, [](double a) { return static_cast<int16_t>(256.0 * trig::cos(a)); });
}

void stepTwist(MirrorState& st) {
  if (st.frame & 64) --st.twist;
}

// Frames that are not drawn call this alone, which keeps the angle in step.
void stepRotozoom(MirrorState& st) { st.angle = (st.angle + 2) & 1023; }

void rotozoom(MirrorState& st, const RotoTables& t, const uint8_t* texture, uint8_t* out, int pitch) {
  stepRotozoom(st);
  // 16-bit texel coordinates in 8.8: the high bytes pick row and column, wrapping at 256.
  uint16_t du = static_cast<uint16_t>(t.cosine[st.angle]), dv = static_cast<uint16_t>(t.sine[st.angle]);
  const int column = (st.angle + 256) & 1023;
  uint16_t eu = static_cast<uint16_t>(t.cosine[column]), ev = static_cast<uint16_t>(t.sine[column]);
  // If the steps stayed fixed, pixel (160, 100) would sample 0x8000 in both coordinates, the
  // middle of the texture.
  uint16_t uStart = static_cast<uint16_t>(0x8000 - 160 * du - 100 * eu);
  uint16_t vStart = static_cast<uint16_t>(0x8000 - 160 * dv - 100 * ev);
  int h = st.angle, k = st.angle;
  for (int y = 0; y < kFrameHeight; ++y, out += pitch) {
    uint16_t u = uStart, v = vStart;
    for (int x = 0; x < kFrameWidth; ++x) {
      out[x] = texture[(v & 0xFF00) | (u >> 8)];
      u = static_cast<uint16_t>(u + du);
      v = static_cast<uint16_t>(v + dv);
    }
    // Each row's pixel step turns two entries further than the step of the row above.
    h += 2;
    du = static_cast<uint16_t>(t.cosine[h & 1023]);
    dv = static_cast<uint16_t>(t.sine[h & 1023]);
    // The next row starts one column step on, with the step in force before the twist turns it.
    uStart = static_cast<uint16_t>(uStart + eu);
    vStart = static_cast<uint16_t>(vStart + ev);
    // At twist 0 the row starts lie on one straight line.
    if (st.twist != 0) {
      k += st.twist;
      eu = static_cast<uint16_t>(t.cosine[(k + 256) & 1023]);
      ev = static_cast<uint16_t>(t.sine[(k + 256) & 1023]);
    }
  }
}

bool stepLevel(MirrorState& st) {
  // While not fading, the level moves once every eighth frame, between 199 and 241.
  if (!st.fading && st.frame % 8 == 0) {
    if (st.rising) {
      if (++st.level > 240) st.rising = false;
    } else {
      if (--st.level < 200) st.rising = true;
    }
  }
  if (st.fading) {
    // The fade ends only on landing exactly on 256: from 200 it gets there after 14 steps, while
    // from 241 it goes to 253, then 257 is held back to 255 and every later step returns there.
    st.level += 4;
    if (st.level > 256) st.level = 255;
    if (st.level > 255) return true;
  }
  return false;
}

void mixPictureRoto(uint32_t* out, const uint32_t* picture, const uint32_t* roto, int level) {
  const uint8_t* keep = mulRow(level);
  const uint8_t* add = mulRow(255 - level);
  for (int i = 0; i < kFramePixels; ++i) {
    const uint32_t p = picture[i], r = roto[i];
    // Only the low three bytes of each input are used, so the output's top byte is 0.
    uint32_t c = static_cast<uint32_t>(keep[p & 0xFF]) | keep[p >> 8 & 0xFF] << 8 | keep[p >> 16 & 0xFF] << 16;
    // No channel overflows: level x P + (255 - level) x R stays below 256 x 256.
    if (r != 0) c += static_cast<uint32_t>(add[r & 0xFF]) | add[r >> 8 & 0xFF] << 8 | add[r >> 16 & 0xFF] << 16;
    out[i] = c;
  }
}

namespace {
// trunc(r / 32767 x range) for r from rand15.
int randomBelow(double range) { return static_cast<int>(rand15() / 32767.0 * range); }
}  // namespace

MirrorOverlays stepOverlays(MirrorState& st) {
  MirrorOverlays show;
  // Every 256th frame after frame 0 resets the rings, and the timer is decremented on that same
  // frame; the rings then show while it counts 23 to 16 and 7 to 1, and hide at 26 to 24 and 15 to
  // 8.
  if (st.frame % 256 == 0 && st.frame != 0) {
    st.ringsTimer = 27;
    st.ringsX = randomBelow(192);
    st.ringsY = randomBelow(60);
  }
  --st.ringsTimer;
  show.rings = st.ringsTimer > 0 && (st.ringsTimer & 8) == 0;
  if (st.frame % 64 == 0 && st.frame != 0) {
    st.readoutTimer = 13;
    st.readoutX = randomBelow(20);
    st.readoutY = std::min(randomBelow(185), 181);
  }
  --st.readoutTimer;
  // On multiples of 256, the 13-frame readout runs out before the 27-frame rings timer drops below
  // 0, so that readout is not shown.
  show.readout = st.readoutTimer > 0 && st.ringsTimer < 0 && (st.readoutTimer & 4) == 0;
  return show;
}

bool stepApproach(MirrorState& st) { return --st.approach > 0; }

bool stepDeparture(MirrorState& st, bool departFlag) {
  if (!departFlag) return false;
  st.orbiting = false;
  // The flag stops the camera's circling for good; once departure passes 99 the fade starts and
  // the knot is no longer moved.
  if (++st.departure > 99) {
    st.fading = true;
    return false;
  }
  return true;
}

LogoPlace logoPlace(double ax, int bx, double ay, int by) {
  // One sine serves both coordinates, so with ay at 0 the second group's logos keep their row.
  const double s = trig::sin(rand15() / 32767.0);
  return {static_cast<int>(ax * s + bx), static_cast<int>(ay * s + by)};
}

void takeObjectCue(MirrorState& st, const syncs::Seen& seen) {
  if (seen(syncs::mirrorObject)) st.objectHidden = false;
}

namespace {

using namespace syncs;

// The flashes: a point and its frame counter.
struct FlashCue {
  Point point;
  int MirrorState::*counter;
};
const FlashCue kFlashes[3] = {
    {mirrorFlashA, &MirrorState::flashA}, {mirrorFlashB, &MirrorState::flashB}, {mirrorFlashC, &MirrorState::flashC}};

// A word logo: its cue (none: it comes with its group), its counter in MirrorState::logo and its
// place (logoPlace's ax, bx, ay, by).
struct LogoCue {
  int overlay;
  bool ownCue;
  Point cue;
  int counter;
  double ax;
  int bx;
  double ay;
  int by;
};
struct LogoGroupCue {
  Point start;
  bool hasEnd;
  Point end;
  LogoCue logos[3];
};
const LogoGroupCue kLogoGroups[2] = {
    {mirrorLogos1, false, {},
     {{OVERLAY_WORD_D, false, {}, 0, 3, 200, 2, 10},
      {OVERLAY_WORD_A, true, mirrorLogos1A, 1, 3, 190, 2, 30},
      {OVERLAY_WORD_C, true, mirrorLogos1C, 2, 3, 195, 2, 50}}},
    {mirrorLogos2, true, mirrorFlashB,
     {{OVERLAY_WORD_D, false, {}, 3, 5, 10, 0, 120},
      {OVERLAY_WORD_A, true, mirrorLogos2A, 4, 5, 30, 0, 130},
      {OVERLAY_WORD_B, true, mirrorLogos2B, 5, 5, 20, 0, 150}}},
};

}  // namespace

MirrorCues mirrorCues(MirrorState& st, const syncs::Seen& seen) {
  MirrorCues cues;
  for (const FlashCue& f : kFlashes)
    if (takeFlash(st.*f.counter, seen(f.point))) cues.flash = true;
  for (const LogoGroupCue& g : kLogoGroups) {
    if (!seen(g.start) || (g.hasEnd && seen(g.end))) continue;
    LogoPlace places[3];
    // All three places are drawn before any counter is checked, so each active group takes three
    // rand15 draws every frame.
    for (int i = 0; i < 3; ++i) {
      const LogoCue& c = g.logos[i];
      places[i] = logoPlace(c.ax, c.bx, c.ay, c.by);
    }
    for (int i = 0; i < 3; ++i) {
      const LogoCue& c = g.logos[i];
      int& counter = st.logo[c.counter];
      // A logo without its own cue shows whenever its group is active; each stamp spends one from
      // its counter.
      if (counter <= 0 || (c.ownCue && !seen(c.cue))) continue;
      cues.stamp[cues.stamps++] = {c.overlay, places[i].x, places[i].y};
      --counter;
    }
  }
  return cues;
}
