// Engine texture loaders and the image helpers around the 3D drawing.
#include "engine/textures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "diag/fatal.h"
#include "diag/hrmemio.h"
#include "diag/printable.h"
#include "files/frame.h"

namespace {

// Source label passed, with the line number and a purpose, to each allocating new in this file.
constexpr const char* kSource = "src\\textures";
constexpr int kImageWidth = kFrameWidth, kImageHeight = kFrameHeight;

// Level s of one colour component. The 1/31 factor is a float constant and the arithmetic is
// float, so c x k1 for c = 31 rounds to exactly 1 and the ramp reaches every level of such a
// component.
inline uint32_t shadeComponent(uint32_t c, int s) {
  constexpr float k1 = 1.0f / 31.0f;
  constexpr float k2 = 1.0f / 32.0f;
  const float f = static_cast<float>(c);
  if (s < 31) return static_cast<uint32_t>(static_cast<float>(s) * (f * k1));
  if (s == 31) return c;
  // Above 31 the component climbs toward 255 by (255 - c)/32 per level. For c = 100 and s = 63,
  // 100 + 31 x 4.84375 = 250.16, which truncates to 250, so level 63 stays just short of white.
  return static_cast<uint32_t>(f + static_cast<float>(s - 32) * ((255.0f - f) * k2));
}

// Texels of a locked 32-bit or 8-bit image at strip or row-major places; rows past the image are
// zero, so an image smaller than 256x256 never makes us read past its pixels.
template <class Texel, class Place>
void copyTexels(const uint8_t* pixels, int pitch, int width, int height, Texel* out, Place place) {
  // All 256 x 256 places are always written, so a small image still fills the whole 65536-entry
  // texture. A 100x80 image gets zeros from x = 100 and from y = 80 on.
  for (int y = 0; y < 256; ++y) {
    const Texel* row = y < height ? reinterpret_cast<const Texel*>(pixels + static_cast<ptrdiff_t>(y) * pitch)
                                  : nullptr;
    for (int x = 0; x < 256; ++x) out[place(x, y)] = (row && x < width) ? row[x] : Texel{0};
  }
}

// A null path is shown as an empty name. endProgram does not return here, so callers free what
// they own before calling.
[[noreturn]] void readFailed(const char* path) {
  logError("\n error reading file '%s'...", printable(path ? path : "").c_str());
  endProgram();
}

// A palette conversion that cannot be done: what failed, on the error stream, then the end.
[[noreturn]] void paletteFailed(const char* why) {
  logError("\n can't convert palette colours: %s!", why);
  endProgram();
}

// Halving each byte before adding keeps every byte sum below 256, and the last term adds back the
// 1 lost when both low bits are set: bytes 0x01 and 0x03 give 0 + 1 + 1 = 2.
inline uint32_t average(uint32_t d, uint32_t s) {
  // Per byte (d + s) >> 1 without carries between bytes; D's fourth byte kept.
  const uint32_t mean = ((d & 0xFEFEFEu) >> 1) + ((s & 0xFEFEFEu) >> 1) + (d & s & 0x010101u);
  return (d & 0xFF000000u) | mean;
}

}  // namespace

_qelSurface* readImageFile(const char* path) {
  // The surface exists before loading so a failed load can delete it before the program ends. A
  // null path skips the load and reports an empty name.
  _qelSurface* surface = new (kSource, __LINE__, "readImageFile surface") _qelSurface();
  if (!path || !surface->load(path, MEM_SYSTEM)) {
    delete surface;
    readFailed(path);
  }
  return surface;
}

bool toStripLayout(_qelSurface& surface, uint32_t* destination) {
  // Both checks come before the lock, so a false result leaves the surface unlocked and
  // destination unwritten.
  if (surface.bits() != 32 || !destination) return false;
  const uint8_t* pixels = static_cast<const uint8_t*>(surface.lock());
  if (!pixels) return false;
  copyTexels<uint32_t>(pixels, surface.pitch(), surface.width(), surface.height(), destination,
                       [](int x, int y) { return stripIndex(x, y); });
  surface.unlock();
  return true;
}

void loadStripTextures(int count, const char* const* paths, uint8_t* destination, size_t slotSize,
                       bool verbose) {
  for (int k = 0; k < count; ++k) {
    _qelSurface* surface = readImageFile(paths[k]);
    // Slot k starts k x slotSize bytes in: with STRIP_TEXTURE_SLOT, k = 2 starts at 0x80000.
    uint32_t* slot = reinterpret_cast<uint32_t*>(destination + static_cast<size_t>(k) * slotSize);
    // A conversion that fails leaves nothing usable: treat it like an unreadable file.
    if (!surface->convert(FORMAT_XRGB8888) || !toStripLayout(*surface, slot)) {
      delete surface;
      readFailed(paths[k]);
    }
    delete surface;
    if (verbose) logMessage("\nTexture no.%d '%s' loaded...ok!", k + 1, paths[k]);
  }
}

void buildShadeTable(const uint32_t* palette, uint32_t* table) {
  // Colour 5 at level 10 lands at index 330. Only the low 24 bits of each palette word are used,
  // giving 16384 words of 0x00RRGGBB.
  for (int t = 0; t < 256; ++t) {
    const uint32_t colour = palette[t];
    const uint32_t r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
    for (int s = 0; s < 64; ++s) {
      table[t * 64 + s] = shadeComponent(r, s) << 16 | shadeComponent(g, s) << 8 | shadeComponent(b, s);
    }
  }
}

