// The writer's output as libopenmpt reads and plays it.
#include <libopenmpt/libopenmpt.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/music/xm_fixture.h"
#include "tools/xmwriter/xmwriter.h"

namespace {

using ModPtr = std::unique_ptr<openmpt_module, void (*)(openmpt_module*)>;

// A writer refusal is only a non-fatal expectation, so the bytes are still handed to libopenmpt. A
// module it cannot parse comes back as a null ModPtr, which callers catch with ASSERT_TRUE.
ModPtr load(const xm::Module& m) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(xm::writeXm(m, bytes, &error)) << error;
  openmpt_module* mod = openmpt_module_create_from_memory2(
      bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr);
  return ModPtr(mod, openmpt_module_destroy);
}

// Renders `seconds` of mono-summed audio at 44100 Hz without interpolation or ramping, so a
// constant sample comes out as a constant level.
std::vector<float> render(openmpt_module* mod, double seconds) {
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, 0);
  std::vector<float> stereo(static_cast<size_t>(seconds * 44100) * 2);
  // got can be smaller than asked for, because playback stops at the song's end under the default
  // repeat count. The mono result has only the frames actually rendered.
  size_t got = openmpt_module_read_interleaved_float_stereo(mod, 44100, stereo.size() / 2, stereo.data());
  std::vector<float> mono(got);
  // Left and right are summed, so a centred channel counts twice.
  for (size_t i = 0; i < got; ++i) mono[i] = stereo[2 * i] + stereo[2 * i + 1];
  return mono;
}

// Min and max over [from, to) seconds.
std::pair<float, float> range(const std::vector<float>& v, double from, double to) {
  // If the window holds no frames, the sentinels come back unchanged, with lo above hi.
  float lo = 1e9f, hi = -1e9f;
  // Both bounds are truncated to whole frames and clipped at the rendered length.
  for (size_t i = static_cast<size_t>(from * 44100); i < static_cast<size_t>(to * 44100) && i < v.size(); ++i) {
    lo = std::min(lo, v[i]);
    hi = std::max(hi, v[i]);
  }
  return {lo, hi};
}

// One instrument holding `sample`, played once at C-4 on row 0 of a 64-row pattern.
xm::Module singleNote(const xm::Sample& sample) {
  xm::Module m;
  m.channels = 2;
  m.orders = {0};
  m.addPattern(64);
  // The cell fields go in the order the other tests use: note, instrument (1 names the first
  // instrument), volume column, effect, parameter.
  m.patterns[0].at(0, 0) = {xm::note(4, 0), 1, 0, 0, 0};
  xm::Instrument ins;
  ins.samples.push_back(sample);
  m.instruments.push_back(ins);
  return m;
}

