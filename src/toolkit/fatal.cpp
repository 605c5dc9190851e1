/*
 * Each function writes a fatal report to the console, the message stream or the error stream,
 * formatting printf-style input through one helper, then calls endProgram(). Each is declared
 * [[noreturn]] in fatal.h.
 */
#include "src/toolkit/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "diag/hrmemio.h"
#include "src/toolkit/displaystate.h"

namespace {

// The report text of a printf form (reports are one short line; a longer one is cut).
std::string format(const char* fmt, va_list args) {
  // vsnprintf truncates the text to 1023 characters and always terminates the buffer.
  char text[1024];
  vsnprintf(text, sizeof text, fmt, args);
  return text;
}

}  // namespace

void failConsole(const char* text) {
  theConsole.error("%s", text);
  endProgram();
}

void failConsoleThenLog(const char* fmt, ...) {
  // The console error is raised with empty text; the formatted message goes only to the message
  // stream.
  theConsole.error("%s", "");
  va_list args;
  va_start(args, fmt);
  const std::string text = format(fmt, args);
  va_end(args);
  logMessage("%s", text.c_str());
  endProgram();
}

void failLog(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = format(fmt, args);
  va_end(args);
  logMessage("%s", text.c_str());
  endProgram();
}

void failError(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = format(fmt, args);
  va_end(args);
  logError("%s", text.c_str());
  endProgram();
}
