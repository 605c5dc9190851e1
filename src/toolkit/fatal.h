// How a part (or the driver's video start-up) gives up: the fixed report of the failing step is
// printed in the show's own words, then endProgram() ends the process with
// status 1 (the shutdown routine registered with atexit releases music and display). Nothing in
// the parts calls exit itself.
#pragma once

#include "diag/fatal.h"
#include "display/sdlptc_surface.h"

// The report, then endProgram():
// through the console's error box / error stream (theConsole.error) ...
[[noreturn]] void failConsole(const char* text);
// ... the console's empty error, then a message-stream line (the file readers' form) ...
[[noreturn]] void failConsoleThenLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// ... a message-stream line ...
[[noreturn]] void failLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// ... an error-stream line.
[[noreturn]] void failError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Locks a surface for its pixels; a surface that cannot be locked ends the program through
// failConsole(text).
template <typename T = void>
T* lockOrEnd(_qelSurface& surface, const char* text) {
  void* pixels = surface.lock();
  if (!pixels) failConsole(text);
  return static_cast<T*>(pixels);
}
