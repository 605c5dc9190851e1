// Picture formats and colour reduction for the generators.
#include "tools/mkdata/images.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

#include "tools/mkdata/mkmath.h"

namespace mkdata {

namespace {

void put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v & 255));
  b.push_back(static_cast<uint8_t>((v >> 8) & 255));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// Maps 0..1 to 0..255 with rounding and clamping: 0.5 gives 128, values below 0 give 0, and values
// above 1 give 255.
uint8_t to8(double v) {
  double s = v * 255.0 + 0.5;
  return static_cast<uint8_t>(s <= 0 ? 0 : (s >= 255 ? 255 : s));
}

// A TGA header for an uncompressed image.
Bytes tgaHeader(int idLen, int mapType, int imageType, int mapLen, int mapBits, int w, int h,
                int depth, bool topFirst) {
  // The fields in order are id length, colour map type, image type, first map entry (0), map
  // length, map entry bits, x and y origin (0), width, height, pixel depth and descriptor, 18
  // bytes in all. Descriptor bit 0x20 marks the top row as stored first.
  Bytes b;
  b.push_back(static_cast<uint8_t>(idLen));
  b.push_back(static_cast<uint8_t>(mapType));
  b.push_back(static_cast<uint8_t>(imageType));
  put16(b, 0);
  put16(b, static_cast<unsigned>(mapLen));
  b.push_back(static_cast<uint8_t>(mapBits));
  put16(b, 0);
  put16(b, 0);
  put16(b, static_cast<unsigned>(w));
  put16(b, static_cast<unsigned>(h));
  b.push_back(static_cast<uint8_t>(depth));
  b.push_back(topFirst ? 0x20 : 0x00);
  return b;
}

// Keeps the top 5 bits of each channel of a 0xRRGGBB value: red at bits 10..14, green at 5..9,
// blue at 0..4, top bit 0. White 0xFFFFFF gives 0x7FFF.
uint16_t to1555(uint32_t c) {
  return static_cast<uint16_t>((((c >> 19) & 31) << 10) | (((c >> 11) & 31) << 5) | ((c >> 3) & 31));
}

// Calls fn with row indices in storage order: top to bottom when topFirst, otherwise bottom to
// top.
template <typename RowFn>
void rowsInOrder(int h, bool topFirst, RowFn fn) {
  for (int i = 0; i < h; ++i) fn(topFirst ? i : h - 1 - i);
}

struct PngSink {
  Bytes* out;
};
// libpng output callback: appends each chunk of encoded bytes to the Bytes reached through the io
// pointer. Flushing has nothing to do because the output stays in memory.
void pngWrite(png_structp png, png_bytep data, png_size_t len) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->insert(sink->out->end(), data, data + len);
}
void pngFlush(png_structp) {}

// colourType: PNG_COLOR_TYPE_*; rows: packed row bytes top first.
Bytes encodePng(int w, int h, int colourType, int bitDepth, const std::vector<uint32_t>* pal,
                const std::vector<uint8_t>& rows, size_t rowBytes) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    fail("", "libpng cannot start an encoder");
  }
  // libpng reports errors by jumping back here, so this must be set before any call that can fail.
  // The structs are destroyed before the failure is reported.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fail("", "libpng cannot encode a " + std::to_string(w) + "x" + std::to_string(h) + " image");
  }
  PngSink sink{&out};
  png_set_write_fn(png, &sink, pngWrite, pngFlush);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), bitDepth,
               colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> plte;
  // Palette entries are 0xRRGGBB values split into red, green and blue bytes. plte lives until the
  // function returns, past png_write_info.
  if (pal) {
    for (uint32_t c : *pal)
      plte.push_back(png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                               static_cast<png_byte>(c)});
    png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
  }
  png_write_info(png, info);
  for (int y = 0; y < h; ++y)
    png_write_row(png, const_cast<png_bytep>(rows.data() + static_cast<size_t>(y) * rowBytes));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Reports a failed write through fail, with the path and the reason writeWhole gives.
bool writeBytes(const std::filesystem::path& path, const Bytes& b) {
  std::string why;
  if (!writeWhole(path, b, why)) fail(path.string(), why);
  return true;
}

}  // namespace

