// Pictures in memory and the file formats the show reads: TGA (8-bit colour-mapped, 16, 24, 32
// bits), PNG (palette, grey, RGB 8/16 bits), BMP (24 bits), and the raw 32-bit pixels of ".pak"
// pictures. Also a float canvas for painting, a palette quantiser and ordered dithering.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/mkdata/mkdata.h"

namespace mkdata {

struct Col {
  double r = 0, g = 0, b = 0;
  Col() = default;
  constexpr Col(double r_, double g_, double b_) : r(r_), g(g_), b(b_) {}
  Col operator+(Col o) const { return {r + o.r, g + o.g, b + o.b}; }
  Col operator-(Col o) const { return {r - o.r, g - o.g, b - o.b}; }
  Col operator*(double k) const { return {r * k, g * k, b * k}; }
  Col operator*(Col o) const { return {r * o.r, g * o.g, b * o.b}; }
  Col& operator+=(Col o) { return *this = *this + o; }
};
inline Col mixc(Col a, Col b, double t) { return a + (b - a) * t; }
// 0xRRGGBB as a colour in 0..1.
inline Col hexc(uint32_t v) {
  return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

// A painting surface of colours in 0..1 (values outside are clamped when quantised).
struct Canvas {
  int w = 0, h = 0;
  std::vector<Col> px;
  Canvas(int w_, int h_, Col fill = {}) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, fill) {}
  Col& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
  const Col& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// 0x00RRGGBB pixels, rows top first.
struct Rgb32 {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
};

// Palette indices with their palette (0x00RRGGBB), rows top first.
struct Indexed {
  int w = 0, h = 0;
  std::vector<uint8_t> idx;
  std::vector<uint32_t> pal;
};

// Rounds a canvas to 8 bits per channel; `ditherBits` > 0 adds an ordered dither of that many
// bits of quantisation (e.g. 3 for a 5-bit-per-channel target).
Rgb32 toRgb32(const Canvas& c, int ditherBits = 0);
// Median-cut palette of at most `colours` entries with a light ordered dither.
Indexed quantize(const Canvas& c, int colours, double dither = 0.5);
// 4x4 ordered dither threshold in (0, 1).
double bayer4(int x, int y);
// 8x8 ordered dither threshold in (0, 1).
double bayer8(int x, int y);

// ---- file formats --------------------------------------------------------------------------------
// TGA, uncompressed. `topFirst` sets descriptor bit 5; otherwise rows are stored bottom first.
Bytes encodeTga8(const Indexed& img, int mapBits, bool topFirst, const std::string& id = "");
Bytes encodeTga16(const Rgb32& img, bool topFirst);
Bytes encodeTga24(const Rgb32& img, bool topFirst);
Bytes encodeTga32(const Rgb32& img, bool topFirst);  // fourth byte 0 (no alpha)
Bytes encodePngIndexed(const Indexed& img);
Bytes encodePngGrey(int w, int h, const std::vector<uint8_t>& grey);
Bytes encodePngRgb(const Rgb32& img, bool sixteenBits);
Bytes encodeBmp24(const Rgb32& img);
// 32-bit little-endian 0x00RRGGBB words, rows top first: the payload of a ".pak" picture.
Bytes rawPixels(const Rgb32& img);
Rgb32 fromRawPixels(const Bytes& raw, int w, int h);

bool writePng(const std::filesystem::path& path, const Rgb32& img);

}  // namespace mkdata