TEST(XmWriter, SongLayoutAndPatternCellsReadBack) {
  // This fixture has 3 patterns of 32 rows played as 2, 0, 1, 2. It gives channel 0 a note every 4
  // rows, which the cell checks below rely on.
  xm::Module m = makeFixtureModule({.channels = 6, .speed = 5, .tempo = 150, .rows = 32,
                                    .patterns = 3, .orders = {2, 0, 1, 2}});
  // A full cell (written unpacked) and cells with single fields (written packed).
  m.patterns[1].at(7, 5) = {xm::note(7, 11), 1, xm::volumeColumn(40), xm::kSetVolume, 0x30};
  m.patterns[1].at(8, 3) = {xm::kKeyOff, 0, 0, 0, 0};
  // The break sits on pattern 2's last row, so it does not shorten the song timed below.
  m.patterns[2].at(31, 2) = {0, 0, 0, xm::kPatternBreak, 0};
  // This cell carries only a parameter, with effect 0, to exercise the packed form for that field
  // alone.
  m.patterns[2].at(30, 1) = {0, 0, 0, 0, 0x3C};
  m.patterns[0].at(0, 4) = {0, 0, xm::volumeColumn(64), 0, 0};
  ModPtr mod = load(m);
  ASSERT_TRUE(mod);
  openmpt_module* p = mod.get();
  auto metadata = [p](const char* key) {
    const char* v = openmpt_module_get_metadata(p, key);
    std::string s = v ? v : "";
    openmpt_free_string(v);
    return s;
  };
  EXPECT_EQ(metadata("type"), "xm");
  EXPECT_EQ(metadata("title"), "fixture");
  EXPECT_EQ(openmpt_module_get_num_channels(p), 6);
  EXPECT_EQ(openmpt_module_get_num_orders(p), 4);
  EXPECT_EQ(openmpt_module_get_num_patterns(p), 3);
  EXPECT_EQ(openmpt_module_get_num_instruments(p), 1);
  EXPECT_EQ(openmpt_module_get_num_samples(p), 1);
  EXPECT_EQ(openmpt_module_get_order_pattern(p, 0), 2);
  EXPECT_EQ(openmpt_module_get_order_pattern(p, 3), 2);
  EXPECT_EQ(openmpt_module_get_pattern_num_rows(p, 1), 32);
  // These read the module's initial speed and tempo, since nothing has been rendered yet.
  EXPECT_EQ(openmpt_module_get_current_speed(p), 5);
  EXPECT_EQ(openmpt_module_get_current_tempo(p), 150);

  struct Expect { int pat, row, ch, cmd, value; };
  const Expect cases[] = {
      {1, 7, 5, OPENMPT_MODULE_COMMAND_NOTE, 12 + xm::note(7, 11)},  // libopenmpt numbers notes an octave up
      {1, 7, 5, OPENMPT_MODULE_COMMAND_INSTRUMENT, 1},
      {1, 7, 5, OPENMPT_MODULE_COMMAND_VOLUME, 40},
      {1, 7, 5, OPENMPT_MODULE_COMMAND_PARAMETER, 0x30},
      {1, 8, 3, OPENMPT_MODULE_COMMAND_NOTE, 255},  // key off
      {1, 8, 3, OPENMPT_MODULE_COMMAND_INSTRUMENT, 0},
      {2, 31, 2, OPENMPT_MODULE_COMMAND_PARAMETER, 0},
      {2, 30, 1, OPENMPT_MODULE_COMMAND_PARAMETER, 0x3C},
      {0, 0, 4, OPENMPT_MODULE_COMMAND_VOLUME, 64},
      {0, 0, 0, OPENMPT_MODULE_COMMAND_NOTE, 12 + xm::note(4, 0)},
      {0, 1, 0, OPENMPT_MODULE_COMMAND_NOTE, 0},
  };
  // Every case names a single pattern, row, channel and field, so a mismatch report points at one
  // cell.
  for (const Expect& e : cases)
    EXPECT_EQ(openmpt_module_get_pattern_row_channel_command(p, e.pat, e.row, e.ch, e.cmd), e.value)
        << "pattern " << e.pat << " row " << e.row << " channel " << e.ch << " command " << e.cmd;
  // Speed 5 at 150 BPM (735-frame ticks) over 4 orders of 32 rows.
  EXPECT_NEAR(openmpt_module_get_duration_seconds(p), 128 * 5 * 2.5 / 150, 1e-6);
}

TEST(XmWriter, RestartPositionIsWhereTheSongLoops) {
  // The default speed 3 and tempo 125 give 60 ms rows. 48 rows therefore end at 2.88 s, and
  // playback restarts at order 1.
  ModPtr mod = load(makeFixtureModule({.rows = 16, .patterns = 2, .orders = {0, 1, 0}, .restart = 1}));
  ASSERT_TRUE(mod);
  // A repeat count of -1 makes libopenmpt loop forever, so rendering past the end wraps to the
  // restart position instead of stopping.
  openmpt_module_set_repeat_count(mod.get(), -1);
  // 3 orders of 16 rows at 60 ms: the loop starts at 2.88 s; look 0.1 s after it.
  std::vector<float> buf(static_cast<size_t>(2.98 * 44100) * 2);
  openmpt_module_read_interleaved_float_stereo(mod.get(), 44100, buf.size() / 2, buf.data());
  EXPECT_EQ(openmpt_module_get_current_order(mod.get()), 1);
  // 0.1 s past the wrap is 1.67 rows of 60 ms, which lands on row 1 of order 1.
  EXPECT_EQ(openmpt_module_get_current_row(mod.get()), 1);
}

