// Checked image loading for the parts.
#include "src/toolkit/images.h"

#include "diag/hrmemio.h"
#include "display/sdlptc_imageloader.h"
#include "display/sdlptc_palette.h"
#include "engine/textures.h"
#include "src/toolkit/fatal.h"

namespace {

// Declared noreturn, so every caller below relies on it never coming back; endProgram is reached
// for a form outside the three cases.
[[noreturn]] void refuse(const ImageRefusal& report, const char* path) {
  switch (report.form) {
    case ImageRefusal::Form::ConsoleError: failConsole(report.text);
    case ImageRefusal::Form::ConsoleThenLog: failConsoleThenLog(report.text, path);
    case ImageRefusal::Form::ErrorStream: failError(report.text, path);
  }
  endProgram();
}

}  // namespace

// Size ranges are inclusive: exactImage(256, 256, true) accepts only 256x256 at 8 bits with a
// palette whose data is present; an image without a palette need only report a positive depth.
bool imageFits(const _qelSurface& image, const ImageNeed& need) {
  const int w = image.width(), h = image.height();
  if (w < need.minWidth || w > need.maxWidth || h < need.minHeight || h > need.maxHeight) return false;
  if (!need.palettised) return image.bits() > 0;
  _qelPalette palette;
  return image.bits() == 8 && image.getPalette(palette) && palette.Data;
}

void loadCheckedImage(_qelSurface& image, const char* path, const ImageNeed& need, const ImageRefusal& report) {
  // Load and fit are tested in one condition, so an unreadable file and an image of the wrong kind
  // get the same report.
  if (!image.load(path, MEM_SYSTEM) || !imageFits(image, need)) refuse(report, path);
}

_qelSurface* newCheckedImage(const char* path, const ImageNeed& need, const ImageRefusal& report) {
  auto* image = new ("src\\images", __LINE__, "checked image") _qelSurface();
  if (!image->load(path, MEM_SYSTEM) || !imageFits(*image, need)) {
    // Deleted before the report because refuse does not return.
    delete image;
    refuse(report, path);
  }
  return image;
}

void loadCheckedStripTextures(int count, const char* const* paths, uint8_t* destination, size_t slotSize,
                              const ImageNeed& need, const ImageRefusal& report) {
  for (int k = 0; k < count; ++k) {
    // A fresh surface per texture, released at the end of each iteration once its texels are
    // copied.
    _qelSurface image;
    loadCheckedImage(image, paths[k], need, report);
    // Slot k starts k * slotSize bytes in; with slotSize 1000, k = 2 starts at byte 2000.
    auto* slot = reinterpret_cast<uint32_t*>(destination + static_cast<size_t>(k) * slotSize);
    // A conversion that fails leaves nothing usable: the same report as an unreadable file.
    if (!image.convert(FORMAT_XRGB8888) || !toStripLayout(image, slot)) refuse(report, paths[k]);
  }
}
