// soundstat: the figures of a recording that loudness meters leave out.
//
// Reads a 16-bit stereo PCM WAV file (the show's capture writes one) and prints its sample
// peak and clipped samples, the correlation of its left and right channels (over the whole
// file and the lowest over any one-second window), and every stop: each place where sound
// gives way to at least 100 ms of digital silence, and the end of the file. At a stop it gives
// the step into the silence (the last sample's size, as a share of full scale), the largest
// step between neighbouring samples in the last millisecond (where a 5 ms fade is down to a
// tenth) and the level of the last 50 ms: a stop that cuts the waveform shows as a large step
// into silence.
//
// Integrated loudness, loudness range and true peak come from ffmpeg's ebur128 filter (see
// scripts/sound-report.sh); this tool needs nothing but the file.
#include <algorithm>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diag/fatal.h"
#include "diag/report.h"

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& why) { endProgram(reportFailure(what, why)); }

uint32_t le32(const uint8_t* d) { return d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint32_t>(d[3]) << 24; }
uint16_t le16(const uint8_t* d) { return static_cast<uint16_t>(d[0] | d[1] << 8); }

struct Wav {
  uint32_t rate = 0;
  std::vector<int16_t> pcm;  // interleaved stereo
  size_t frames() const { return pcm.size() / 2; }
};

