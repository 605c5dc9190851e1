// Drawing whole frames through the engine. The engine keeps its destination as module state
// (engine/rendertarget.h, engine/clip.h, engine/render.h); a part that draws through it holds one
// FullFrameDrawing for as long as it draws. It sets the row pitch and the clip window to the whole
// frame, the part points the target (and the environment or front/back images) through it each
// frame, and on leaving it puts every one of them back as it found them, so the engine never
// keeps an address of a buffer the part has freed or a surface it has unlocked. End it (leave
// its scope, or call restore()) before freeing or unlocking what it points at.
#pragma once

#include <cstdint>

#include "files/frame.h"

class FullFrameDrawing {
 public:
  // `pitch`: bytes per destination row; the clip window becomes (0, 0, width, height).
  explicit FullFrameDrawing(int32_t pitch, float width = kFrameWidth, float height = kFrameHeight);
  ~FullFrameDrawing() { restore(); }
  FullFrameDrawing(const FullFrameDrawing&) = delete;
  FullFrameDrawing& operator=(const FullFrameDrawing&) = delete;

  void target(void* pixels);                          // renderTarget
  void environment(const uint32_t* image);            // environmentImage (shading mode 5)
  void frontBack(uint8_t* front, uint8_t* back);      // variant B's two destinations
  // Puts back what the constructor found; harmless twice.
  void restore();

 private:
  bool active_ = true;
  uint8_t* target_;
  int32_t pitch_;
  float clip_[4];
  const uint32_t* environment_;
  uint8_t* front_;
  uint8_t* back_;
};
