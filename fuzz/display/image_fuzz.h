// Shared body of the three image reader fuzz targets: the reader runs on an exact-size copy of
// the input (so any read past it is caught), and an accepted image is read whole and converted
// the way the show uses its pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "display/sdlptc.h"
#include "files/binfile.h"

inline int fuzzReader(bool (*reader)(mbinfile&, _qelSurface&), const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  std::vector<uint8_t> copy(data, data + size);
  mbinfile stream;
  stream.open(copy.empty() ? nullptr : copy.data(), static_cast<int32_t>(copy.size()));
  _qelSurface image;
  bool ok = reader(stream, image);
  stream.close();
  if (!ok) {
    if (!image.empty()) abort();  // a failed read must leave the surface empty
    return 0;
  }
  const uint8_t* pixels = static_cast<const uint8_t*>(image.lock());
  unsigned sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width() * image.bytes(); ++x)
      sum += pixels[static_cast<size_t>(y) * image.pitch() + x];
  image.unlock();
  if (image.pixelCount() <= (1 << 20)) {
    _qelSurface grey(image);
    image.convert(_qelFormat(FORMAT_XRGB8888));
    grey.convert(_qelFormat(FORMAT_GREY8));
  }
  return static_cast<int>(sum & 0);
}
