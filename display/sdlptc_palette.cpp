/*
 * Turns format identifiers into bits and channel masks from a fixed table, builds custom formats
 * from masks or from a platform pixel format, and compares formats by bits and masks, checking the
 * id only on request. Palettes hold 256 heap entries as 0x00RRGGBB with a lock count that only
 * counts. Every method that reads or writes the entries first checks that the table exists. The
 * grey and 3-3-2 ramp functions fill palettes here and also give new 8-bit surfaces their colours.
 * toPlatform turns the entries into the SDL colour records that a surface palette takes.
 */
#include "display/sdlptc_palette.h"

#include <SDL/SDL.h>

#include <cstring>

#include "diag/hrmemio.h"

namespace {

const char* const kSource = "sdlptc_palette";

// One row per identifier, with bits per pixel and channel masks; an alpha mask of 0 means no alpha
// channel, and the 8-bit rows carry no masks because their pixels are palette indices.
struct FormatRow {
  int16_t bits;
  uint32_t r, g, b, a;
};

// Indexed by id - FORMAT_XRGB8888.
constexpr FormatRow kFormats[] = {
    {32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0},            // XRGB8888
    {32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u},  // ARGB8888
    {32, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0},            // XBGR8888
    {32, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u},  // ABGR8888
    {32, 0x0000FF00u, 0x00FF0000u, 0xFF000000u, 0},            // BGRX8888
    {32, 0x0000FF00u, 0x00FF0000u, 0xFF000000u, 0x000000FFu},  // BGRA8888
    {32, 0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0},            // RGBX8888
    {32, 0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu},  // RGBA8888
    {24, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0},            // RGB888
    {24, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0},            // BGR888
    {16, 0xF800u, 0x07E0u, 0x001Fu, 0},                        // RGB565
    {16, 0x001Fu, 0x07E0u, 0xF800u, 0},                        // BGR565
    {16, 0x7C00u, 0x03E0u, 0x001Fu, 0},                        // XRGB1555
    {16, 0x7C00u, 0x03E0u, 0x001Fu, 0x8000u},                  // ARGB1555
    {16, 0x001Fu, 0x03E0u, 0x7C00u, 0},                        // XBGR1555
    {16, 0x001Fu, 0x03E0u, 0x7C00u, 0x8000u},                  // ABGR1555
    {8, 0, 0, 0, 0},                                           // INDEX8
    {8, 0, 0, 0, 0},                                           // GREY8
    {8, 0, 0, 0, 0},                                           // RGB332
};

}  // namespace

// Any id out of range, FORMAT_CUSTOM (1019) included, falls back to XRGB8888 before the index is
// formed, so id - 1000 always lands in 0..18.
_qelFormat::_qelFormat(int formatId) {
  if (formatId < FORMAT_XRGB8888 || formatId > FORMAT_RGB332) formatId = FORMAT_XRGB8888;
  const FormatRow& row = kFormats[formatId - FORMAT_XRGB8888];
  id = static_cast<uint16_t>(formatId);
  bits = row.bits;
  r = row.r;
  g = row.g;
  b = row.b;
  a = row.a;
}

_qelFormat::_qelFormat(int bitsPerPixel, uint32_t rMask, uint32_t gMask, uint32_t bMask,
                       uint32_t aMask)
    : id(FORMAT_CUSTOM),
      bits(static_cast<int16_t>(bitsPerPixel)),
      r(rMask),
      g(gMask),
      b(bMask),
      a(aMask) {}

// A null format yields a custom format of 0 bits and zero masks, which equals() only another such
// empty format.
_qelFormat _qelFormat::fromSurfaceFormat(const SDL_PixelFormat* format) {
  if (!format) return _qelFormat(0, 0, 0, 0, 0);
  return _qelFormat(format->BitsPerPixel, format->Rmask, format->Gmask, format->Bmask,
                    format->Amask);
}

