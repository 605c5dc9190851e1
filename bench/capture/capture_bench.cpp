// The whole capture path at the default settings: frames sampled 60 times a second, handed to
// the encoder (which drops the repeats, scales to 1600x1200 and encodes), then the music muxed
// in and the video put in place. The frames are drawn here: a moving, shaded texture with a
// little grain, new every other sample as the parts draw about 30 a second. One run of 20 s of
// show; the rate counters are samples and new frames per second of wall time (the encoder runs
// in processes of its own, so only wall time tells).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "src/capture/capture.h"
#include "src/options.h"

namespace {

void drawFrame(std::vector<uint32_t>& screen, int n, uint32_t& seed) {
  const double t = n * 0.05;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double dx = x - 160.0, dy = y - 100.0;
      const double r = std::sqrt(dx * dx + dy * dy) + 1.0;
      const int u = static_cast<int>(2000.0 / r + t * 40.0), v = static_cast<int>(std::atan2(dy, dx) * 40.0 + t * 10.0);
      seed = seed * 1103515245u + 12345u;
      const int grain = static_cast<int>((seed >> 16) & 7);
      const int shade = std::min(255.0, r * 1.6);
      const int texel = ((u ^ v) & 63) * 4;
      const int c = texel * shade / 255 + grain;
      screen[static_cast<size_t>(y) * 320 + x] =
          static_cast<uint32_t>(std::min(c, 255) << 16 | (c * 3 / 4) << 8 | (c / 2));
    }
  }
}

void BM_CaptureDefault(benchmark::State& state) {
  char folder[] = "/tmp/quillimar-capture-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("cannot make a temporary folder");
    return;
  }
  const std::string out = std::string(folder) + "/bench.mkv";
  Options options;
  options.capturePath = out;
  options.quiet = true;
  constexpr int kSamples = 20 * 60;
  std::vector<uint32_t> screen(320 * 200, 0);
  uint32_t seed = 1;
  clockSetMode(ClockMode::Virtual);
  for (auto _ : state) {
    clockSetNow(0);
    startCapture(options, screen.data());
    for (int i = 0; i < kSamples; ++i) {
      // The frame presented at sample i replaces the one before it once the samples before
      // it have been taken.
      const uint32_t now = static_cast<uint32_t>(i * 1000 / 60);
      captureUpTo(now);
      if (i % 2 == 0) drawFrame(screen, i / 2, seed);
      clockSetNow(now + 1);
    }
    clockSetNow(kSamples * 1000 / 60);
    finishCapture();
  }
  state.counters["samples/s"] = benchmark::Counter(kSamples, benchmark::Counter::kIsRate);
  state.counters["frames/s"] = benchmark::Counter(kSamples / 2, benchmark::Counter::kIsRate);
  unlink(out.c_str());
  rmdir(folder);
}
BENCHMARK(BM_CaptureDefault)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
