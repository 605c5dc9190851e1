// Image files built in memory for the display tests: TGA by hand, PNG through libpng, BMP
// through SDL's own writer.
#pragma once

#include <cstdint>
#include <vector>

#include "display/sdlptc_surface.h"
#include "files/binfile.h"

using Bytes = std::vector<uint8_t>;

struct TgaLayout {
  int idLength = 0;
  int mapType = 0;
  int imageType = 2;
  int mapLength = 0;
  int mapBits = 0;
  int width = 2;
  int height = 2;
  int depth = 24;
  int descriptor = 0x20;
};

// Header, ID bytes (0xEE), `map` and `pixels` as given.
Bytes makeTga(const TgaLayout& params, const Bytes& map, const Bytes& pixels);

// A PNG of the given colour type and depth; `samples` are the row-major sample values (one per
// channel, already in the range of the depth); `palette` (RGB triples) for colour type 3.
Bytes makePng(int width, int height, int colourType, int depth, const std::vector<uint16_t>& samples,
              const Bytes& palette = {});

// SDL's BMP of a surface.
Bytes makeBmp(SDL_Surface* surface);

// A read-only stream over the bytes (which must outlive it).
struct MemStream {
  explicit MemStream(Bytes& bytes) { stream.open(bytes.data(), static_cast<int32_t>(bytes.size())); }
  ~MemStream() { stream.close(); }
  mbinfile stream;
};

uint32_t pixel32(_qelSurface& s, int x, int y);
// Byte b of the pixel at (x, y) (any depth).
uint8_t pixelByte(_qelSurface& s, int x, int y, int b);