// Looks up a 4x4 threshold tile repeated across the image and returns (t+0.5)/16, always strictly
// between 0 and 1. The cell holding 0 gives 0.03125, and the tile averages 0.5.
double bayer4(int x, int y) {
  static const int t[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
  return (t[(y & 3) * 4 + (x & 3)] + 0.5) / 16.0;
}

// Builds a 6-bit value from the low three bits of x and y. For each bit level, the XOR of the x
// and y bits lands just above the y bit, and coordinate bit 0 fills the highest pair. For example,
// x=1, y=0 gives 32, so 32.5/64; x=0, y=1 gives 48.
double bayer8(int x, int y) {
  int v = 0;
  for (int bit = 0; bit < 3; ++bit) {
    int xb = (x >> bit) & 1, yb = (y >> bit) & 1;
    v |= ((xb ^ yb) << (2 * (2 - bit) + 1)) | (yb << (2 * (2 - bit)));
  }
  return (v + 0.5) / 64.0;
}

// The dither offset is centred on 0, spans 2^ditherBits levels out of 255, and is the same for all
// three channels. ditherBits 2 moves each channel by less than 2 levels either way before
// rounding; ditherBits of 0 or less adds nothing.
Rgb32 toRgb32(const Canvas& c, int ditherBits) {
  Rgb32 out{c.w, c.h, std::vector<uint32_t>(c.px.size())};
  const double amp = ditherBits > 0 ? double(1 << ditherBits) / 255.0 : 0.0;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const Col& p = c.at(x, y);
      double d = amp > 0 ? (bayer4(x, y) - 0.5) * amp : 0.0;
      out.px[static_cast<size_t>(y) * c.w + x] =
          (uint32_t(to8(p.r + d)) << 16) | (uint32_t(to8(p.g + d)) << 8) | to8(p.b + d);
    }
  return out;
}

// Median cut over 8-bit colours: boxes of pixel indices are split until there are `colours` boxes
// or none can split. Each box's average then becomes a palette entry, and each pixel takes its
// nearest entry. The palette can end up shorter than `colours`.
Indexed quantize(const Canvas& c, int colours, double dither) {
  const size_t n = c.px.size();
  std::vector<std::array<uint8_t, 3>> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = {to8(c.px[i].r), to8(c.px[i].g), to8(c.px[i].b)};

  struct Box {
    std::vector<uint32_t> items;
    int lo[3], hi[3];
  };
  auto bounds = [&](Box& b) {
    for (int ch = 0; ch < 3; ++ch) b.lo[ch] = 255, b.hi[ch] = 0;
    for (uint32_t i : b.items)
      for (int ch = 0; ch < 3; ++ch) {
        b.lo[ch] = std::min<int>(b.lo[ch], p[i][ch]);
        b.hi[ch] = std::max<int>(b.hi[ch], p[i][ch]);
      }
  };
  std::vector<Box> boxes(1);
  boxes[0].items.resize(n);
  for (size_t i = 0; i < n; ++i) boxes[0].items[i] = static_cast<uint32_t>(i);
  bounds(boxes[0]);
  while (static_cast<int>(boxes.size()) < colours) {
    // Split the box with the largest spread (weighted a little by its population).
    int best = -1;
    double bestScore = 0;
    for (size_t b = 0; b < boxes.size(); ++b) {
      // Boxes with one pixel or zero spread are never chosen. If no other box is left, best stays
      // -1 and the loop ends early.
      if (boxes[b].items.size() < 2) continue;
      int spread = 0;
      for (int ch = 0; ch < 3; ++ch) spread = std::max(spread, boxes[b].hi[ch] - boxes[b].lo[ch]);
      double score = spread * m::sqrt(static_cast<double>(boxes[b].items.size()));
      if (spread > 0 && score > bestScore) bestScore = score, best = static_cast<int>(b);
    }
    if (best < 0) break;
    Box& b = boxes[best];
    // Splits along the channel with the widest range. The sort breaks ties by pixel index, so the
    // halves do not depend on how the sort orders equal values.
    int ch = 0;
    for (int k = 1; k < 3; ++k)
      if (b.hi[k] - b.lo[k] > b.hi[ch] - b.lo[ch]) ch = k;
    std::sort(b.items.begin(), b.items.end(), [&](uint32_t a, uint32_t q) {
      return p[a][ch] != p[q][ch] ? p[a][ch] < p[q][ch] : a < q;
    });
    size_t mid = b.items.size() / 2;
    // Keep equal values together so both halves stay non-empty and distinct.
    while (mid < b.items.size() - 1 && p[b.items[mid]][ch] == p[b.items[mid - 1]][ch]) ++mid;
    // For example, with values [3,5,5,5], moving up from mid 2 runs into the last item, so the
    // search restarts at 2 and moves down to 1. That gives [3] and [5,5,5].
    if (mid >= b.items.size() - 1 || p[b.items[mid]][ch] == p[b.items[mid - 1]][ch]) {
      mid = b.items.size() / 2;
      while (mid > 1 && p[b.items[mid]][ch] == p[b.items[mid - 1]][ch]) --mid;
    }
    Box nb;
    nb.items.assign(b.items.begin() + static_cast<long>(mid), b.items.end());
    b.items.resize(mid);
    bounds(b);
    bounds(nb);
    boxes.push_back(std::move(nb));
  }
  Indexed out{c.w, c.h, std::vector<uint8_t>(n), {}};
  std::vector<std::array<int, 3>> pal;
  for (const Box& b : boxes) {
    long s[3] = {0, 0, 0};
    for (uint32_t i : b.items)
      for (int ch = 0; ch < 3; ++ch) s[ch] += p[i][ch];
    long cnt = std::max<long>(1, static_cast<long>(b.items.size()));
    // Each entry is the box's mean rounded to nearest: (s + cnt/2) / cnt.
    pal.push_back({int((s[0] + cnt / 2) / cnt), int((s[1] + cnt / 2) / cnt), int((s[2] + cnt / 2) / cnt)});
  }
  // Order the palette by brightness so that neighbouring indices look alike.
  std::vector<int> order(pal.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    // Brightness weighs red 3, green 6 and blue 1. Equal brightness keeps the order the boxes were
    // made in.
    int la = pal[a][0] * 3 + pal[a][1] * 6 + pal[a][2];
    int lb = pal[b][0] * 3 + pal[b][1] * 6 + pal[b][2];
    return la != lb ? la < lb : a < b;
  });
  std::vector<std::array<int, 3>> sorted;
  for (int i : order) sorted.push_back(pal[i]);
  pal = sorted;
  for (auto& e : pal) out.pal.push_back((uint32_t(e[0]) << 16) | (uint32_t(e[1]) << 8) | uint32_t(e[2]));

  // The offset is truncated to an int and added to all three channels; dither 1 gives offsets from
  // -5 to 5.
  const double amp = dither * 12.0;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      size_t i = static_cast<size_t>(y) * c.w + x;
      int d = static_cast<int>((bayer4(x, y) - 0.5) * amp);
      int r = p[i][0] + d, g = p[i][1] + d, bl = p[i][2] + d;
      int best = 0;
      long bestD = 1L << 40;
      for (size_t k = 0; k < pal.size(); ++k) {
        long dr = r - pal[k][0], dg = g - pal[k][1], db = bl - pal[k][2];
        // Weighted squared distance with red 3, green 4 and blue 2. The strict < keeps the lowest
        // palette index on ties.
        long dist = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (dist < bestD) bestD = dist, best = static_cast<int>(k);
      }
      out.idx[i] = static_cast<uint8_t>(best);
    }
  return out;
}