void buildShadeTable(const _qelPalette& palette, uint32_t* table) {
  // A palette with no entries leaves the table as it was.
  if (palette.Data) buildShadeTable(palette.Data, table);
}

void loadShadedTexture(const char* path, uint8_t* destination, bool verbose) {
  _qelSurface* surface = readImageFile(path);
  // Checks run as depth, palette, then lock, each failure freeing what exists so far.
  if (surface->bits() != 8) {
    logError("\nTexture '%s' in gouraud shading should have only 256 colors!", printable(path).c_str());
    delete surface;
    endProgram();
  }
  _qelPalette* palette = new (kSource, __LINE__, "loadShadedTexture palette") _qelPalette();
  if (!surface->getPalette(*palette)) {
    logError("\nCan't get palette from '%s'!", printable(path).c_str());
    delete palette;
    delete surface;
    endProgram();
  }
  const uint8_t* pixels = static_cast<const uint8_t*>(surface->lock());
  if (!pixels) {
    delete palette;
    delete surface;
    readFailed(path);
  }
  // Indices are copied row-major, not in strip order, filling the first 65536-byte block.
  copyTexels<uint8_t>(pixels, surface->pitch(), surface->width(), surface->height(), destination,
                      [](int x, int y) { return y * 256 + x; });
  surface->unlock();
  // The shade table fills the second block, 65536 bytes on, once the surface is unlocked.
  buildShadeTable(*palette, reinterpret_cast<uint32_t*>(destination + 65536));
  delete palette;
  delete surface;
  if (verbose) logMessage("\nTexture '%s' loaded and initialized...ok!", path);
}

void paletteToRgb(_qelSurface& destination, _qelSurface& source, const _qelPalette& palette) {
  // Every failure ends the program. The destination is locked first and unlocked again if the
  // source lock then fails.
  if (!palette.Data) paletteFailed("the picture has no palette");
  if (destination.bits() != 32 || source.bits() != 8)
    paletteFailed("it converts 8-bit pixels into a 32-bit surface only");
  uint8_t* out = static_cast<uint8_t*>(destination.lock());
  if (!out) paletteFailed("the 32-bit surface cannot be locked");
  const uint8_t* in = static_cast<const uint8_t*>(source.lock());
  if (!in) {
    destination.unlock();
    paletteFailed("the 8-bit surface cannot be locked");
  }
  // A 640x480 source into a 320x240 destination converts a 320x200 area; destination pixels
  // outside it are left alone.
  const int width = std::min({kImageWidth, destination.width(), source.width()});
  const int height = std::min({kImageHeight, destination.height(), source.height()});
  const uint32_t* entries = palette.Data;
  for (int y = 0; y < height; ++y) {
    uint32_t* o = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * destination.pitch());
    const uint8_t* i = in + static_cast<ptrdiff_t>(y) * source.pitch();
    for (int x = 0; x < width; ++x) o[x] = entries[i[x]];
  }
  source.unlock();
  destination.unlock();
}

void paletteBufferToRgb(uint32_t* destination, const uint8_t* source, const _qelPalette& palette) {
  if (!palette.Data) paletteFailed("the picture has no palette");
  const uint32_t* entries = palette.Data;
  // No pitch here: 64000 index bytes in, 64000 words out.
  for (int k = 0; k < kImageWidth * kImageHeight; ++k) destination[k] = entries[source[k]];
}

void averageBuffers(uint32_t* destination, int destinationPitch, const uint32_t* source,
                    int sourcePitch, int width, int height) {
  // Without this, a width of 0 would write d[-1].
  if (width <= 0 || height <= 0) return;
  for (int y = 0; y < height; ++y) {
    uint32_t* d = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(destination) +
                                              static_cast<ptrdiff_t>(y) * destinationPitch);
    const uint32_t* s = reinterpret_cast<const uint32_t*>(
        reinterpret_cast<const uint8_t*>(source) + static_cast<ptrdiff_t>(y) * sourcePitch);
    // Each step reads only source pixels after x, which no earlier write in the row has touched,
    // so destination may be the same buffer as source with the same pitch.
    for (int x = 0; x + 1 < width; ++x) d[x] = average(d[x], s[x + 1]);
    // The pixel after a row's last is the next row's first; after the image's last, nothing.
    const uint32_t* next = y + 1 < height
                               ? reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(s) + sourcePitch)
                               : &s[width - 1];
    // For width 320, d[319] pairs with the next row's s[0], and on the last row with its own
    // s[319].
    d[width - 1] = average(d[width - 1], *next);
  }
}

void averageSurfaces(_qelSurface& destination, _qelSurface& source) {
  // A size or depth mismatch returns before any lock, leaving both surfaces unchanged.
  if (destination.bits() != 32 || source.bits() != 32 || destination.width() != source.width() ||
      destination.height() != source.height()) {
    return;
  }
  uint32_t* d = static_cast<uint32_t*>(destination.lock());
  const uint32_t* s = static_cast<const uint32_t*>(source.lock());
  // If only one lock succeeds, nothing is blended and just that surface is unlocked.
  if (d && s) {
    averageBuffers(d, destination.pitch(), s, source.pitch(), destination.width(), destination.height());
  }
  if (s) source.unlock();
  if (d) destination.unlock();
}
