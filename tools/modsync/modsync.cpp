// modsync: when do a module's sync positions fire?
//
// Plays an XM module through the show's player in virtual time, one millisecond per step,
// and prints for each ORDER:ROW given the millisecond at which its one-shot sync fired (or
// that it never did). With --wav the audio is written as a 44100 Hz 16-bit stereo WAV file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cfl/regularfile.h"
#include "diag/report.h"
#include "platform/clock.h"
#include "platform/modplayer.h"

namespace {

struct Watch {
  unsigned order = 0, row = 0;
  long firedMs = -1;
};

uint32_t g_startMs = 0;

void onSync(uint32_t, uint32_t, void* user) {
  static_cast<Watch*>(user)->firedMs = static_cast<long>(timeGetTime() - g_startMs);
}

void usage(FILE* to) {
  fprintf(to,
          "usage: modsync FILE.xm [ORDER:ROW ...] [--wav OUT.wav] [--seconds N]\n"
          "  Plays the module in virtual time (looping, as the show does) and prints the\n"
          "  millisecond at which each position's sync fired, or \"never\".\n"
          "  --seconds N  how long to play (default: one pass through the song, then on\n"
          "               through its loops while a position has not fired, up to four\n"
          "               passes)\n"
          "  --wav FILE   also write the audio as a 44100 Hz 16-bit stereo WAV file\n");
}

bool parsePosition(const char* s, Watch& w) {
  unsigned order, row;
  char tail;
  if (sscanf(s, "%u:%u%c", &order, &row, &tail) != 2 || order > 255 || row > 255) return false;
  w.order = order;
  w.row = row;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  setProgramName("modsync");
  const char* file = nullptr;
  const char* wavPath = nullptr;
  double seconds = -1;
  std::vector<Watch> watches;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
      usage(stdout);
      return 0;
    }
    if (!strcmp(a, "--wav") || !strcmp(a, "--seconds")) {
      if (i + 1 >= argc) {
        reportLine(a, "needs a value");
        usage(stderr);
        return 2;
      }
      const char* v = argv[++i];
      if (!strcmp(a, "--wav")) {
        wavPath = v;
      } else {
        char* end = nullptr;
        seconds = strtod(v, &end);
        if (!end || *end || !(seconds > 0) || seconds > 24 * 3600) {
          reportLine(std::string("bad --seconds value '") + v + "'");
          usage(stderr);
          return 2;
        }
      }
      continue;
    }
    if (a[0] == '-' && a[1]) {
      reportLine(std::string("unknown option '") + a + "'");
      usage(stderr);
      return 2;
    }
    if (!file) {
      file = a;
      continue;
    }
    Watch w;
    if (!parsePosition(a, w)) {
      reportLine(std::string("bad position '") + a + "'", "ORDER:ROW, each 0..255");
      usage(stderr);
      return 2;
    }
    watches.push_back(w);
  }
  if (!file) {
    usage(stderr);
    return 2;
  }

  clockSetMode(ClockMode::Virtual);
  clockSetNow(0);
  if (!modInit(-1, 44100, 0)) {
    return reportFailure("cannot start the player");
  }
  if (!modMusicLoad(false, file, 0, 0, kModRamp | kModLoop)) {
    // The system's reason when the file cannot be read at all, else the module is at fault.
    std::string why = "damaged or not an XM module";
    if (FILE* f = openRegularFile(file)) fclose(f);
    else why = regularFileFault(file, errno);
    modFree();
    return reportFailure(std::string("cannot load '") + file + "'", why);
  }
  ModWavWriter wav;
  if (wavPath) {
    if (!wav.open(wavPath, 44100)) {
      modFree();
      return reportFailure(std::string("cannot write '") + wavPath + "'", wav.why());
    }
    modSetSink(ModWavWriter::sink, &wav);
  }
  for (Watch& w : watches)
    modMusicSetSync(kModSyncPos | kModSyncOnetime, w.order | (w.row << 16), onSync, &w);

  const double songSeconds = modMusicGetLength();
  const bool untilFired = seconds < 0;
  const uint32_t limitMs = static_cast<uint32_t>((untilFired ? songSeconds : seconds) * 1000.0 + 0.5);
  // Without --seconds: one pass, then on (through the loops) while positions are still
  // pending, but never longer than a few passes.
  const uint32_t hardLimitMs = untilFired ? limitMs * 4 + 1000 : limitMs;
  g_startMs = timeGetTime();
  modMusicPlay();
  uint32_t elapsed = 0;
  auto pending = [&] {
    for (const Watch& w : watches)
      if (w.firedMs < 0) return true;
    return false;
  };
  while (elapsed < limitMs || (untilFired && pending() && elapsed < hardLimitMs)) {
    waitUntil(timeGetTime() + 1);
    ++elapsed;
  }
  modSetSink(nullptr, nullptr);
  modFree();

  printf("%s: %.3f s per pass, played %.3f s\n", file, songSeconds, elapsed / 1000.0);
  for (const Watch& w : watches) {
    if (w.firedMs >= 0) printf("%u:%u %ld ms\n", w.order, w.row, w.firedMs);
    else printf("%u:%u never\n", w.order, w.row);
  }
  if (wavPath) {
    if (!wav.close()) {
      return reportFailure(std::string("cannot write '") + wavPath + "'", wav.why());
    }
    printf("wrote %s (%llu frames)\n", wavPath, static_cast<unsigned long long>(wav.frames()));
  }
  return 0;
}
