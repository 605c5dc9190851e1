#include "src/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kUsage[] =
    "usage: quillimar [options]\n"
    "\n"
    "Without options the show asks for its settings and plays from quillimar20.dat.\n"
    "\n"
    "  --help             this text\n"
    "  --version          version and build date\n"
    "  --mode WxH         output size: 320x200, 640x480 or 800x600 (preset for the dialog)\n"
    "  --window           play in a window (preset for the dialog)\n"
    "  --fullscreen       play full screen (preset for the dialog; the default)\n"
    "  --16bpp            force a 16-bit screen (preset for the dialog)\n"
    "  --no-dialog        take the presets, or the defaults, without asking\n"
    "  --headless         no window and no audio device (implies --no-dialog)\n"
    "  --virtual-time     deterministic clock: time moves only while the show waits\n"
    "  --seed N           fixed seed for the random generator (0 to 4294967295)\n";

ParseResult bad(const char* fmt, const char* arg) {
  fputs("quillimar: ", stderr);
  fprintf(stderr, fmt, arg);
  fputs("\n", stderr);
  fputs(kUsage, stderr);
  return ParseResult::ExitUsage;
}

bool parseU32(const char* text, uint32_t& out) {
  if (!text || !*text || *text == '-' || *text == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = strtoull(text, &end, 10);
  if (errno || *end || v > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

const char* usageText() { return kUsage; }

ParseResult parseOptions(int argc, char** argv, Options& out) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)name;
      return argv[++i];
    };
    if (!strcmp(arg, "--help")) {
      fputs(kUsage, stdout);
      return ParseResult::ExitOk;
    } else if (!strcmp(arg, "--version")) {
      printf("quillimar %s (built %s %s)\n", QUILLIMAR_VERSION, __DATE__, __TIME__);
      return ParseResult::ExitOk;
    } else if (!strcmp(arg, "--mode")) {
      const char* v = value(arg);
      if (!v) return bad("%s needs a value", arg);
      static const char* const kModes[] = {"320x200", "640x480", "800x600"};
      out.modeIndex = -1;
      for (int m = 0; m < 3; ++m)
        if (!strcmp(v, kModes[m])) out.modeIndex = m;
      if (out.modeIndex < 0)
        return bad("bad value for --mode: '%s' (320x200, 640x480 or 800x600)", v);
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
    } else if (!strcmp(arg, "--virtual-time")) {
      out.virtualTime = true;
    } else if (!strcmp(arg, "--seed")) {
      const char* v = value(arg);
      if (!v) return bad("%s needs a value", arg);
      if (!parseU32(v, out.seed)) return bad("bad value for --seed: '%s'", v);
      out.seedGiven = true;
    } else {
      return bad("unknown option '%s'", arg);
    }
  }
  return ParseResult::Run;
}
