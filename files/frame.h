// The frame every part draws: 320x200 pixels of 32-bit XRGB, rows packed (the display surfaces
// are made at this size, so their pitch is kFramePitch). The one place these numbers live.
#pragma once

#include <cstdint>

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 200;
constexpr int kFramePixels = kFrameWidth * kFrameHeight;              // 64000
constexpr int kFramePitch = kFrameWidth * static_cast<int>(sizeof(uint32_t));  // bytes per row