// Reads the RIFF chunks in order: "fmt " must say PCM, 2 channels, 16 bits before "data".
Wav readWav(const char* path) {
  // Only a regular file: a FIFO or a device would leave the read waiting.
  struct stat st {};
  if (stat(path, &st) != 0) fail(path, strerror(errno));
  if (!S_ISREG(st.st_mode)) fail(path, "not a regular file");
  FILE* f = fopen(path, "rb");
  if (!f) fail(path, strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t buf[1 << 16];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  const bool readError = ferror(f) != 0;
  fclose(f);
  if (readError) fail(path, "read error");
  if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    fail(path, "not a RIFF WAVE file");
  Wav w;
  bool haveFormat = false;
  size_t off = 12;
  while (off + 8 <= bytes.size()) {
    const uint8_t* c = bytes.data() + off;
    const uint32_t size = le32(c + 4);
    const size_t body = off + 8;
    // The capture's writer may leave a data chunk's size short of what follows; take what is there.
    const size_t avail = std::min<size_t>(size, bytes.size() - body);
    if (memcmp(c, "fmt ", 4) == 0) {
      if (avail < 16) fail(path, "format chunk too short");
      const uint8_t* fm = bytes.data() + body;
      if (le16(fm) != 1 || le16(fm + 2) != 2 || le16(fm + 14) != 16)
        fail(path, "not 16-bit stereo PCM (the only form read)");
      w.rate = le32(fm + 4);
      if (w.rate == 0) fail(path, "sample rate 0");
      haveFormat = true;
    } else if (memcmp(c, "data", 4) == 0) {
      if (!haveFormat) fail(path, "data before the format chunk");
      w.pcm.resize(avail / 4 * 2);
      for (size_t i = 0; i < w.pcm.size(); ++i) w.pcm[i] = static_cast<int16_t>(le16(bytes.data() + body + 2 * i));
      return w;
    }
    if (avail < size) break;
    off = body + size + (size & 1);
  }
  fail(path, haveFormat ? "no data chunk" : "no format chunk");
}

double dbfs(double share) { return share > 0 ? 20.0 * std::log10(share) : -INFINITY; }

// Pearson correlation of left and right over frames [from, to); NaN where either is silent.
struct Sums {
  double ll = 0, rr = 0, lr = 0;
  void add(int l, int r) { ll += double(l) * l, rr += double(r) * r, lr += double(l) * r; }
  double correlation() const { return ll > 0 && rr > 0 ? lr / std::sqrt(ll * rr) : NAN; }
};

void report(const char* path) {
  const Wav w = readWav(path);
  const size_t n = w.frames();
  printf("%s: %zu frames, %.3f s at %u Hz\n", path, n, double(n) / w.rate, w.rate);
  if (n == 0) return;

  int peak = 0;
  size_t clipped = 0;
  Sums all;
  for (size_t i = 0; i < n; ++i) {
    const int l = w.pcm[2 * i], r = w.pcm[2 * i + 1];
    peak = std::max({peak, std::abs(l), std::abs(r)});
    clipped += (l <= -32768 || l >= 32767) + (r <= -32768 || r >= 32767);
    all.add(l, r);
  }
  printf("sample peak %.2f dBFS, clipped samples %zu\n", dbfs(peak / 32768.0), clipped);

  // One-second windows every tenth of a second; a window quieter than -60 dBFS in either
  // channel has no meaningful correlation and is left out.
  const size_t win = w.rate, hop = std::max<size_t>(1, w.rate / 10);
  const double quiet = win * std::pow(32768.0 * 0.001, 2);
  double lowest = INFINITY, lowestAt = 0;
  size_t windows = 0;
  for (size_t s = 0; s + win <= n; s += hop) {
    Sums ws;
    for (size_t i = s; i < s + win; ++i) ws.add(w.pcm[2 * i], w.pcm[2 * i + 1]);
    if (ws.ll < quiet || ws.rr < quiet) continue;
    ++windows;
    const double c = ws.correlation();
    if (c < lowest) lowest = c, lowestAt = double(s) / w.rate;
  }
  printf("L/R correlation %.3f; lowest over a 1 s window ", all.correlation());
  if (windows) printf("%.3f (at %.1f s, of %zu windows)\n", lowest, lowestAt, windows);
  else printf("none (no window with sound)\n");

  // Stops: sound followed by 100 ms or more of exact silence, and the end of the file.
  auto silent = [&](size_t i) { return w.pcm[2 * i] == 0 && w.pcm[2 * i + 1] == 0; };
  const size_t gap = std::max<size_t>(1, w.rate / 10), last1 = std::max<size_t>(1, w.rate / 1000),
               last50 = std::max<size_t>(1, w.rate / 20);
  auto stopAt = [&](size_t end, const char* what) {  // `end`: the first frame of the silence
    int into = 0, step = 0;
    double energy = 0;
    into = std::max(std::abs(int{w.pcm[2 * end - 2]}), std::abs(int{w.pcm[2 * end - 1]}));
    for (size_t i = end > last1 ? end - last1 : 1; i < end; ++i)
      for (int c = 0; c < 2; ++c) step = std::max(step, std::abs(w.pcm[2 * i + c] - w.pcm[2 * i - 2 + c]));
    const size_t from = end > last50 ? end - last50 : 0;
    for (size_t i = 2 * from; i < 2 * end; ++i) energy += double(w.pcm[i]) * w.pcm[i];
    printf("%s at %.3f s: step into silence %.4f, largest step in the last 1 ms %.4f, last 50 ms at %.1f dBFS\n",
           what, double(end) / w.rate, into / 32768.0, step / 32768.0,
           dbfs(std::sqrt(energy / double(2 * (end - from))) / 32768.0));
  };
  // Runs of sound [i, j), each followed by silence [j, k).
  size_t i = 0;
  while (i < n && silent(i)) ++i;
  while (i < n) {
    size_t j = i;
    while (j < n && !silent(j)) ++j;
    size_t k = j;
    while (k < n && silent(k)) ++k;
    if (j == n) stopAt(n, "end of the file");
    else if (k == n) stopAt(j, "stop, silent to the end");
    else if (k - j >= gap) stopAt(j, "stop");
    i = k;
  }
}

}  // namespace

int main(int argc, char** argv) {
  setProgramName("soundstat");
  if (argc < 2 || !strcmp(argv[1], "--help")) {
    fprintf(argc < 2 ? stderr : stdout,
            "usage: soundstat FILE.wav...\n"
            "  Prints the sample peak, clipped samples, the L/R correlation (whole file and the\n"
            "  lowest over 1 s windows) and each stop into silence with the step that ends it.\n");
    return argc < 2 ? 2 : 0;
  }
  for (int a = 1; a < argc; ++a) report(argv[a]);
  return 0;
}