// A sample of two constant halves decodes to two steady levels only if its delta coding is
// right; a loop over the second half (at frame, not byte, offsets) keeps that level sounding
// after the sample's end, and a volume envelope silences it.
TEST(XmWriter, SampleDataLoopsAndEnvelopesPlay) {
  struct Case {
    const char* name;
    bool sixteen;
    xm::Loop loop;
    bool envelope;
    bool soundingAtHalfSecond;
  };
  const Case cases[] = {
      {"8-bit one-shot", false, xm::Loop::None, false, false},
      {"8-bit forward loop", false, xm::Loop::Forward, false, true},
      {"16-bit ping-pong loop", true, xm::Loop::PingPong, false, true},
      {"16-bit forward loop", true, xm::Loop::Forward, false, true},
      {"16-bit one-shot", true, xm::Loop::None, false, false},
      {"looped, envelope to zero", false, xm::Loop::Forward, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xm::Sample s;
    // 2000 frames (0.24 s at C-4): a short ramp, level 80 up to frame 999, then level 40.
    for (int i = 0; i < 2000; ++i) {
      // The first four frames are 0, 20, 40 and 60. Frames 4 to 999 are 80 and frames 1000 to 1999
      // are 40.
      int v = i < 4 ? 20 * i : i < 1000 ? 80 : 40;
      // Scaling by 256 gives the 16-bit sample the same level as the 8-bit one.
      if (c.sixteen) s.pcm16.push_back(static_cast<int16_t>(v * 256));
      else s.pcm8.push_back(static_cast<int8_t>(v));
    }
    s.loop = c.loop;
    s.loopStart = 1000;
    // The loop covers frames 1000 to 1999, the half at level 40, so a looped sample repeats only
    // that level.
    s.loopLength = 1000;
    xm::Module m = singleNote(s);
    if (c.envelope) {
      m.instruments[0].volumeEnvelope.enabled = true;
      // The points are (tick, value) pairs. The volume holds at 64 through tick 10 and is zero
      // from tick 12, so the loop keeps playing but makes no sound.
      m.instruments[0].volumeEnvelope.points = {{0, 64}, {10, 64}, {12, 0}};
    }
    ModPtr mod = load(m);
    ASSERT_TRUE(mod);
    std::vector<float> out = render(mod.get(), 0.6);
    // Frames 418..836 play between 0.05 s and 0.1 s: one steady non-zero level.
    auto [lo, hi] = range(out, 0.05, 0.1);
    // A positive floor shows that the first half decoded to a non-zero level. The small spread
    // shows that it stayed constant.
    EXPECT_GT(lo, 0.05f);
    EXPECT_LT(hi - lo, 1e-3f);
    auto [lo2, hi2] = range(out, 0.45, 0.55);
    if (c.soundingAtHalfSecond) {  // inside the loop: half the first level, steady
      // After the 0.24 s sample end, only the loop can sound. Level 40 against the first half's 80
      // gives half the first window's level.
      EXPECT_NEAR(lo2, lo / 2, 1e-3f);
      EXPECT_NEAR(hi2, hi / 2, 1e-3f);
    } else {
      // One-shots have ended by this point, and the envelope case is at volume zero.
      EXPECT_LT(std::max(std::fabs(lo2), std::fabs(hi2)), 1e-4f);
    }
  }
}

TEST(XmWriter, OutOfRangeModulesAreRefused) {
  // Each case breaks the default fixture (4 channels, 2 patterns of 16 rows, orders 0 and 1, one
  // 64-frame looped sample) in exactly one way. For example, a restart of 2 lies past the two
  // orders, and a loop length of 65 overruns the 64 frames.
  const std::pair<const char*, std::function<void(xm::Module&)>> cases[] = {
      {"no orders", [](xm::Module& m) { m.orders.clear(); }},
      {"order names a missing pattern", [](xm::Module& m) { m.orders.push_back(9); }},
      {"restart past the orders", [](xm::Module& m) { m.restart = 2; }},
      {"33 channels", [](xm::Module& m) { m.channels = 33; }},
      {"speed 0", [](xm::Module& m) { m.speed = 0; }},
      {"tempo 31", [](xm::Module& m) { m.tempo = 31; }},
      {"pattern narrower than the module", [](xm::Module& m) { m.patterns[1] = xm::Pattern(16, 3); }},
      {"257 rows", [](xm::Module& m) { m.patterns[0] = xm::Pattern(257, 4); }},
      {"note 98", [](xm::Module& m) { m.patterns[0].at(1, 1).note = 98; }},
      {"missing instrument", [](xm::Module& m) { m.patterns[0].at(1, 1).instrument = 2; }},
      {"loop past the end", [](xm::Module& m) { m.instruments[0].samples[0].loopLength = 65; }},
      {"empty loop", [](xm::Module& m) { m.instruments[0].samples[0].loopLength = 0; }},
      {"both sample widths", [](xm::Module& m) { m.instruments[0].samples[0].pcm16 = {1}; }},
      {"keymap to a missing sample", [](xm::Module& m) { m.instruments[0].keymap[40] = 1; }},
      {"13 envelope points", [](xm::Module& m) {
         auto& e = m.instruments[0].volumeEnvelope;
         for (uint16_t i = 0; i < 13; ++i) e.points.push_back({i, 10});
       }},
      {"envelope ticks not increasing", [](xm::Module& m) {
         m.instruments[0].panningEnvelope.points = {{5, 10}, {5, 20}};
       }},
      {"sustain point past the envelope", [](xm::Module& m) {
         auto& e = m.instruments[0].volumeEnvelope;
         e.points = {{0, 64}};
         e.sustain = true;
         // The envelope has one point, so index 1 lies past its end.
         e.sustainPoint = 1;
       }},
      {"name of 21 characters", [](xm::Module& m) { m.name = std::string(21, 'x'); }},
  };
  for (const auto& [name, spoil] : cases) {
    xm::Module m = makeFixtureModule();
    spoil(m);
    // Starting the output non-empty lets the check below show that a refusal clears it, rather
    // than leaving earlier bytes behind.
    std::vector<uint8_t> out{1, 2, 3};
    std::string error;
    EXPECT_FALSE(xm::writeXm(m, out, &error)) << name;
    EXPECT_TRUE(out.empty()) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
}

}  // namespace