// Writes a colour-mapped uncompressed TGA (map type 1, image type 1) with 8-bit indices, with the
// id string right after the header. Map entries are 1555 words when mapBits is 16; otherwise they
// are blue, green and red bytes, plus a zero byte when mapBits is 32.
Bytes encodeTga8(const Indexed& img, int mapBits, bool topFirst, const std::string& id) {
  Bytes b = tgaHeader(static_cast<int>(id.size()), 1, 1, static_cast<int>(img.pal.size()), mapBits,
                      img.w, img.h, 8, topFirst);
  b.insert(b.end(), id.begin(), id.end());
  for (uint32_t c : img.pal) {
    if (mapBits == 16) put16(b, to1555(c));
    else {
      b.push_back(static_cast<uint8_t>(c));
      b.push_back(static_cast<uint8_t>(c >> 8));
      b.push_back(static_cast<uint8_t>(c >> 16));
      if (mapBits == 32) b.push_back(0);
    }
  }
  rowsInOrder(img.h, topFirst, [&](int y) {
    const uint8_t* row = img.idx.data() + static_cast<size_t>(y) * img.w;
    b.insert(b.end(), row, row + img.w);
  });
  return b;
}

Bytes encodeTga16(const Rgb32& img, bool topFirst) {
  // Image type 2 is uncompressed true colour; each pixel is one little-endian 1555 word.
  Bytes b = tgaHeader(0, 0, 2, 0, 0, img.w, img.h, 16, topFirst);
  rowsInOrder(img.h, topFirst, [&](int y) {
    for (int x = 0; x < img.w; ++x) put16(b, to1555(img.px[static_cast<size_t>(y) * img.w + x]));
  });
  return b;
}

Bytes encodeTga24(const Rgb32& img, bool topFirst) {
  Bytes b = tgaHeader(0, 0, 2, 0, 0, img.w, img.h, 24, topFirst);
  rowsInOrder(img.h, topFirst, [&](int y) {
    for (int x = 0; x < img.w; ++x) {
      uint32_t c = img.px[static_cast<size_t>(y) * img.w + x];
      b.push_back(static_cast<uint8_t>(c));
      b.push_back(static_cast<uint8_t>(c >> 8));
      b.push_back(static_cast<uint8_t>(c >> 16));
    }
  });
  return b;
}

