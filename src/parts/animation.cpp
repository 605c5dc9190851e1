/*
 * Plays one of three stored two-colour films full screen. Each kAnimations entry pairs a packed
 * archive member with its colour pair. playAnimation unpacks every frame of the film into one
 * buffer. Then, frame by frame, it locks display surface 1, has expandAnimationFrame turn the
 * 1-bit frame into 32-bit pixels, and presents it at a pace set by FramePace.
 */
#include "src/parts/animation.h"

#include <cstring>

#include "diag/hrmemio.h"
#include "display/sdlptc_imageloader.h"
#include "files/frame.h"
#include "files/members.h"
#include "files/packed.h"
#include "platform/clock.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/fatal.h"
#include "src/toolkit/frametail.h"
#include "src/toolkit/partlink.h"

namespace {

// The loop's top polls for quitting.
constexpr FrameTail kAnimationTail{FrameTail::kPresentOnly};

// Holds references to the archive entry and its colours, indexed by the caller's animation number.
struct Animation {
  const PackedMember& member;
  const members::FilmColours& colours;
};

const Animation kAnimations[3] = {
    {members::kFilmChips, members::kFilmChipsColours},
    {members::kFilmHand, members::kFilmHandColours},
    {members::kFilmArrows, members::kFilmArrowsColours},
};

const char* const kPartNames[3] = {"animation 0", "animation 1", "animation 2"};

}  // namespace

void expandAnimationFrame(const uint8_t* frame, uint32_t* out, int pitch, uint32_t background,
                          uint32_t foreground) {
  // 2000 words of 32 pixels; a frame row holds exactly 10 of them.
  constexpr int kWordsPerRow = kFrameWidth / 32;
  for (int row = 0; row < kFrameHeight; ++row) {
    // Rows start pitch bytes apart, which may be more than 320 pixels' worth, so each row pointer
    // is computed in bytes.
    uint32_t* dst = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + row * pitch);
    for (int w = 0; w < kWordsPerRow; ++w, dst += 32) {
      const uint8_t* p = frame + (row * kWordsPerRow + w) * 4;
      // The top byte is widened before its shift by 24 so the word is built in unsigned
      // arithmetic.
      uint32_t bits = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
      if (bits == 0) {
        for (int j = 0; j < 32; ++j) dst[j] = background;
      } else {
        // Bit j drives pixel j of the 32-pixel run, lowest bit leftmost: the word 5 lights pixels
        // 0 and 2.
        for (int j = 0; j < 32; ++j) dst[j] = (bits >> j & 1) ? foreground : background;
      }
    }
  }
}

void playAnimation(int index, int frameTimeMs) {
  const Animation& anim = kAnimations[index];
  partBegin(kPartNames[index]);
  const uint32_t size = kAnimFrames * kAnimFrameBytes;
  uint8_t* frames = new ("src\\anim", __LINE__, "animation frames") uint8_t[size];
  loadPacked(frames, size, anim.member.name, anim.member.packed);
  _qelSurface& target = displaySurface[1];
  for (int i = 0;; ++i) {
    if (pollQuit()) break;
    // The pace is constructed before drawing, so its wait covers the whole frame's work.
    const FramePace pace(frameTimeMs);
    auto* pixels = lockOrEnd<uint32_t>(target, "could not lock surface");
    expandAnimationFrame(frames + i * kAnimFrameBytes, pixels, target.pitch(), anim.colours.background,
                         anim.colours.foreground);
    target.unlock();
    showFrame(kAnimationTail, target);
    // The last frame leaves before waiting, so the call returns as soon as frame 30 is shown.
    if (i == kAnimFrames - 1) break;
    pace.wait();
  }
  delete[] frames;
  partEnd();
}
