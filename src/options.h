// The program's command line. Without arguments the show runs as it always has; the options
// are extensions for Linux users and for tests.
#pragma once

#include <cstdint>
#include <string>

struct Options {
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
