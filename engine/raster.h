// Triangle rasterizers: seven triangle setups (classify, clip, gradients, 16.16 conversion) and
// the seven polygon fillers they feed. All mapping is affine; the target is the render target of
// rendertarget.h and nothing is drawn outside the clip window of clip.h.
//
// Fixed point: 16.16 signed (value x 65536), converted from float by rounding to nearest.
// Pixel centres lie on integer coordinates: scanline y is covered when ceil(yTop) <= y <
// ceil(yBottom), pixel x when ceil(xLeft) <= x < ceil(xRight), so triangles that share an edge
// cover each pixel along it exactly once.
//
// Winding: a filler walks the left boundary forward through the vertex array and the right one
// backward, both from the top vertex. Polygons counter-clockwise on screen (y down) are drawn;
// clockwise ones give empty spans and draw nothing.
#pragma once

#include <cstdint>

#include "engine/clip.h"
#include "engine/rendertarget.h"

// ---- Triangle setups ---------------------------------------------------------------------------
// Each takes three vertices (x, y, then the attributes in a, b[, c]) and fills in their outcodes.
// Triangles entirely outside one window edge, of zero area, or with a coordinate that is not a
// finite number are dropped.

// x, y; a and b not read. 8-bit target.
void drawFlatTriangle(clipVertex2* tri, uint8_t colour);
// x, y, a = grey intensity (0..255, wraps modulo 256); b not read. 32-bit target.
void drawGouraudTriangle(clipVertex2* tri);
// x, y, a = u, b = v on a shaded texture (textures.h), each texel at its own palette colour.
void drawPaletteTriangle(clipVertex2* tri, const uint8_t* texture);
// x, y, a = u, b = v, c = shade level (0..63.99, wraps modulo 64) on a shaded texture.
void drawShadedTextureTriangle(clipVertex3* tri, const uint8_t* texture);
// x, y, a = u, b = v on a 32-bit row-major image `width` texels wide and `height` rows high (the
// program's wide images are 320x200 frames). Coordinates do not wrap; texels outside the image
// (u at exactly the width, v at exactly the height) read the nearest edge texel instead.
void drawWideTextureTriangle(clipVertex2* tri, const uint32_t* texture, int width,
                             int height = 200);
// x, y, a = u, b = v on a 32-bit 256x256 strip texture (textures.h); wraps at 256.
void drawTextureTriangle(clipVertex2* tri, const uint32_t* texture);
// The same on an 8-bit strip texture, drawing into an 8-bit target.
void drawTextureTriangle8(clipVertex2* tri, const uint8_t* texture);

// ---- Polygon fillers ---------------------------------------------------------------------------
// A filler vertex in 16.16: x, y, then N attributes (intensity; u, v; or u, v, intensity).
template <int N>
struct fillVertex {
  int32_t x, y;
  int32_t attr[N];
};
template <>
struct fillVertex<0> {
  int32_t x, y;
};

// Each filler takes n >= 3 vertices of a convex polygon whose corners lie inside the target,
// plus the constant per-pixel x gradients of its attributes (16.16). They do no clipping.
void fillFlat8(const fillVertex<0>* v, int n, uint8_t colour);
void fillGouraudGrey(const fillVertex<1>* v, int n, int32_t didx);
void fillPaletteTexture(const fillVertex<2>* v, int n, int32_t dudx, int32_t dvdx,
                        const uint8_t* texture);
void fillShadedTexture(const fillVertex<3>* v, int n, int32_t dudx, int32_t dvdx, int32_t didx,
                       const uint8_t* texture);
void fillStripTexture32(const fillVertex<2>* v, int n, int32_t dudx, int32_t dvdx,
                        const uint32_t* texture);
void fillStripTexture8(const fillVertex<2>* v, int n, int32_t dudx, int32_t dvdx,
                       const uint8_t* texture);
void fillWideTexture(const fillVertex<2>* v, int n, int32_t dudx, int32_t dvdx,
                     const uint32_t* texture, int width, int height = 200);
