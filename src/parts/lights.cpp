// Five inverse-distance point lights summed per pixel into a grey image that lights a
// full-screen texture. Module 1's syncs::lightsKick (flag 0) kicks two lights and flashes the
// screen, syncs::lightsBurnOut (1) burns the picture out, syncs::lightsEnd (2) ends the part.
#include "src/parts/lights.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "diag/hrmemio.h"
#include "display/sdlptc_console.h"
#include "display/sdlptc_imageloader.h"
#include "engine/textures.h"
#include "files/frame.h"
#include "files/members.h"
#include "files/packed.h"
#include "platform/clock.h"
#include "src/parts/lights_math.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/fatal.h"
#include "src/toolkit/frametail.h"
#include "src/toolkit/partbytes.h"
#include "src/toolkit/partlink.h"
#include "src/toolkit/transitions.h"

namespace {

constexpr FrameTail kLightsTail{FrameTail::kPresentThenPoll};

constexpr int kFrameMs = 33;
constexpr uint32_t kGreyFlash = 0xC8C8C8;

// What a frame goes on from besides the show's shared state (the pages hold the picture and
// the frame): the part's counters and the grey light image. Kept every kKeepEveryFrames frames
// so that a seek back into the part begins near its target (partKeep).
constexpr uint32_t kKeepEveryFrames = 600;  // 19.8 s of 33 ms frames

void passLights(PartBytes& b, LightsState& st, uint8_t* lightPixels, int lightPitch) {
  b.pass(&st);
  b.passRows(lightPixels, lightPitch, kFrameWidth, kFrameHeight);
}

}  // namespace

void lightsPart() {
  partBegin("lights");
  LightsState st;
  int32_t* distance = new ("src\\lights32", __LINE__, "distance table") int32_t[kDistRows * kDistCols];
  fillDistanceTable(distance);
  LightTables tables;
  fillLightTables(tables);

  _qelSurface light;
  if (!light.createOn(&theConsole, kFrameWidth, kFrameHeight, _qelFormat(FORMAT_INDEX8), MEM_SYSTEM, 0))
    failConsole("\n couldn't initialize 320x200 32bpp vesa 2.0 mode!");
  _qelSurface& texture = displaySurface[1];
  _qelSurface& frame = displaySurface[2];
  void* texPixels = texture.lock();
  loadPacked(texPixels, members::kPictureLights.unpacked, members::kPictureLights.name,
             members::kPictureLights.packed);
  texture.unlock();
  _qelPalette grey;
  grey.setGreyRamp();
  light.setPalette(grey);

  uint8_t* lightPixels = static_cast<uint8_t*>(light.lock());
  const uint32_t* texWords = static_cast<const uint32_t*>(texture.lock());
  const int lightPitch = light.pitch();
  // A seek back into the part puts a kept frame back and goes on from there.
  int moment = 0;
  resumePartBytes(moment, "could not resume the lights",
                  [&](PartBytes& b) { passLights(b, st, lightPixels, lightPitch); });

  while (!pollQuit()) {
    if (st.frameCount > 0 && st.frameCount % kKeepEveryFrames == 0) {
      keepPartBytes(static_cast<int>(st.frameCount),
                    [&](PartBytes& b) { passLights(b, st, lightPixels, lightPitch); });
    }
    const FramePace pace(kFrameMs);
    // A frame no one will see or read (a seek past the picture between the modules) only steps
    // the state; every frame is drawn whole from it.
    const bool drawn = !frameUnused();
    if (drawn) renderLightImage(st, distance, lightPixels, lightPitch);
    stepBrightness(st);
    if (drawn) {
      paletteToRgb(frame, light, grey);
      uint32_t* out = static_cast<uint32_t*>(frame.lock());
      mixPixels(out, frame.pitch(), out, frame.pitch(), texWords, texture.pitch(), kFrameWidth, kFrameHeight,
                st.brightness);
      frame.unlock();
    }
    stepOffsets(st, tables);
    bool kick = syncFlag(syncs::lightsKick);
    stepIntensities(st, tables, kick);
    if (kick && st.flashes != 0) {
      --st.flashes;
      if (drawn) fillSurface(frame, kGreyFlash);
    }
    st.a += 13;
    st.b += 17;
    if (stepScale(st) && syncFlag(syncs::lightsEnd)) break;  // the ending leaves before presenting
    if (syncFlag(syncs::lightsBurnOut)) st.ending = true;
    if (!endFrame(kLightsTail, frame, pace)) break;
    ++st.frameCount;
  }

  fillSurface(frame, kGreyFlash);
  CMirelleSurface::present(frame);
  partFrame();
  light.unlock();
  texture.unlock();
  delete[] distance;
  light.free();
  partEnd();
}
