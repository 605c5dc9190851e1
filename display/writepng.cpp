// PNG writer for the tools: 8-bit surfaces as palette images, everything else as 8-bit RGB.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "diag/outputfile.h"

#include "display/sdlptc_imageloader.h"
#include "diag/hrmemio.h"

namespace {
const char* const kSource = "sdlptc_imageloader";
}

// Writes the surface as a PNG through an OutputFile and returns true only after commit succeeds.
// On failure the reason goes to *why, or to a local string when why is null.
bool savePNG(const _qelSurface& surface, const char* path, std::string* why) {
  std::string reason;
  // Both are read after libpng's longjmp, so they live in memory, not in a register.
  std::string* volatile const outAt = why ? why : &reason;
  std::string& out = *outAt;
  if (surface.empty() || !path) return out = "no picture to write", false;
  // Only an 8-bit surface that has a palette is written as indexed; an 8-bit surface without one
  // is converted to XRGB8888 like any other.
  const volatile bool indexed = surface.bits() == 8 && surface.sdlSurface()->format->palette;
  _qelSurface copy(surface);
  // The conversion acts on the copy, so the caller's surface keeps its format.
  if (!indexed && !copy.convert(_qelFormat(FORMAT_XRGB8888))) return out = "the picture does not convert", false;
  // Whole or not at all (diag/outputfile.h).
  OutputFile output;
  if (!output.open(path)) return out = output.why(), false;
  FILE* file = output.file();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return out = "libpng cannot start", false;
  }
  const int w = copy.width(), h = copy.height();
  uint8_t* volatile row = nullptr;
  // libpng reports errors by longjmp back here. row is volatile so its current value is seen. The
  // output is never committed on this path.
  if (setjmp(png_jmpbuf(png))) {
    if (row) checkedFree(row, kSource, __LINE__);
    png_destroy_write_struct(&png, &info);
    out = errno ? strerror(errno) : "the PNG cannot be written";
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, w, h, 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    const SDL_Palette* pal = copy.sdlSurface()->format->palette;
    // Zero-filled so that colours past ncolors are black and PLTE always gets 256 entries.
    png_color entries[256] = {};
    for (int i = 0; i < 256 && i < pal->ncolors; ++i)
      entries[i] = {pal->colors[i].r, pal->colors[i].g, pal->colors[i].b};
    png_set_PLTE(png, info, entries, 256);
  }
  png_write_info(png, info);
  row = static_cast<uint8_t*>(checkedMalloc(static_cast<size_t>(w) * 3, kSource, __LINE__, "png row"));
  const uint8_t* pixels = static_cast<const uint8_t*>(copy.lock());
  for (int y = 0; y < h; ++y) {
    // Rows are pitch bytes apart, which may exceed the pixel bytes.
    const uint8_t* src = pixels + static_cast<size_t>(y) * copy.pitch();
    if (indexed) {
      png_write_row(png, const_cast<uint8_t*>(src));
      continue;
    }
    for (int x = 0; x < w; ++x) {
      // An XRGB8888 word holds red in bits 16-23, green in 8-15 and blue in 0-7, so 0x00FF8000
      // becomes 255, 128, 0.
      const uint32_t v = reinterpret_cast<const uint32_t*>(src)[x];
      row[3 * x] = static_cast<uint8_t>(v >> 16);
      row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(v);
    }
    png_write_row(png, row);
  }
  copy.unlock();
  checkedFree(row, kSource, __LINE__);
  // Cleared so that a longjmp from png_write_end does not free row twice.
  row = nullptr;
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (!output.commit()) return out = output.why(), false;
  return true;
}
