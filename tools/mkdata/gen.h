// Helpers shared by the generators: image members with PNG previews, packed-picture fitting.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tools/mkdata/images.h"
#include "tools/mkdata/mkdata.h"

namespace mkdata {

struct ImageFile {
  Bytes file;     // the member's bytes (TGA, PNG or BMP)
  Rgb32 preview;  // what it shows, for --export
};

// An image member made by a job; --export writes the file as is plus a PNG preview beside it
// (unless the file is a PNG already).
void addImageJob(Registry& registry, std::string name, uint32_t word, std::string content,
                 std::function<ImageFile()> make);

Rgb32 toPreview(const Indexed& img);

// A 320x200 ".pak" picture: `paint` makes the picture once; the fit then lays a fine film grain
// of +-`grain` levels over a region that grows in reading order, byte by byte, until the LZO1X
// stream has exactly `packedTarget` bytes (the picture alone must pack smaller than that).
void addPackedPicture(Registry& registry, std::string name, std::string content,
                      size_t packedTarget, std::function<Rgb32()> paint, int grain);

}  // namespace mkdata
