// TGA reader: uncompressed colour-mapped (type 1) and true-colour (type 2) images of 8, 16, 24
// and 32 bits, rows read straight into the surface.
#include <cstring>

#include "display/sdlptc_imageloader.h"
#include "diag/hrmemio.h"
#include "files/binfile.h"

namespace {

const char* const kSource = "sdlptc_imageloader";

// Image depth picks the surface format: 8 bits is indexed, and 16, 24 and 32 bits map to direct
// formats; any other depth is refused.
bool formatForDepth(int depth, _qelFormat& out) {
  switch (depth) {
    case 8: out = _qelFormat(FORMAT_INDEX8); return true;
    case 16: out = _qelFormat(FORMAT_XRGB1555); return true;
    case 24: out = _qelFormat(FORMAT_RGB888); return true;
    case 32: out = _qelFormat(FORMAT_XRGB8888); return true;
    default: return false;
  }
}

// Reads the colour map into the surface's palette (entries from index 0; the rest 0).
bool readColourMap(mbinfile& f, _qelSurface& surface, int idLength, int length, int entryBits) {
  // The map is read as one pixel row in its own entry format, converted to 32 bits, and the low 24
  // bits of each entry are copied into the palette; more than 256 entries are refused.
  if (length > 256) return false;
  _qelFormat rowFormat;
  if (entryBits == 16) rowFormat = _qelFormat(FORMAT_XRGB1555);
  else if (entryBits == 24) rowFormat = _qelFormat(FORMAT_RGB888);
  else if (entryBits == 32) rowFormat = _qelFormat(FORMAT_XRGB8888);
  else return false;
  _qelSurface* row = new (kSource, __LINE__, "tga colour map") _qelSurface;
  bool ok = row->create(length, 1, rowFormat, MEM_SYSTEM, 0);
  if (ok) {
    int32_t bytes = length * entryBits / 8;
    // The map starts right after the 18-byte header and the image ID field.
    ok = f.seek(18 + idLength) == 18 + idLength;
    if (ok) {
      void* p = row->lock();
      ok = f.read(p, bytes) == bytes;
      row->unlock();
    }
  }
  // Each step runs only if the earlier ones succeeded, and the temporary row is deleted on every
  // path.
  ok = ok && row->convert(_qelFormat(FORMAT_XRGB8888));
  if (ok) {
    _qelPalette palette;
    const uint32_t* words = static_cast<const uint32_t*>(row->lock());
    for (int i = 0; i < length; ++i) palette.Data[i] = words[i] & 0x00FFFFFFu;
    row->unlock();
    surface.setPalette(palette);
  }
  delete row;
  return ok;
}

}  // namespace

bool readTGA(mbinfile& f, _qelSurface& surface) {
  surface.free();
  uint8_t h[18];
  if (f.seek(0) != 0 || f.read(h, 18) != 18) return false;
  const int idLength = h[0], mapType = h[1], imageType = h[2];
  // Header fields are little-endian 16-bit values; bit 0x20 of the descriptor byte means rows are
  // stored top first, otherwise bottom first.
  const int mapLength = h[5] | h[6] << 8, mapBits = h[7];
  const int width = h[12] | h[13] << 8, height = h[14] | h[15] << 8, depth = h[16];
  const bool topFirst = (h[17] & 0x20) != 0;

  _qelFormat format;
  if (!formatForDepth(depth, format)) return false;
  const int bpp = depth / 8;
  // Pixel data follows the header, ID field and map; e.g. no ID and a map of 256 24-bit entries
  // put it at 18 + 768 = 786.
  const int64_t dataStart =
      18 + idLength + (mapType != 0 ? static_cast<int64_t>(mapLength) * mapBits / 8 : 0);
  // A header that promises more pixels than the file holds is refused before anything is
  // allocated for it.
  const int64_t rowBytes = static_cast<int64_t>(width) * bpp;
  if (width == 0 || height == 0 || dataStart + rowBytes * height > f.getSize()) return false;

  if (!surface.create(width, height, format, MEM_SYSTEM, 0)) return false;
  bool ok = true;
  // The palette is read only when a map is declared; the image type is checked after the surface
  // exists, so an unsupported type still ends in the free below.
  if (mapType != 0 && mapLength != 0) ok = readColourMap(f, surface, idLength, mapLength, mapBits);
  ok = ok && (imageType == 1 || imageType == 2);
  ok = ok && f.seek(static_cast<int32_t>(dataStart)) == dataStart;
  if (ok) {
    uint8_t* pixels = static_cast<uint8_t*>(surface.lock());
    const int pitch = surface.pitch();
    for (int i = 0; ok && i < height; ++i) {
      // In bottom-first files the first stored row goes to the last surface row.
      int y = topFirst ? i : height - 1 - i;
      // Exactly width times bytes-per-pixel bytes are read per row; the padding up to the pitch is
      // not touched.
      ok = f.read(pixels + static_cast<size_t>(y) * pitch, static_cast<int32_t>(rowBytes)) == rowBytes;
    }
    surface.unlock();
  }
  // On any failure the surface is freed, so the caller never gets a partly read image.
  if (!ok) surface.free();
  return ok;
}
