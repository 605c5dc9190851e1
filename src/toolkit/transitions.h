// Blends between full-screen 320x200 32-bit images through mulTable, and the whole-surface fill.
#pragma once

#include <cstdint>

#include "display/sdlptc_surface.h"

// Blends from `start` to `target` into `destination` (shown every frame), weight c growing by
// `step` up to 255, one frame every frameTimeMs. The three must be different surfaces.
void crossFade(_qelSurface& destination, _qelSurface& target, _qelSurface& start, int frameTimeMs,
               int step);
// The same blend with a 33 ms pause after each frame instead of a frame time.
void fadeStep(_qelSurface& destination, _qelSurface& target, _qelSurface& start, int step);
// Fills the whole surface with 0xRRGGBB through clear().
bool fillSurface(_qelSurface& surface, uint32_t rgb);

// One frame of the blend: `count` pixels per row, `rows` rows, pitches in bytes.
// Per channel (T * c >> 8) + (S * (255 - c) >> 8) through mulTable; top bytes are added.
void mixPixels(uint32_t* destination, int destPitch, const uint32_t* target, int targetPitch,
               const uint32_t* start, int startPitch, int count, int rows, int c);
