/*
 * Turns the command line into an Options record, and prints the help, the version and the chapter
 * list. parseOptions walks argv once, left to right: each flag sets its fields and takes its value
 * from the next argument. The small parsers check those values, and bad prints the complaint and
 * the usage and yields ExitUsage. Checks that join several options, such as a capture-only flag
 * without --capture or --start with --wav, run after the loop, so they hold whatever order the
 * flags came in. The one usage text serves --help, usageText and every error.
 */
#include "src/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diag/printable.h"
#include "diag/report.h"

namespace {

// Written in full to stdout by --help and to stderr after every complaint; usageText hands out
// this same buffer.
const char kUsage[] =
    "usage: quillimar [options]\n"
    "\n"
    "Without options the show asks for its settings and plays from quillimar20.dat.\n"
    "\n"
    "  --help             this text\n"
    "  --version          version and build date\n"
    "  --chapters         the parts and the show time each begins at, and the show's length\n"
    "  --mode WxH         output size: 320x200, 640x480, 800x600 (presets for the dialog) or\n"
    "                     any size from 320x200 up; the picture keeps its 4:3 shape\n"
    "  --mode desktop     the desktop's own size\n"
    "  --window           play in a window (preset for the dialog)\n"
    "  --fullscreen       play full screen (preset for the dialog; the default), at the\n"
    "                     desktop's size unless --mode gives one\n"
    "  --16bpp            force a 16-bit screen (preset for the dialog)\n"
    "  --no-dialog        take the presets, or the defaults, without asking\n"
    "  --headless         no window and no audio device (implies --no-dialog)\n"
    "  --no-sound         play without an audio device; the music still times the show\n"
    "  --virtual-time     deterministic clock: time moves only while the show waits\n"
    "  --seed N           fixed seed for the random generator (0 to 4294967295)\n"
    "  --data FILE        the archive (default: quillimar20.dat here, else beside the program,\n"
    "                     else the installed one in share/games/quillimar)\n"
    "  --keys T:KEY,...   press keys at virtual times in ms (KEY: a letter or digit, escape,\n"
    "                     enter, space, close for closing the window, or frame to write the\n"
    "                     frame on screen to frame-T.tga, or presents to write each frame\n"
    "                     presented at T to frame-T-N.tga); implies --virtual-time\n"
    "  --timeline FILE    one JSON line per part: frames, first and last frame time, sync flags\n"
    "  --wav FILE         write the show's sound to FILE (WAV, 44100 Hz, 16-bit stereo) as\n"
    "                     it is rendered; implies --virtual-time\n"
    "  --bench            headless in virtual time without waiting; prints per-part frame times\n"
    "  --capture OUT      record the show in virtual time: a video through ffmpeg when it is\n"
    "                     installed, else a folder of PNG frames and a WAV file\n"
    "  --fps N            capture frame rate (default 60)\n"
    "  --size WxH         capture size, 4:3, both even unless --lossless (default\n"
    "                     1600x1200; with --lossless the show's own 320x200, shown at 4:3)\n"
    "  --lossless         capture every frame exactly, for archiving (a much larger file)\n"
    "  --quiet            no progress line while capturing\n"
    "  --part NAME        start at a part, its music where the part begins: lights, waves,\n"
    "                     planet, translucent, mirror, scene, tunnel or credits\n"
    "  --start T          start at show time T (seconds, or m:ss.s), showing exactly the frame\n"
    "                     a whole run shows then\n"
    "\n"
    "Keys while the show plays: Enter, Escape, Space or q end it, S saves a screenshot;\n"
    "p pause, . one frame while paused, Left/Right 5 s back/on, Down/Up 30 s, Page Up/Down\n"
    "(or b/n) the start of this part/the next (twice quickly: the part before), Home the start,\n"
    "m mute, 9/0 volume down/up, f full screen, o the time and part on screen.\n"
    "\n"
    "Warning: the show has full-screen flashes and, in the planet part (about 3:23 to 3:29),\n"
    "light and dark alternating about 7.5 times a second.\n";

// The offending argument is echoed with its control characters escaped.
ParseResult bad(const char* fmt, const char* arg) {
  // The line is the program's name, then fmt with its one %s filled by the argument, then the
  // whole usage. Every caller returns this result at once, so parsing stops at the first error.
  fprintf(stderr, "%s: ", programName());
  fprintf(stderr, fmt, printable(arg).c_str());
  fputs("\n", stderr);
  fputs(kUsage, stderr);
  return ParseResult::ExitUsage;
}

// Accepts plain decimal digits that fit in 32 bits. A sign is refused up front because strtoull
// would take it. errno catches out-of-range text, *end catches trailing characters, and the bound
// rejects 4294967296. out is written only on success.
bool parseU32(const char* text, uint32_t& out) {
  if (!text || !*text || *text == '-' || *text == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = strtoull(text, &end, 10);
  if (errno || *end || v > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

bool parseSize(const char* text, int& w, int& h) {
  unsigned a = 0, b = 0;
  char tail = 0;
  // The trailing %c matches only if text follows the height, so "1600x1200p" counts 3 and fails.
  // The spaces in the format let "1600 x 1200" pass.
  if (!text || sscanf(text, "%u x %u%c", &a, &b, &tail) != 2) return false;
  // The 4:3 test cross-multiplies: 1600x1200 gives 4800 against 4800 and passes, while 1600x1000
  // gives 4800 against 4000 and fails. Evenness is checked later by parseOptions.
  if (a < 4 || b < 3 || a > 7680 || b > 5760 || a * 3 != b * 4) return false;
  w = static_cast<int>(a), h = static_cast<int>(b);
  return true;
}

// An output size: digits, "x", digits, from 320x200 up to 8192x8192 (SDL 1.2 keeps a row's
// length in 16 bits).
bool parseOutputSize(const char* text, int& w, int& h) {
  unsigned a = 0, b = 0;
  int used = 0;
  // The first digit is checked by hand because %u alone would also skip spaces and take a sign.
  if (!text || !isdigit(static_cast<unsigned char>(text[0]))) return false;
  // Each number reads at most five digits, and %n records where it stopped. For "640x480", used is
  // 3 and text[3] is the x. For "123456x480", the read stops at 12345, the next character is 6,
  // and the size is refused.
  if (sscanf(text, "%5u%n", &a, &used) != 1 || text[used] != 'x') return false;
  const char* rest = text + used + 1;
  // The height must end the string, so "640x480x" leaves rest[3] nonzero and fails.
  if (!isdigit(static_cast<unsigned char>(rest[0])) || sscanf(rest, "%5u%n", &b, &used) != 1 || rest[used])
    return false;
  // Unlike a capture size, any ratio passes here.
  if (a < 320 || b < 200 || a > 8192 || b > 8192) return false;
  w = static_cast<int>(a), h = static_cast<int>(b);
  return true;
}

// Key names in any case ("Escape", "ENTER"); a letter is the key itself, so "S" is the "s" key.
int keyCode(std::string name) {
  // A copy is lower-cased first, so the names below match in any case. A single letter or digit
  // returns its lower-case character code, so "S" gives 's'.
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (name.size() == 1 && isalnum(static_cast<unsigned char>(name[0]))) return name[0];
  if (name == "escape" || name == "esc") return 27;
  if (name == "enter" || name == "return") return 13;
  if (name == "space") return 32;
  if (name == "close") return -1;
  if (name == "frame") return KEY_FRAME;
  if (name == "presents") return KEY_PRESENTS;
  // The viewer's keys, by their SDL key symbols.
  if (name == "." || name == "period") return 46;
  if (name == "up") return 273;
  if (name == "down") return 274;
  if (name == "right") return 275;
  if (name == "left") return 276;
  if (name == "home") return 278;
  if (name == "pageup") return 280;
  if (name == "pagedown") return 281;
  // 0 means no such key, and parseKeyList turns that into failure. -1, KEY_FRAME and KEY_PRESENTS
  // are the non-key requests from options.h.
  return 0;
}

}  // namespace

// Splits the text on commas and each item at its first colon: the time goes through parseU32 and
// the rest through keyCode. An item without a colon, with a bad time or with an unknown key fails
// the whole list. out is cleared first, so after a failure it holds the items parsed before it.
bool parseKeyList(const char* text, std::vector<KeyPress>& out) {
  out.clear();
  std::string all(text ? text : "");
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    std::string item = all.substr(start, end - start);
    size_t colon = item.find(':');
    if (colon == std::string::npos) return false;
    uint32_t t = 0;
    if (!parseU32(item.substr(0, colon).c_str(), t)) return false;
    int key = keyCode(item.substr(colon + 1));
    if (key == 0) return false;
    out.push_back({t, key});
    // A trailing comma ends the loop at the string's end, so "100:a," is one press. An empty item
    // between two commas has no colon and fails.
    start = end + 1;
  }
  // Empty or null text leaves nothing parsed and yields false.
  if (out.empty()) return false;
  // stable_sort keeps presses at the same time in the order given: "500:b,100:a,500:c" becomes
  // 100:a, 500:b, 500:c.
  std::stable_sort(out.begin(), out.end(), [](const KeyPress& a, const KeyPress& b) { return a.timeMs < b.timeMs; });
  return true;
}

const char* usageText() { return kUsage; }

void printChapters(FILE* out) {
  // Each line is the m:ss.s text padded to 8 columns, then the millisecond count right-aligned in
  // 6, then the name. The closing line puts kShowLengthMs under the name end.
  for (const Chapter& c : kChapters) fprintf(out, "%-8s %6u  %s\n", showTimeText(c.firstMs).c_str(), c.firstMs, c.name);
  fprintf(out, "%-8s %6u  end\n", showTimeText(kShowLengthMs).c_str(), kShowLengthMs);
}

ParseResult parseOptions(int argc, char** argv, Options& out) {
  const char* captureOnly = nullptr;  // the last option given that only a capture takes
  const char* sizeText = nullptr;
  // Flags apply in order, so a later one overrides an earlier one. A second --mode clears all the
  // mode fields first, and --window after --fullscreen leaves fullScreen false.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Steps i past the flag's value and returns it, or returns null when the flag is the last
    // argument.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)name;
      return argv[++i];
    };
    // --help, --chapters and --version print and return at once, so later arguments and the
    // combination checks are never reached.
    if (!strcmp(arg, "--help")) {
      fputs(kUsage, stdout);
      return ParseResult::ExitOk;
    } else if (!strcmp(arg, "--chapters")) {
      printChapters(stdout);
      return ParseResult::ExitOk;
    } else if (!strcmp(arg, "--version")) {
      printf("quillimar %s (built %s %s)\n", QUILLIMAR_VERSION, __DATE__, __TIME__);
      return ParseResult::ExitOk;
    } else if (!strcmp(arg, "--mode")) {
      const char* v = value(arg);
      if (!v) return bad("%s needs a value", arg);
      static const char* const kModes[] = {"320x200", "640x480", "800x600"};
      // A preset name sets modeIndex to 0..2 and desktop sets modeDesktop. Anything else must
      // parse as WxH into modeWidth and modeHeight, while the other fields stay cleared.
      out.modeIndex = -1;
      out.modeWidth = out.modeHeight = 0;
      out.modeDesktop = !strcmp(v, "desktop");
      for (int m = 0; m < 3; ++m)
        if (!strcmp(v, kModes[m])) out.modeIndex = m;
      if (out.modeIndex < 0 && !out.modeDesktop && !parseOutputSize(v, out.modeWidth, out.modeHeight))
        return bad("bad value for --mode: '%s' (WxH from 320x200 to 8192x8192, or desktop)", v);
    } else if (!strcmp(arg, "--window")) {
      out.fullScreenGiven = true;
      out.fullScreen = false;
    } else if (!strcmp(arg, "--fullscreen")) {
      out.fullScreenGiven = true;
      out.fullScreen = true;
    } else if (!strcmp(arg, "--16bpp")) {
      out.force16 = true;
    } else if (!strcmp(arg, "--no-dialog")) {
      out.noDialog = true;
    } else if (!strcmp(arg, "--headless")) {
      out.headless = true;
      out.noDialog = true;
    } else if (!strcmp(arg, "--no-sound")) {
      out.noSound = true;
    } else if (!strcmp(arg, "--virtual-time")) {
      out.virtualTime = true;
    } else if (!strcmp(arg, "--seed")) {
      const char* v = value(arg);
      if (!v) return bad("%s needs a value", arg);
      if (!parseU32(v, out.seed)) return bad("bad value for --seed: '%s'", v);
      out.seedGiven = true;
    } else if (!strcmp(arg, "--data") || !strcmp(arg, "--timeline") || !strcmp(arg, "--capture") ||
               !strcmp(arg, "--wav")) {
      const char* v = value(arg);
      // Unlike the other values, an empty path is refused here.
      if (!v || !*v) return bad("%s needs a value", arg);
      (arg[2] == 'd' ? out.dataPath : arg[2] == 't' ? out.timelinePath : arg[2] == 'w' ? out.wavPath : out.capturePath) = v;
      // A capture runs without a window or dialog in virtual time; a WAV needs only the
      // deterministic clock.
      if (arg[2] == 'c') out.virtualTime = out.headless = out.noDialog = true;
      if (arg[2] == 'w') out.virtualTime = true;
    } else if (!strcmp(arg, "--keys")) {
      const char* v = value(arg);
      if (!v) return bad("%s needs a value", arg);
      if (!parseKeyList(v, out.keys)) return bad("bad value for --keys: '%s' (T:KEY,...)", v);
      out.virtualTime = true;
    } else if (!strcmp(arg, "--bench")) {
      out.bench = out.virtualTime = out.headless = out.noDialog = true;
    } else if (!strcmp(arg, "--fps")) {
      // captureOnly remembers the last capture-only flag, because whether --capture was given is
      // known only after the loop.
      captureOnly = arg;
      const char* v = value(arg);
      uint32_t fps = 0;
      if (!v) return bad("%s needs a value", arg);
      // 0 parses as a number but is refused; only 1 to 240 frames a second are accepted.
      if (!parseU32(v, fps) || fps < 1 || fps > 240) return bad("bad value for --fps: '%s' (1 to 240)", v);
      out.captureFps = static_cast<int>(fps);
    } else if (!strcmp(arg, "--size")) {
      captureOnly = arg;
      const char* v = value(arg);
      if (!v) return bad("%s needs a value", arg);
      if (!parseSize(v, out.captureWidth, out.captureHeight))
        return bad("bad value for --size: '%s' (WxH, 4:3, e.g. 1600x1200)", v);
      out.captureSizeGiven = true;
      // The text is kept for the evenness check after the loop, since --lossless may still follow.
      sizeText = v;
    } else if (!strcmp(arg, "--lossless")) {
      captureOnly = arg;
      out.captureLossless = true;
    } else if (!strcmp(arg, "--quiet")) {
      captureOnly = arg;
      out.quiet = true;
    } else if (!strcmp(arg, "--part")) {
      const char* v = value(arg);
      if (!v) return bad("%s needs a value", arg);
      const PartStart* start = findPartStart(v);
      if (!start)
        return bad("unknown part '%s' (lights, waves, planet, translucent, mirror, scene, tunnel or credits)", v);
      // Only the part is stored; the after-loop check looks its PartStart up again through
      // partStart.
      out.startPart = start->part;
    } else if (!strcmp(arg, "--start")) {
      const char* v = value(arg);
      if (!v) return bad("%s needs a value", arg);
      uint32_t ms = 0;
      // The error text splices the show's length into the format before bad fills in %s with the
      // argument.
      if (!parseShowTime(v, ms))
        return bad(("bad value for --start: '%s' (seconds or m:ss.s, from 0 to the show's length, " +
                    showTimeText(kShowLengthMs) + ")").c_str(), v);
      // A time equal to the show's length passes; only later times fail.
      if (ms > kShowLengthMs)
        return bad(("--start '%s' is past the end of the show (" + showTimeText(kShowLengthMs) + ")").c_str(), v);
      out.startGiven = true;
      out.startMs = ms;
    } else {
      return bad("unknown option '%s'", arg);
    }
  }
  // The combination checks run in this order, and only the first one that fails is reported.
  if (captureOnly && out.capturePath.empty()) return bad("%s is an option of --capture", captureOnly);
  // The video's 4:2:0 colour needs an even size; the exact copy and the frames keep any.
  if (sizeText && !out.captureLossless && (out.captureWidth % 2 || out.captureHeight % 2))
    return bad("bad value for --size: '%s' (both even, or any 4:3 size with --lossless)", sizeText);
  if (!out.capturePath.empty()) {
    // A non-empty text from containerProblem is the reason the path cannot be used, reported after
    // the path.
    const std::string problem = containerProblem(out.capturePath, out.captureLossless);
    if (!problem.empty()) return bad(("--capture '%s': " + problem).c_str(), out.capturePath.c_str());
  }
  if (out.startGiven && !out.capturePath.empty())
    return bad("--start and --capture '%s' do not go together (a capture records from the top or from a --part)",
               out.capturePath.c_str());
  // The sound file holds what the show renders from its start straight through; a capture
  // writes its own.
  if (!out.wavPath.empty() && !out.capturePath.empty())
    return bad("--wav and --capture '%s' do not go together (a capture records the sound itself)",
               out.capturePath.c_str());
  if (!out.wavPath.empty() && out.startGiven)
    return bad("--start and --wav '%s' do not go together (the sound is recorded from the top or from a --part)",
               out.wavPath.c_str());
  // startPart defaults to Lights, so --part lights with --start is not caught here; any other part
  // is.
  if (out.startGiven && out.startPart != ShowPart::Lights)
    return bad("--start and --part '%s' do not go together", partStart(out.startPart).name);
  return ParseResult::Run;
}
