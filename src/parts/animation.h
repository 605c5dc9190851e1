// Full-screen two-colour animations: 30 frames of 1-bit pixels played into display surface 1.
#pragma once

#include <cstdint>

#include "files/members.h"

constexpr int kAnimFrames = members::kOneBitFilmFrames;
constexpr int kAnimFrameBytes = members::kOneBitFrameBytes;

// Expands one 8000-byte frame (2000 little-endian words, bit j of word w = pixel 32w + j) into
// 64000 pixels of a 320-wide frame with the given pitch in bytes.
void expandAnimationFrame(const uint8_t* frame, uint32_t* out, int pitch, uint32_t background,
                          uint32_t foreground);

// Plays animation `index` (0..2) at one frame per frameTimeMs; returns after the 30th frame or
// when quitting.
void playAnimation(int index, int frameTimeMs);
