// The screen clip window, vertex outcodes and the polygon clippers that cut a screen triangle
// against the window while interpolating its per-vertex attributes.
#pragma once

#include <cstdint>

// The clip window, shared by both clippers and every triangle setup. A 3D part sets it at its
// start, normally to (0, 0, 320, 200). A point exactly on an edge is inside.
extern float clipXMin, clipYMin, clipXMax, clipYMax;

enum : uint32_t {
  CLIP_ABOVE = 1,  // not (y >= yMin); also a NaN y
  CLIP_BELOW = 2,  // y > yMax
  CLIP_LEFT = 4,   // not (x >= xMin); also a NaN x
  CLIP_RIGHT = 8,  // x > xMax
};

// Written so that a NaN coordinate fails the ">=" tests and counts as above and left.
inline uint32_t clipOutcodeX(float x) {
  return (!(x >= clipXMin) ? CLIP_LEFT : 0u) | (x > clipXMax ? CLIP_RIGHT : 0u);
}
inline uint32_t clipOutcodeY(float y) {
  return (!(y >= clipYMin) ? CLIP_ABOVE : 0u) | (y > clipYMax ? CLIP_BELOW : 0u);
}
inline uint32_t clipOutcode(float x, float y) { return clipOutcodeY(y) | clipOutcodeX(x); }

// A clip vertex with two attributes (intensity with b = 0, or u and v) and with three (u, v and
// intensity). These are also the per-vertex records the triangle setups take.
struct clipVertex2 {
  float x, y;
  float a, b;
  uint32_t outcode;
};
struct clipVertex3 {
  float x, y;
  float a, b, c;
  uint32_t outcode;
};

// The caller's vertex storage: the three input vertices, then room for every intersection the
// four stages can create (at most two each).
constexpr int CLIP_STORAGE = 3 + 8;
// The clipped polygon: at most 7 vertices, plus the repeated first one each stage closes with.
constexpr int CLIP_MAX_POLYGON = 8;

// Clips the triangle vertices[0..2] (outcodes already set) against the window. Intersection
// vertices are written into vertices[3..]; `polygon` (room for CLIP_MAX_POLYGON pointers)
// receives the clipped polygon in order. Returns its vertex count; below 3 nothing is left.
int clipPolygon2(clipVertex2* vertices, clipVertex2** polygon);
int clipPolygon3(clipVertex3* vertices, clipVertex3** polygon);
