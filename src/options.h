// The program's command line. Without arguments the show runs as it always has; the options
// are extensions for Linux users and for tests.
#pragma once

#include <cstdint>
#include <string>

struct Options {
  // Presets of the start-up dialog: --mode gives the resolution index (0 = 320x200,
  // 1 = 640x480, 2 = 800x600, -1 = not given); --window / --fullscreen (the last one wins);
  // --16bpp. --no-dialog takes them without asking (--headless implies it).
  int modeIndex = -1;
  bool fullScreenGiven = false;
  bool fullScreen = true;
  bool force16 = false;
  bool noDialog = false;
  bool headless = false;
  bool virtualTime = false;
  bool seedGiven = false;
  uint32_t seed = 0;
};

enum class ParseResult { Run, ExitOk, ExitUsage };

// Parses argv into `out`. --help and --version print and give ExitOk; a bad option or value
// prints one line and the usage on standard error and gives ExitUsage (exit status 2).
ParseResult parseOptions(int argc, char** argv, Options& out);

const char* usageText();
