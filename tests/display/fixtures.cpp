/*
 * Builds image files in memory for the display tests and reads single pixels back from surfaces.
 * makeTga writes the 18-byte TGA header with 16-bit fields in little-endian order, then filler ID
 * bytes, the colour map and the pixels. makePng drives libpng through a write callback that
 * appends to a byte vector, packing each row of samples at the requested depth. makeBmp lets SDL
 * write into a 1 MiB memory buffer and trims it to the written length. pixel32 and pixelByte lock
 * the surface, read at row times pitch plus the column offset, and unlock again.
 */
#include "tests/display/fixtures.h"

#include <png.h>

#include <algorithm>
#include <cstring>

Bytes makeTga(const TgaLayout& s, const Bytes& map, const Bytes& pixels) {
  const uint8_t header[18] = {static_cast<uint8_t>(s.idLength), static_cast<uint8_t>(s.mapType),
                              static_cast<uint8_t>(s.imageType), 0, 0,
                              static_cast<uint8_t>(s.mapLength), static_cast<uint8_t>(s.mapLength >> 8),
                              static_cast<uint8_t>(s.mapBits), 0, 0, 0, 0,
                              static_cast<uint8_t>(s.width), static_cast<uint8_t>(s.width >> 8),
                              static_cast<uint8_t>(s.height), static_cast<uint8_t>(s.height >> 8),
                              static_cast<uint8_t>(s.depth), static_cast<uint8_t>(s.descriptor)};
  // Sized once and filled in place: the ID bytes are 0xEE.
  Bytes out(sizeof header + static_cast<size_t>(s.idLength) + map.size() + pixels.size(), 0xEE);
  // std::copy returns the end of the header. Skipping idLength bytes leaves the ID field as the
  // 0xEE fill, and then the map and the pixels follow back to back.
  uint8_t* at = std::copy(header, header + sizeof header, out.data()) + s.idLength;
  at = std::copy(map.begin(), map.end(), at);
  std::copy(pixels.begin(), pixels.end(), at);
  return out;
}

namespace {
// libpng write callback. The io pointer is the Bytes vector passed to png_set_write_fn, so every
// chunk libpng emits is appended in order.
void appendData(png_structp png, png_bytep data, png_size_t length) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void noFlush(png_structp) {}
}  // namespace

Bytes makePng(int width, int height, int colourType, int depth, const std::vector<uint16_t>& samples,
              const Bytes& palette) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back to this point. The structs are freed and an empty vector
  // is returned, which callers check with ASSERT_FALSE(file.empty()).
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendData, noFlush);
  png_set_IHDR(png, info, width, height, depth, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> entries(palette.size() / 3);
    for (size_t i = 0; i < entries.size(); ++i)
      entries[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
  }
  png_write_info(png, info);
  // Channels per pixel by PNG colour type: RGB (2) has 3, RGBA (6) has 4, grey-alpha (4) has 2,
  // and grey and palette have 1.
  int channels = colourType == 2 ? 3 : colourType == 6 ? 4 : colourType == 4 ? 2 : 1;
  size_t perRow = static_cast<size_t>(width) * channels;
  for (int y = 0; y < height; ++y) {
    // Pack the samples of one row at the depth.
    Bytes row((perRow * depth + 7) / 8, 0);
    for (size_t i = 0; i < perRow; ++i) {
      uint16_t v = samples[y * perRow + i];
      if (depth == 16) {
        row[2 * i] = static_cast<uint8_t>(v >> 8);
        row[2 * i + 1] = static_cast<uint8_t>(v);
      } else if (depth == 8) {
        row[i] = static_cast<uint8_t>(v);
      } else {
        size_t bit = i * depth;
        // Sub-byte depths pack from the most significant bit. At depth 2, sample 3 starts at bit
        // 6, so it goes into byte 0 shifted by 8 - 2 - 6 = 0, filling the lowest two bits.
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - depth - bit % 8));
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes makeBmp(SDL_Surface* surface) {
  Bytes buffer(1 << 20);
  SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
  SDL_SaveBMP_RW(surface, rw, 0);
  // SDL_RWtell gives the number of bytes SDL wrote, and that becomes the file length.
  buffer.resize(static_cast<size_t>(SDL_RWtell(rw)));
  SDL_RWclose(rw);
  return buffer;
}

uint32_t pixel32(_qelSurface& s, int x, int y) {
  const uint8_t* p = static_cast<const uint8_t*>(s.lock());
  if (!p) return 0xDEADBEEF;  // empty surface: a value no test expects
  uint32_t v;
  // Reads 4 bytes at 4 * x, so this helper suits only 32-bit surfaces; memcpy avoids an unaligned
  // word read.
  memcpy(&v, p + static_cast<size_t>(y) * s.pitch() + 4 * x, 4);
  s.unlock();
  return v;
}

uint8_t pixelByte(_qelSurface& s, int x, int y, int b) {
  const uint8_t* p = static_cast<const uint8_t*>(s.lock());
  if (!p) return 0xEE;  // empty surface
  // The offset uses the surface's bytes per pixel, so b picks one byte of a pixel at any depth,
  // for example byte 2 of an RGB888 pixel.
  uint8_t v = p[static_cast<size_t>(y) * s.pitch() + static_cast<size_t>(x) * s.bytes() + b];
  s.unlock();
  return v;
}
