// The one way a part reads a picture or texture from the archive: the image is loaded and held
// against what the part is made for (its size, its depth and a palette for an 8-bit image)
// before the part copies a single texel. An image that cannot be read, or does not fit, is
// refused with the part's own report and status 1; no part pads, crops or stretches an image to
// make it fit.
#pragma once

#include "display/sdlptc_surface.h"

// What a part needs of an image. Sizes are inclusive ranges; `exactImage` gives one size.
struct ImageNeed {
  int minWidth, maxWidth;
  int minHeight, maxHeight;
  bool palettised;  // 8 bits with a palette (the part reads indices); else any depth that
                    // converts to 32 bits, which the part then does itself
};

constexpr ImageNeed exactImage(int width, int height, bool palettised) {
  return ImageNeed{width, width, height, height, palettised};
}

// True when a loaded image is what `need` asks for.
bool imageFits(const _qelSurface& image, const ImageNeed& need);

// The part's report for an image it cannot use: one of the fail* forms of fatal.h and its text.
// A description rather than a function of the part's, so that the report (and the console's
// error box, which waits for a key) is reached by direct calls.
struct ImageRefusal {
  enum class Form {
    ConsoleError,    // failConsole(text): the text as it is
    ConsoleThenLog,  // failConsoleThenLog(text, member)
    ErrorStream,     // failError(text, member)
  };
  Form form;
  const char* text;  // for the two forms with the member: a printf format with one %s
};

// The engine's report for an unreadable image ("\n error reading file '%s'..." on the error
// stream), which the parts that read their images through the engine's loader give.
constexpr ImageRefusal kRefuseUnreadable{ImageRefusal::Form::ErrorStream, "\n error reading file '%s'..."};

// Loads `path` into `image` (system memory) and checks it; on any fault the report `refuse`
// with the member's name ends the program. The surface keeps the console it was given, if any.
void loadCheckedImage(_qelSurface& image, const char* path, const ImageNeed& need, const ImageRefusal& refuse);

// The same into a new surface the caller deletes.
_qelSurface* newCheckedImage(const char* path, const ImageNeed& need, const ImageRefusal& refuse);

// Loads `count` images of `need`'s kind, converts each to 32 bits and stores it in strip order
// into consecutive slots of `slotSize` bytes; a fault ends the program through `refuse`.
void loadCheckedStripTextures(int count, const char* const* paths, uint8_t* destination, size_t slotSize,
                              const ImageNeed& need, const ImageRefusal& refuse);