_qelFormat _qelFormat::fromSurface(const SDL_Surface* surface) {
  return fromSurfaceFormat(surface ? surface->format : nullptr);
}

bool _qelFormat::equals(const _qelFormat& o) const {
  return bits == o.bits && r == o.r && g == o.g && b == o.b && a == o.a;
}

// A table format and a custom one with the same masks are equal but not identical.
bool _qelFormat::identical(const _qelFormat& o) const { return id == o.id && equals(o); }

// The same byte goes into all three channels: index 128 gives 0x808080.
uint32_t greyRampEntry(int i) { return static_cast<uint32_t>(i & 0xFF) * 0x010101u; }

// Index bits rrrgggbb are stretched to 0..255: 182 (0b10110110) gives red 5*255/7 = 182, green 182
// and blue 2*255/3 = 170, so 0xB6B6AA; 255 gives white.
uint32_t rgb332RampEntry(int i) {
  uint32_t red = ((i >> 5) & 7) * 255 / 7;
  uint32_t green = ((i >> 2) & 7) * 255 / 7;
  uint32_t blue = (i & 3) * 255 / 3;
  return red << 16 | green << 8 | blue;
}

// calloc zeroes the entries, so a new palette is all black; if allocation fails, Data stays null
// and the methods below return false or do nothing.
_qelPalette::_qelPalette() {
  Data = static_cast<uint32_t*>(
      checkedCalloc(256, sizeof(uint32_t), kSource, __LINE__, "_qelPalette::Data"));
}

// It delegates first, so a null table or a failed allocation leaves the black palette.
_qelPalette::_qelPalette(const uint32_t* table) : _qelPalette() {
  if (Data && table) memcpy(Data, table, 256 * sizeof(uint32_t));
}

_qelPalette::~_qelPalette() {
  checkedFree(Data, kSource, __LINE__);
  Data = nullptr;
}

uint32_t* _qelPalette::lock() {
  if (!Data) return nullptr;
  ++m_locks;
  return Data;
}

// The count never drops below zero, so an unlock without a lock does nothing.
void _qelPalette::unlock() {
  if (m_locks > 0) --m_locks;
}

bool _qelPalette::load(const uint32_t* table) {
  if (!table || !Data) return false;
  // Going through lock and unlock leaves the count where it started.
  uint32_t* entries = lock();
  memcpy(entries, table, 256 * sizeof(uint32_t));
  unlock();
  return true;
}

bool _qelPalette::save(uint32_t* destination) const {
  if (!destination || !Data) return false;
  memcpy(destination, Data, 256 * sizeof(uint32_t));
  return true;
}

// Both equals and differs treat a missing table as unequal, so they always stay exact opposites.
bool _qelPalette::equals(const _qelPalette& other) const {
  if (!Data || !other.Data) return false;
  return memcmp(Data, other.Data, 256 * sizeof(uint32_t)) == 0;
}

bool _qelPalette::differs(const _qelPalette& other) const {
  if (!Data || !other.Data) return true;
  return memcmp(Data, other.Data, 256 * sizeof(uint32_t)) != 0;
}

bool _qelPalette::setGreyRamp() {
  if (!Data) return false;
  for (int i = 0; i < 256; ++i) Data[i] = greyRampEntry(i);
  return true;
}

bool _qelPalette::setRGB332Ramp() {
  if (!Data) return false;
  for (int i = 0; i < 256; ++i) Data[i] = rgb332RampEntry(i);
  return true;
}

// The caller must supply 256 records. The top byte of each entry is dropped and unused is set to
// 0.
bool _qelPalette::toPlatform(SDL_Color* colours) const {
  if (!Data || !colours) return false;
  for (int i = 0; i < 256; ++i) {
    colours[i].r = static_cast<Uint8>(Data[i] >> 16);
    colours[i].g = static_cast<Uint8>(Data[i] >> 8);
    colours[i].b = static_cast<Uint8>(Data[i]);
    colours[i].unused = 0;
  }
  return true;
}
