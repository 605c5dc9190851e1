// Image readers (PNG, BMP, TGA) from archive members or in-memory streams, and the screenshot
// writer. Every reader leaves the surface empty when it fails; no reader reads or writes past
// its input or the surface.
#pragma once

#include <cstddef>
#include <string>

#include "display/sdlptc_surface.h"

class mbinfile;
class _qelPTC;

bool readPNG(mbinfile& stream, _qelSurface& surface);
bool readBMP(mbinfile& stream, _qelSurface& surface);
bool readTGA(mbinfile& stream, _qelSurface& surface);

// Archive member -> buffer -> stream -> decoder.
bool readPNGFile(const char* path, _qelSurface& surface);
bool readBMPFile(const char* path, _qelSurface& surface);
bool readTGAFile(const char* path, _qelSurface& surface);

// Saves `frame` as an uncompressed 24-bit top-down TGA; without a name, "image%02d.tga", numbered
// on from the highest imageNN.tga in the current folder when the run first saves (image01.tga in
// an empty one). The twelfth call of a run writes nothing, false. A saved file is named on
// standard output ("saved image03.tga") and to the listener.
// A file that cannot be written prints one line on standard error (the show goes on), false.
// Files are written whole or not at all (diag/outputfile.h), with mode 0666 less the umask; a
// folder, FIFO or device at the name is refused, a symbolic link replaced.
bool saveScreenshot(_qelPTC* console, _qelSurface& frame, const char* name = nullptr);
// Resets the run's screenshot counter and numbering (tests).
void resetScreenshotCounter();
// Called with the name of each screenshot saved (the viewer's display); null: none.
using ScreenshotListener = void (*)(const char* name);
void setScreenshotListener(ScreenshotListener listener);
// The same file as a screenshot, under any name and outside the count; silent, false with the
// reason in `why` (if given) when the file cannot be written.
bool writeTGA(_qelPTC* console, _qelSurface& frame, const char* name, std::string* why = nullptr);

// Writes a surface as PNG (8-bit surfaces as palette PNGs, the rest as RGB). For the tools.
// Written whole or not at all (diag/outputfile.h); false with the reason in `why` if given.
bool savePNG(const _qelSurface& surface, const char* path, std::string* why = nullptr);
