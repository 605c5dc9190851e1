/*
 * Saves the engine's render target, pitch, clip window and images when constructed, then sets the
 * pitch and clip to the whole frame. The saved values go back once, through restore() or the
 * destructor.
 */
#include "src/toolkit/fullframe.h"

#include "engine/clip.h"
#include "engine/render.h"
#include "engine/rendertarget.h"

// The initialisers run before the body, so the old pitch and clip are saved before the body
// overwrites them.
FullFrameDrawing::FullFrameDrawing(int32_t pitch, float width, float height)
    : target_(renderTarget),
      pitch_(screenPitch),
      clip_{clipXMin, clipYMin, clipXMax, clipYMax},
      environment_(environmentImage),
      front_(frontImage),
      back_(backImage) {
  screenPitch = pitch;
  clipXMin = 0.0f, clipYMin = 0.0f, clipXMax = width, clipYMax = height;
}

void FullFrameDrawing::target(void* pixels) { renderTarget = static_cast<uint8_t*>(pixels); }
void FullFrameDrawing::environment(const uint32_t* image) { environmentImage = image; }
void FullFrameDrawing::frontBack(uint8_t* front, uint8_t* back) {
  frontImage = front;
  backImage = back;
}

void FullFrameDrawing::restore() {
  // active_ makes any later call do nothing, such as the destructor's call after an explicit
  // restore().
  if (!active_) return;
  active_ = false;
  renderTarget = target_;
  screenPitch = pitch_;
  clipXMin = clip_[0], clipYMin = clip_[1], clipXMax = clip_[2], clipYMax = clip_[3];
  environmentImage = environment_;
  frontImage = front_;
  backImage = back_;
}
