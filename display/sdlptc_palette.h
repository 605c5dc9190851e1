// Pixel formats and 256-entry palettes of the display layer.
//
// A colour that crosses an interface of this layer as one number is 0x00RRGGBB. The layer
// ignores the top byte on input and writes it as 0 wherever it builds a colour itself.
#pragma once

#include <cstdint>

struct SDL_PixelFormat;
struct SDL_Surface;
struct SDL_Color;

// Format identifiers. The three 8-bit ones differ only in the palette a new surface receives.
enum : uint16_t {
  FORMAT_XRGB8888 = 1000,
  FORMAT_ARGB8888 = 1001,
  FORMAT_XBGR8888 = 1002,
  FORMAT_ABGR8888 = 1003,
  FORMAT_BGRX8888 = 1004,
  FORMAT_BGRA8888 = 1005,
  FORMAT_RGBX8888 = 1006,
  FORMAT_RGBA8888 = 1007,
  FORMAT_RGB888 = 1008,
  FORMAT_BGR888 = 1009,
  FORMAT_RGB565 = 1010,
  FORMAT_BGR565 = 1011,
  FORMAT_XRGB1555 = 1012,
  FORMAT_ARGB1555 = 1013,
  FORMAT_XBGR1555 = 1014,
  FORMAT_ABGR1555 = 1015,
  FORMAT_INDEX8 = 1016,
  FORMAT_GREY8 = 1017,
  FORMAT_RGB332 = 1018,
  FORMAT_CUSTOM = 1019,
};

// A pixel layout: identifier, bits per pixel and the four channel masks (a = 0 without alpha).
struct _qelFormat {
  uint16_t id = FORMAT_XRGB8888;
  int16_t bits = 32;
  uint32_t r = 0x00FF0000u;
  uint32_t g = 0x0000FF00u;
  uint32_t b = 0x000000FFu;
  uint32_t a = 0;

  _qelFormat() = default;
  // fromId: any identifier outside 1000..1018 (FORMAT_CUSTOM included) gives FORMAT_XRGB8888.
  _qelFormat(int formatId);  // NOLINT: implicit on purpose, surf.convert(FORMAT_RGB888) reads well
  // fromMasks: id FORMAT_CUSTOM.
  _qelFormat(int bitsPerPixel, uint32_t rMask, uint32_t gMask, uint32_t bMask, uint32_t aMask);

  static _qelFormat fromId(int formatId) { return _qelFormat(formatId); }
  static _qelFormat fromMasks(int bitsPerPixel, uint32_t rMask, uint32_t gMask, uint32_t bMask,
                              uint32_t aMask) {
    return _qelFormat(bitsPerPixel, rMask, gMask, bMask, aMask);
  }
  // FORMAT_CUSTOM with the platform format's bits and masks; all zeros for a missing format.
  static _qelFormat fromSurfaceFormat(const SDL_PixelFormat* format);
  static _qelFormat fromSurface(const SDL_Surface* surface);

  // Bits and the four masks equal; the id is not compared.
  bool equals(const _qelFormat& other) const;
  // Also compares the id.
  bool identical(const _qelFormat& other) const;
  bool differs(const _qelFormat& other) const { return !equals(other); }
};

// 256 colours as 0x00RRGGBB plus a lock count that is bookkeeping only.
class _qelPalette {
 public:
  _qelPalette();
  explicit _qelPalette(const uint32_t* table);  // copies 256 entries
  ~_qelPalette();
  _qelPalette(const _qelPalette&) = delete;
  _qelPalette& operator=(const _qelPalette&) = delete;

  // Entries, or null when there is no Data (the count is then left alone).
  uint32_t* lock();
  void unlock();
  int lockCount() const { return m_locks; }

  bool load(const uint32_t* table);
  bool save(uint32_t* destination) const;
  bool equals(const _qelPalette& other) const;
  bool differs(const _qelPalette& other) const;
  bool setGreyRamp();
  bool setRGB332Ramp();

  // The 256 entries as platform colour records; false without Data.
  bool toPlatform(SDL_Color* colours256) const;

  // Owned, 256 entries; public because effects and texture loaders write it between lock/unlock.
  uint32_t* Data = nullptr;

 private:
  int32_t m_locks = 0;
};

// Ramps, exposed for the readers and tests.
uint32_t greyRampEntry(int index);
uint32_t rgb332RampEntry(int index);
