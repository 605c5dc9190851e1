// The program's command line. Without arguments the show runs as its own defaults and dialog
// say; the options are extensions for Linux users and for tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "src/showparts.h"

// A key press injected at a virtual time (--keys); key -1 is a request to close the window,
// key -2 (KEY_FRAME) no key at all but a request to write the frame then on screen to
// frame-T.tga in the current folder, outside the screenshot count.
constexpr int KEY_FRAME = -2;
// Key -3 (KEY_PRESENTS) writes every frame presented while the virtual clock reads T, in order,
// to frame-T-1.tga, frame-T-2.tga, ...: frames the show presents one after another without
// waiting, which no "frame" key can see.
constexpr int KEY_PRESENTS = -3;
struct KeyPress {
  uint32_t timeMs;
  int key;
};

struct Options {
  // Presets of the start-up dialog: --mode gives the resolution index (0 = 320x200,
  // 1 = 640x480, 2 = 800x600, -1 = not given), or another size (modeWidth x modeHeight, at
  // least 320x200), or the desktop's size (modeDesktop); --window / --fullscreen (the last one
  // wins); --16bpp. --no-dialog takes them without asking (--headless implies it).
  int modeIndex = -1;
  int modeWidth = 0, modeHeight = 0;
  bool modeDesktop = false;
  bool fullScreenGiven = false;
  bool fullScreen = true;
  bool force16 = false;
  bool noDialog = false;
  bool headless = false;
  bool noSound = false;       // --no-sound: no audio device; the music still paces the show
  bool virtualTime = false;
  bool seedGiven = false;
  uint32_t seed = 0;
  std::string dataPath;       // --data: the archive
  std::vector<KeyPress> keys;  // --keys, sorted by time (implies virtual time)
  std::string timelinePath;   // --timeline
  std::string wavPath;        // --wav: the music as the show renders it (implies virtual time)
  bool bench = false;         // --bench: virtual time, headless, the table at the end
  std::string capturePath;    // --capture: virtual time, frames and music to video
  int captureFps = 60;
  int captureWidth = 1600, captureHeight = 1200;
  bool captureSizeGiven = false;  // --size; without it a --lossless capture keeps 320x200
  bool captureLossless = false;   // --lossless: every frame kept exactly
  bool quiet = false;             // --quiet: no capture progress
  ShowPart startPart = ShowPart::Lights;  // --part: the part the sequence starts at
  bool startGiven = false;   // --start T: the show runs unseen up to show time T
  uint32_t startMs = 0;
};

// Prints the show's chapters, one a line: the show time of the first frame (m:ss.s and ms)
// and the name, then the show's length (for --chapters).
void printChapters(FILE* out);

// Parses "T:KEY,..." (T in virtual ms; KEY a letter or digit, escape, enter, space, close or
// frame, in any case).
bool parseKeyList(const char* text, std::vector<KeyPress>& out);

enum class ParseResult { Run, ExitOk, ExitUsage };

// Parses argv into `out`. --help and --version print and give ExitOk; a bad option or value
// prints one line and the usage on standard error and gives ExitUsage (exit status 2).
ParseResult parseOptions(int argc, char** argv, Options& out);

const char* usageText();
