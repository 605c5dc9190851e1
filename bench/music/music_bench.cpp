// Rendering speed of the module player in virtual time, as seconds of music per second.
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <vector>

#include "platform/clock.h"
#include "platform/modplayer.h"
#include "tools/xmwriter/xmwriter.h"

namespace {

// A busy module: every channel strikes a note every other row, with 16-bit looped samples,
// volume envelopes, vibrato and volume slides, so every mixer path runs.
std::vector<uint8_t> busyModule(int channels) {
  xm::Module m;
  m.channels = channels;
  m.speed = 4;
  m.tempo = 140;
  m.orders = {0, 1, 0, 1};
  for (int p = 0; p < 2; ++p) {
    int n = m.addPattern(64);
    for (int r = 0; r < 64; r += 2)
      for (int c = 0; c < channels; ++c) {
        xm::Cell& cell = m.patterns[static_cast<size_t>(n)].at(r, c);
        cell.note = xm::note(3 + (c % 3), (r / 2 + c * 5 + p * 7) % 12);
        cell.instrument = static_cast<uint8_t>(1 + c % 4);
        cell.volume = xm::volumeColumn(40 + (c * 3) % 24);
        if (r % 8 == 2) {
          cell.effect = xm::kVibrato;
          cell.param = 0x46;
        } else if (r % 8 == 6) {
          cell.effect = xm::kVolumeSlide;
          cell.param = 0x02;
        }
      }
  }
  for (int i = 0; i < 4; ++i) {
    xm::Instrument ins;
    xm::Sample s;
    const int period = 32 << (i % 3);
    for (int k = 0; k < 8 * period; ++k)
      s.pcm16.push_back(static_cast<int16_t>(12000 * std::sin(2 * M_PI * k / period) +
                                             4000 * std::sin(6 * M_PI * k / period)));
    s.loop = i == 3 ? xm::Loop::PingPong : xm::Loop::Forward;
    s.loopStart = static_cast<uint32_t>(period);
    s.loopLength = static_cast<uint32_t>(6 * period);
    ins.samples.push_back(s);
    ins.volumeEnvelope.enabled = true;
    ins.volumeEnvelope.points = {{0, 64}, {8, 48}, {40, 20}, {120, 0}};
    ins.fadeout = 0x200;
    m.instruments.push_back(ins);
  }
  std::vector<uint8_t> bytes;
  xm::writeXm(m, bytes);
  return bytes;
}

void discard(const int16_t*, size_t, void*) {}

// The player pumped by the virtual clock in 33 ms frames, as the show's parts wait.
void BM_VirtualTimePlayer(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  std::vector<uint8_t> bytes = busyModule(channels);
  clockSetMode(ClockMode::Virtual);
  clockSetNow(0);
  modSetSink(discard, nullptr);
  if (!modInit(-1, 44100, 0) || !modMusicLoad(true, bytes.data(), 0, static_cast<uint32_t>(bytes.size()), 5) ||
      !modMusicPlay()) {
    state.SkipWithError("player did not start");
    modFree();
    return;
  }
  uint64_t ms = 0;
  for (auto _ : state) {
    for (int i = 0; i < 30; ++i) waitUntil(timeGetTime() + 33);  // ~1 s of music
    ms += 30 * 33;
  }
  modFree();
  modSetSink(nullptr, nullptr);
  clockSetMode(ClockMode::Real);
  state.counters["music_s_per_s"] = benchmark::Counter(static_cast<double>(ms) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VirtualTimePlayer)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// libopenmpt alone in 4096-frame blocks: the cost of the player's slicing and sync checks
// is the difference to the benchmark above.
void BM_DecoderAlone(benchmark::State& state) {
  std::vector<uint8_t> bytes = busyModule(static_cast<int>(state.range(0)));
  openmpt_module* mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  openmpt_module_set_repeat_count(mod, -1);
  std::vector<float> buf(2 * 4096);
  uint64_t frames = 0;
  for (auto _ : state) {
    for (int i = 0; i < 11; ++i)  // ~1 s
      frames += openmpt_module_read_interleaved_float_stereo(mod, 44100, 4096, buf.data());
  }
  openmpt_module_destroy(mod);
  state.counters["music_s_per_s"] =
      benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecoderAlone)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
