// The tunnel layers' tables and per-frame arithmetic, apart from the frame loop so that each
// piece can be checked on its own.
//
// Tunnel table: 512 columns x 400 rows of 32-bit entries, row-major, for the field positions
// x = -256..255, y = -200..199 around the vanishing point. Entry bits 0-7 texture u (angle,
// four repeats around the tunnel), bits 8-15 texture v (depth), bits 18-23 shade level 0..63;
// the low 16 bits are the texel index v x 256 + u.
// Shade table: 256 texel values x 64 levels of 0x00RRGGBB, entry m x 64 + n; level 0 black,
// level 63 the palette colour times the layer's brightness factor, clamped to 255.
// Frames are 320x200 words with rows contiguous (pitch 1280 bytes).
#pragma once

#include <cstdint>

#include "files/frame.h"
#include "src/toolkit/angles.h"

constexpr int kTunnelCols = 512;
constexpr int kTunnelRows = 400;
constexpr int kTunnelEntries = kTunnelCols * kTunnelRows;
constexpr int kTunnelShadeLevels = 64;
constexpr int kTunnelShadeEntries = 256 * kTunnelShadeLevels;
constexpr int kTunnelTexels = 256 * 256;
constexpr int kTunnelFramePixels = kFramePixels;
constexpr int kTunnelWindowMaxX = kTunnelCols - kFrameWidth;  // 192
constexpr int kTunnelWindowMaxY = kTunnelRows - kFrameHeight;  // 200
constexpr int32_t kTunnelFirstTick = 1155;
constexpr int32_t kTunnelWanderTick = 666;  // the window moves once a layer's tick is above this

// The entry for field position (x, y), x in -256..255, y in -200..199.
uint32_t tunnelEntry(int x, int y);
void buildTunnelTable(uint32_t* table);  // kTunnelEntries entries
inline int tunnelShade(uint32_t entry) { return static_cast<int>(entry >> 18 & 63); }

// From 256 palette colours 0x00RRGGBB and the layer's brightness factor.
void buildTunnelShadeTable(const uint32_t* palette, float factor, uint32_t* table);

struct TunnelTrig {
  float sine[ANGLE_STEPS];
  float cosine[ANGLE_STEPS];
};
void fillTunnelTrig(TunnelTrig& trig);

struct qelTunnel {
  float u = 0.0f, v = 0.0f;    // scroll around and along the axis, in texels
  float du = 0.0f, dv = 0.0f;  // per frame
  int32_t tick = kTunnelFirstTick;
  int32_t windowX = 96, windowY = 100;  // top left of the 320x200 window into the table
  uint32_t* table = nullptr;            // owned by the part
  const uint8_t* texture = nullptr;     // 256x256 palette indices
  const uint32_t* shade = nullptr;      // kTunnelShadeEntries
};

// One frame of a layer: tick, scroll, and (past the wander tick) the window on its circle.
void stepTunnel(qelTunnel& layer, const TunnelTrig& trig);
// The 16-bit offset the scroll adds to every texel index.
uint16_t tunnelScroll(const qelTunnel& layer);
// Maps the layer into 64000 contiguous words. Each pixel takes its shade level from its own
// entry and its texel from the previous pixel's entry (texel index 0 for the very first).
void mapTunnel(uint32_t* destination, const qelTunnel& layer);
// q = p x wp/256 + q x (255 - wp)/256 per channel through mulTable, top byte 0; 64000 words.
void mixTunnel(const uint32_t* p, int weightP, uint32_t* q);