Bytes encodeTga32(const Rgb32& img, bool topFirst) {
  Bytes b = tgaHeader(0, 0, 2, 0, 0, img.w, img.h, 32, topFirst);
  rowsInOrder(img.h, topFirst, [&](int y) {
    // put32 writes B, G, R and a zero top byte, because the mask clears bits 24..31.
    for (int x = 0; x < img.w; ++x) put32(b, img.px[static_cast<size_t>(y) * img.w + x] & 0xFFFFFF);
  });
  return b;
}

Bytes encodePngIndexed(const Indexed& img) {
  return encodePng(img.w, img.h, PNG_COLOR_TYPE_PALETTE, 8, &img.pal, img.idx, img.w);
}

Bytes encodePngGrey(int w, int h, const std::vector<uint8_t>& grey) {
  return encodePng(w, h, PNG_COLOR_TYPE_GRAY, 8, nullptr, grey, w);
}

Bytes encodePngRgb(const Rgb32& img, bool sixteenBits) {
  const int bpc = sixteenBits ? 2 : 1;
  // Three channels per pixel, two bytes each in 16-bit mode. px is read in order, so rows come out
  // top first.
  const size_t rowBytes = static_cast<size_t>(img.w) * 3 * bpc;
  std::vector<uint8_t> rows(rowBytes * img.h);
  size_t o = 0;
  for (uint32_t c : img.px) {
    for (int sh : {16, 8, 0}) {
      uint8_t v = static_cast<uint8_t>(c >> sh);
      rows[o++] = v;
      if (sixteenBits) rows[o++] = v;  // 8-bit value spread over 16 bits (v * 257)
    }
  }
  return encodePng(img.w, img.h, PNG_COLOR_TYPE_RGB, 8 * bpc, nullptr, rows, rowBytes);
}

Bytes encodeBmp24(const Rgb32& img) {
  // Rows are padded to a multiple of 4 bytes: width 3 gives 9 bytes, rounded up to 12.
  const uint32_t rowBytes = (static_cast<uint32_t>(img.w) * 3 + 3) & ~3u;
  const uint32_t dataSize = rowBytes * static_cast<uint32_t>(img.h);
  Bytes b;
  b.push_back('B');
  b.push_back('M');
  // A 14-byte file header and a 40-byte info header put the pixels at offset 54. The fields are
  // file size, reserved, data offset, header size, width, height, 1 plane, 24 bits, no
  // compression, data size, resolution both ways, and 0 for colours used and colours important.
  put32(b, 54 + dataSize);
  put32(b, 0);
  put32(b, 54);
  put32(b, 40);
  put32(b, static_cast<uint32_t>(img.w));
  put32(b, static_cast<uint32_t>(img.h));  // positive: bottom row first
  put16(b, 1);
  put16(b, 24);
  put32(b, 0);
  put32(b, dataSize);
  put32(b, 2835);
  put32(b, 2835);
  put32(b, 0);
  put32(b, 0);
  for (int y = img.h - 1; y >= 0; --y) {
    size_t start = b.size();
    for (int x = 0; x < img.w; ++x) {
      uint32_t c = img.px[static_cast<size_t>(y) * img.w + x];
      b.push_back(static_cast<uint8_t>(c));
      b.push_back(static_cast<uint8_t>(c >> 8));
      b.push_back(static_cast<uint8_t>(c >> 16));
    }
    while (b.size() - start < rowBytes) b.push_back(0);
  }
  return b;
}

// Four bytes per pixel: blue, green, red, then 0.
Bytes rawPixels(const Rgb32& img) {
  Bytes b;
  b.reserve(img.px.size() * 4);
  for (uint32_t c : img.px) put32(b, c & 0xFFFFFF);
  return b;
}

// Reads w*h pixels or as many whole pixels as raw holds, whichever is fewer; pixels past the end
// of raw stay 0, black. The fourth byte of each pixel is ignored.
Rgb32 fromRawPixels(const Bytes& raw, int w, int h) {
  Rgb32 img{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  for (size_t i = 0; i < img.px.size() && i * 4 + 3 < raw.size(); ++i)
    img.px[i] = raw[i * 4] | (raw[i * 4 + 1] << 8) | (raw[i * 4 + 2] << 16);
  return img;
}

bool writePng(const std::filesystem::path& path, const Rgb32& img) {
  Bytes b = encodePngRgb(img, false);
  return !b.empty() && writeBytes(path, b);
}

}  // namespace mkdata
