// BMP reader: SDL's own BMP decoder over an SDL stream adapter on the memory stream. The header
// is checked first, so SDL only ever sees a file whose fields it can read in full and whose
// pixels are all there.
#include <climits>
#include <cstring>

#include "display/sdlptc_imageloader.h"
#include "files/binfile.h"
#include "platform/sdlcalls.h"

namespace {

mbinfile* streamOf(sdl::RWops* rw) { return rw ? static_cast<mbinfile*>(rw->hidden.unknown.data1) : nullptr; }

int rwSeek(sdl::RWops* rw, int offset, int whence) {
  mbinfile* f = streamOf(rw);
  if (!f) return -1;
  switch (whence) {
    case RW_SEEK_SET: return f->seek(offset);
    case RW_SEEK_CUR: return f->skip(offset);
    case RW_SEEK_END: return f->seekFromEnd(offset);
    default: return -1;
  }
}

int rwRead(sdl::RWops* rw, void* ptr, int size, int count) {
  mbinfile* f = streamOf(rw);
  if (!f) return 0;
  if (size <= 0 || count <= 0) return 0;
  int64_t bytes = static_cast<int64_t>(size) * count;
  if (bytes > INT32_MAX) return -1;
  return f->read(ptr, static_cast<int32_t>(bytes)) == bytes ? count : -1;
}

int rwWrite(sdl::RWops*, const void*, int, int) { return -1; }
int rwClose(sdl::RWops*) { return 0; }

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// What SDL's decoder will read, checked against the bytes there are.
bool headerSound(mbinfile& f) {
  const int64_t size = f.getSize();
  uint8_t h[14 + 40];
  if (size < 14 + 12 || f.seek(0) != 0) return false;
  int32_t got = f.read(h, size < static_cast<int64_t>(sizeof h) ? static_cast<int32_t>(size) : sizeof h);
  if (got < 14 + 12 || h[0] != 'B' || h[1] != 'M') return false;
  const uint32_t offBits = le32(h + 10), infoSize = le32(h + 14);
  int64_t width, height;
  int bits;
  uint32_t compression = 0, coloursUsed = 0;
  int paletteEntryBytes;
  if (infoSize == 12) {
    width = le16(h + 18);
    height = le16(h + 20);
    bits = le16(h + 24);
    paletteEntryBytes = 3;
  } else {
    if (infoSize < 40 || got < 14 + 40 || static_cast<int64_t>(14) + infoSize > size) return false;
    width = static_cast<int32_t>(le32(h + 18));
    height = static_cast<int32_t>(le32(h + 22));
    bits = le16(h + 28);
    compression = le32(h + 30);
    coloursUsed = le32(h + 46);
    paletteEntryBytes = 4;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (compression != 0 && compression != 3) return false;
  // Bit-field masks follow a 40-byte header.
  if (compression == 3 && 14 + static_cast<int64_t>(infoSize) + 12 > size) return false;
  if (bits <= 8) {
    if (coloursUsed > (1u << bits)) return false;
    int64_t entries = coloursUsed ? coloursUsed : (1u << bits);
    if (14 + static_cast<int64_t>(infoSize) + entries * paletteEntryBytes > size) return false;
  }
  if (height < 0) height = -height;
  // SDL makes no surface this large; bounding the sizes first keeps the arithmetic exact.
  if (width <= 0 || height <= 0 || width >= 16384 || height >= 65536) return false;
  const int64_t stride = ((width * bits + 31) / 32) * 4;
  return static_cast<int64_t>(offBits) + stride * height <= size;
}

}  // namespace

bool readBMP(mbinfile& f, _qelSurface& surface) {
  surface.free();
  if (!headerSound(f) || f.seek(0) != 0) return false;
  sdl::RWops* rw = sdl::allocRW();
  if (!rw) return false;
  rw->seek = rwSeek;
  rw->read = rwRead;
  rw->write = rwWrite;
  rw->close = rwClose;
  rw->hidden.unknown.data1 = &f;
  SDL_Surface* s = sdl::loadBMP(rw, 0);
  sdl::freeRW(rw);
  // SDL shortens the palette to the file's colour count; blits index the palette with any byte,
  // so the full (zero-filled) 256 entries are put back.
  if (s && s->format->palette && s->format->BitsPerPixel == 8) s->format->palette->ncolors = 256;
  surface.adopt(s);
  return s != nullptr;
}
