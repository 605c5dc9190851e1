// The engine's texture formats, their loaders, and the image helpers the parts use around the 3D
// drawing (palette expansion of an 8-bit image, the 50% blend of two frames).
//
// Strip texture (32-bit, 256x256): 65536 words 0x00RRGGBB; texel (x, y) at index
//   (x / 8) x 2048 + y x 8 + (x mod 8)
// i.e. 32 vertical strips 8 texels wide, each stored top to bottom. The 8-bit strip texture has
// the same order with one byte per texel. A part gives each texture a slot of STRIP_TEXTURE_SLOT
// bytes.
//
// Shaded texture (palettised, 256x256): two consecutive 65536-byte blocks, the first on a
// 65536-byte boundary: 256 rows of 256 palette indices (byte y x 256 + x), then the shade table
// of 256 x 64 words, entry t x 64 + s = palette colour t at shade level s (0 black, 31 and 32 the
// colour itself, 63 nearly white).
//
// Wide texture: any 32-bit row-major image, texel (x, y) at y x width + x.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/sdlptc_palette.h"
#include "display/sdlptc_surface.h"

constexpr int STRIP_TEXTURE_SIDE = 256;  // texels a side
constexpr int STRIP_TEXTURE_TEXELS = STRIP_TEXTURE_SIDE * STRIP_TEXTURE_SIDE;
// Bytes a part reserves per 32-bit texture (0x40000), and the boundary each slot starts on.
constexpr size_t STRIP_TEXTURE_SLOT = STRIP_TEXTURE_TEXELS * sizeof(uint32_t);
constexpr size_t SHADED_TEXTURE_BYTES = 2 * 65536;

// Strip index of texel (x, y), both 0..255.
constexpr uint32_t stripIndex(uint32_t x, uint32_t y) { return (x / 8) * 2048 + y * 8 + (x % 8); }

// A new system-memory surface loaded from an archive image (caller deletes it). An image that
// cannot be read prints "\n error reading file '%s'..." and ends the program with status 1.
_qelSurface* readImageFile(const char* path);

// Loads count images into consecutive slots of `slotSize` bytes from `destination`, each converted
// to 32-bit and stored in strip order; verbose prints "\nTexture no.%d '%s' loaded...ok!".
void loadStripTextures(int count, const char* const* paths, uint8_t* destination, size_t slotSize,
                       bool verbose);

// Loads an 8-bit palettised image as a shaded texture at `destination` (SHADED_TEXTURE_BYTES,
// 65536-aligned). Exits with status 1 and a message if the image is not 8-bit or has no palette.
void loadShadedTexture(const char* path, uint8_t* destination, bool verbose);

// Writes a 32-bit surface's pixels in strip order (65536 words). Texels the image does not have
// (an image smaller than 256x256) are written black; pixels beyond 256x256 are not used. False,
// writing nothing, when the surface is not 32-bit or cannot be locked.
bool toStripLayout(_qelSurface& surface, uint32_t* destination);

// Fills the 256 x 64 shade table from a palette's 256 entries.
void buildShadeTable(const uint32_t* palette, uint32_t* table);
void buildShadeTable(const _qelPalette& palette, uint32_t* table);

// destination pixel = palette entry of the source index, over a 320x200 image (both surfaces'
// rows by their own pitch; a smaller surface limits the area). Ends the program with status 1,
// silently, if a surface cannot be locked, is not 32-bit / 8-bit, or the palette has no entries.
void paletteToRgb(_qelSurface& destination, _qelSurface& source, const _qelPalette& palette);
// The same on plain contiguous buffers of 64000 pixels.
void paletteBufferToRgb(uint32_t* destination, const uint8_t* source, const _qelPalette& palette);

// Each colour byte of D becomes (D + S') / 2, truncated, where S' is the source pixel after the
// one at the same place (the first of the next row at a row's end); D's fourth byte stays. The
// very last destination pixel pairs with the source's last pixel, as nothing follows it. Both
// surfaces must be 32-bit and of equal size, else nothing happens.
void averageSurfaces(_qelSurface& destination, _qelSurface& source);
// The same over plain rows: width x height pixels, pitches in bytes.
void averageBuffers(uint32_t* destination, int destinationPitch, const uint32_t* source,
                    int sourcePitch, int width, int height);
