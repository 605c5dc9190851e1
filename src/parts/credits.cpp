// The last part: eight swaying light bars over a picture, the greetings and then the credits
// scrolling right to left through a translucent band, the band and the bars fading out and the
// picture fading to black. Runs on its own state machine; it raises syncs::creditsGreetings
// and syncs::creditsNames (flags 61 and 62 of module 2) itself, so its two waits on the music pass
// at once.
#include "src/parts/credits.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "diag/hrmemio.h"
#include "display/sdlptc_imageloader.h"
#include "files/frame.h"
#include "files/members.h"
#include "files/packed.h"
#include "platform/clock.h"
#include "src/parts/credits_math.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/fatal.h"
#include "src/toolkit/frametail.h"
#include "src/toolkit/images.h"
#include "src/toolkit/partlink.h"
#include "src/toolkit/transitions.h"

namespace {

// The loop's own test polls for quitting.
constexpr FrameTail kCreditsTail{FrameTail::kPresentOnly};

// A frame goes on from the state machine alone besides the show's shared state (the pages hold
// the picture and the band): it is kept every kKeepEveryFrames frames so that a seek back into
// the part begins near its target (partKeep).
constexpr uint32_t kKeepEveryFrames = 600;  // 19.8 s of 33 ms frames

constexpr int kFrameMs = 33;
constexpr int kGreetingsMaxHeight = kFrameHeight - kCreditsBandTop;

struct BandImage {
  _qelSurface surface;
  const uint32_t* pixels = nullptr;
  int pitch = 0;
};

// Loads, converts and locks a scrolling image of the size the band draws.
void loadBandImage(BandImage& image, const char* path, const ImageNeed& need) {
  image.surface.setConsole(&theConsole);
  loadCheckedImage(image.surface, path, need,
                   {ImageRefusal::Form::ConsoleThenLog, "\n coudn't read file '%s'!"});
  if (!image.surface.convert(FORMAT_XRGB8888)) failConsole("\n coudn't convert image!");
  image.pixels = lockOrEnd<const uint32_t>(image.surface, "can't lock surface!");
  image.pitch = image.surface.pitch();
}

}  // namespace

void creditsPart() {
  partBegin("credits");
  raiseSyncFlag(syncs::creditsGreetings);
  raiseSyncFlag(syncs::creditsNames);

  CreditsTables tables;
  fillCreditsTables(tables);
  CreditsState st;
  makeCreditsBars(st.bars);

  _qelSurface& frame = displaySurface[0];
  _qelSurface& bandSurface = displaySurface[1];
  _qelSurface& backgroundSurface = displaySurface[2];
  auto* background = lockOrEnd<uint32_t>(backgroundSurface, "could not lock surface");
  loadPacked(background, members::kPictureCredits.unpacked, members::kPictureCredits.name,
             members::kPictureCredits.packed);
  // A seek back into the part: a kept frame's state, the fade in behind it.
  int moment = 0;
  std::vector<uint8_t> kept;
  const bool resumed = partResume(moment, kept);
  if (resumed) {
    if (kept.size() != sizeof st) failConsole("could not resume the credits");
    memcpy(&st, kept.data(), sizeof st);
  }
  if (!resumed && !pollQuit()) crossFade(frame, backgroundSurface, bandSurface, 28, 12);

  BandImage greetings, credits;
  // The greetings scroll their whole width, at least a frame's, in a band up to the frame's foot;
  // the credits image is drawn at its one size.
  loadBandImage(greetings, "tex\\greetz.tga", ImageNeed{kFrameWidth, 0x7FFFFFFF, 1, kGreetingsMaxHeight, false});
  loadBandImage(credits, "tex\\credits2.tga", exactImage(kCreditsWidth, kCreditsHeight, false));
  const int greetingsWidth = greetings.surface.width();
  const int greetingsHeight = greetings.surface.height();

  while (!pollQuit()) {
    if (st.frameCount > 0 && st.frameCount % kKeepEveryFrames == 0)
      partKeep(static_cast<int>(st.frameCount), &st, sizeof st);
    const FramePace pace(kFrameMs);
    auto* out = lockOrEnd<uint32_t>(frame, "could not lock surface");
    memcpy(out, background, kFramePixels * sizeof(uint32_t));
    ++st.t;
    for (CreditsBar& bar : st.bars) {
      const BarSpan span = barSpan(bar, st.t, tables);
      stepBarBrightness(bar);
      drawBar(out, span, bar.brightness);
    }
    int weight = 0;
    const CreditsDraw draw = stepCreditsState(st, greetingsWidth, syncFlag(syncs::creditsGreetings),
                                              syncFlag(syncs::creditsNames), weight);
    if (draw == CreditsDraw::Leave) {
      frame.unlock();
      break;
    }
    if (draw == CreditsDraw::MixBackground) {
      mixPixels(out, kFramePitch, out, kFramePitch, background, kFramePitch, kFrameWidth, kFrameHeight, weight);
    } else if (draw != CreditsDraw::Nothing) {
      auto* band = lockOrEnd<uint32_t>(bandSurface, "could not lock surface");
      if (draw == CreditsDraw::Greetings)
        drawBand(band, greetings.pixels[0], greetings.pixels, greetings.pitch, greetingsHeight,
                 scrollWindow(st.n, greetingsWidth));
      else if (draw == CreditsDraw::Credits)
        drawBand(band, credits.pixels[0], credits.pixels, credits.pitch, kCreditsHeight,
                 scrollWindow(st.g, kCreditsWidth));
      else
        drawBand(band, credits.pixels[0], nullptr, 0, 0, ScrollWindow{});
      mixPixels(out, kFramePitch, out, kFramePitch, band, kFramePitch, kFrameWidth, kFrameHeight, weight);
      bandSurface.unlock();
    }
    frame.unlock();
    endFrame(kCreditsTail, frame, pace);
    ++st.frameCount;
  }

  fillSurface(bandSurface, 0x000000);
  if (!pollQuit()) crossFade(frame, bandSurface, backgroundSurface, 40, 2);
  backgroundSurface.unlock();
  greetings.surface.unlock();
  credits.surface.unlock();
  greetings.surface.free();
  credits.surface.free();
  partEnd();
}
