// PNG reader over libpng with a stream read function. libpng reports errors by longjmp, so no
// object with a destructor lives in readPNG between setjmp and the end of decoding.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "display/sdlptc_imageloader.h"
#include "diag/hrmemio.h"
#include "files/binfile.h"
#include "platform/sdlcalls.h"

namespace {

// Source tag passed with the line number to checkedMalloc and checkedFree.
const char* const kSource = "sdlptc_imageloader";

// libpng's read callback. The stream comes from the io pointer that readPNG sets, and a short read
// or a request above 2^31 - 1 bytes ends decoding through png_error, which jumps back to readPNG's
// setjmp.
void streamRead(png_structp png, png_bytep data, png_size_t length) {
  mbinfile* f = static_cast<mbinfile*>(png_get_io_ptr(png));
  if (!f) png_error(png, "\npng: not valid callback file ptr!");
  if (length > 0x7FFFFFFF || f->read(data, static_cast<int32_t>(length)) != static_cast<int32_t>(length))
    png_error(png, "\npng: fatal error reading png file!");
}

// Deflate expands at most 1032:1; an image that would need more raw bytes than that from the
// whole file can't be in it, and is refused before its surface is allocated.
bool plausibleSize(png_uint_32 height, png_size_t rowBytes, int32_t fileSize) {
  // Computed in double so height times row size can't overflow; e.g. a 1000-byte file allows at
  // most 1,032,000 + 65,536 raw bytes.
  const double raw = static_cast<double>(height) * static_cast<double>(rowBytes);
  return raw <= 1032.0 * static_cast<double>(fileSize) + 65536.0;
}

}  // namespace

bool readPNG(mbinfile& f, _qelSurface& surface) {
  surface.free();
  png_byte signature[4];
  // Only four signature bytes are checked here; png_set_sig_bytes later tells libpng they are
  // already consumed.
  if (f.seek(0) != 0 || f.read(signature, 4) != 4 || png_sig_cmp(signature, 0, 4) != 0) return false;

  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // These are volatile so that the values set after setjmp are still reliable when png_error jumps
  // back; the handler then releases the row pointers and the lock only if they are held.
  png_bytep* volatile rows = nullptr;
  volatile bool locked = false;
  // Every png_error below lands here, and freeing the surface means a failed read leaves it empty.
  if (setjmp(png_jmpbuf(png))) {
    if (rows) checkedFree(rows, kSource, __LINE__);
    if (locked) surface.unlock();
    png_destroy_read_struct(&png, &info, nullptr);
    surface.free();
    return false;
  }

  png_set_read_fn(png, &f, streamRead);
  png_set_sig_bytes(png, 4);
  // The surfaces this layer can make are below 16384 pixels wide.
  png_set_user_limits(png, 16383, 65535);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  // Checked before the surface is created, so a small file can't ask for a huge allocation.
  if (!plausibleSize(height, png_get_rowbytes(png, info), f.getSize()))
    png_error(png, "\npng: image larger than its file");

  // 16-bit samples are stripped to 8 and 1-, 2- and 4-bit samples are unpacked to a byte each, so
  // each sample reaches the rows as one byte; any other depth is refused.
  if (depth == 16) png_set_strip_16(png);
  else if (depth == 1 || depth == 2 || depth == 4) png_set_packing(png);
  else if (depth != 8) png_error(png, "\npng: bad image bit depth");
  // Colour images are asked for in blue-green-red byte order.
  if (colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_RGB_ALPHA) png_set_bgr(png);
  // With interlace handling set, the single png_read_image call below runs every pass.
  if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  png_read_update_info(png, info);

  int formatId;
  // Grey and palette images become 8-bit indexed surfaces; grey with alpha and any other colour
  // type are refused.
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: formatId = FORMAT_INDEX8; break;
    case PNG_COLOR_TYPE_RGB: formatId = FORMAT_RGB888; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: formatId = FORMAT_XRGB8888; break;
    default: png_error(png, "\npng: bad image color type");
  }
  if (!surface.create(static_cast<int>(width), static_cast<int>(height), _qelFormat(formatId),
                      MEM_SYSTEM, 0))
    png_error(png, "\npng: error initializing surface");

  png_colorp plte = nullptr;
  int entries = 0;
  SDL_Surface* s = surface.sdlSurface();
  // A PLTE chunk fills the palette from index 0, with unlisted entries left at 0; a grey image
  // instead gets a ramp in which index i is (i, i, i).
  if (png_get_PLTE(png, info, &plte, &entries) == PNG_INFO_PLTE && s->format->palette) {
    SDL_Color colours[256];
    memset(colours, 0, sizeof colours);
    for (int i = 0; i < entries && i < 256; ++i) {
      colours[i].r = plte[i].red;
      colours[i].g = plte[i].green;
      colours[i].b = plte[i].blue;
    }
    sdl::setColors(s, colours, 0, 256);
  } else if (colourType == PNG_COLOR_TYPE_GRAY && s->format->palette) {
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i) {
      colours[i].r = colours[i].g = colours[i].b = static_cast<Uint8>(i);
      colours[i].unused = 0;
    }
    sdl::setColors(s, colours, 0, 256);
  }
  // Rows are decoded straight into the surface, so one decoded row must fit within the surface
  // pitch.
  if (png_get_rowbytes(png, info) > static_cast<png_size_t>(surface.pitch()))
    png_error(png, "\npng: image pitch too short");

  uint8_t* pixels = static_cast<uint8_t*>(surface.lock());
  locked = true;
  rows = static_cast<png_bytep*>(
      checkedMalloc(sizeof(png_bytep) * height, kSource, __LINE__, "png_row_pointers"));
  if (!rows) png_error(png, "\npng: error allocating row pointers");
  // Each row pointer aims at the start of its surface row, one pitch apart, so any padding at the
  // row ends is left untouched.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + static_cast<size_t>(y) * surface.pitch();
  png_read_image(png, rows);
  checkedFree(rows, kSource, __LINE__);
  rows = nullptr;
  surface.unlock();
  locked = false;
  // Reads what follows the image data; an error there still jumps to the handler, which frees the
  // surface.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}
