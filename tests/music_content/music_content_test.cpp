// The generated music modules as the show plays them: read from the built archive, unpacked as
// the packed loader does, played through the module player in virtual time against the show's
// own sync tables. Also checks that the synthesised instruments play in tune.
#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cfl/cfl.h"
#include "platform/clock.h"
#include "platform/modplayer.h"
#include "src/music.h"
#include "tools/mkdata/music/kit.h"
#include "tools/mkdata/music/score.h"
#include "files/members.h"

namespace {

constexpr int kRate = kShowSampleRate;

struct ModuleCase {
  const char* member;
  uint32_t packed;
  uint32_t capacity;
  const SyncPoint* table;
  int count;
};

const ModuleCase kModule1 = {members::kModule1.name, members::kModule1.packed,
                             members::kModule1.unpacked, kModule1Syncs, kModule1SyncCount};
const ModuleCase kModule2 = {members::kModule2.name, members::kModule2.packed,
                             members::kModule2.unpacked, kModule2Syncs, kModule2SyncCount};

// The block the show hands to the player: the member unpacked into its full capacity.
std::vector<uint8_t> unpackMember(const ModuleCase& c) {
  static const bool lzoReady = lzo_init() == LZO_E_OK;
  EXPECT_TRUE(lzoReady);
  const std::string path = std::string(QTEST_BINARY_DIR) + "/quillimar20.dat";
  CFL archive;
  if (!archive.open(path.c_str())) {
    ADD_FAILURE() << "no archive at " << path << " (build the quillimar_data target)";
    return {};
  }
  uint32_t size = 0;
  uint8_t* stream = archive.loadMember(c.member, size);
  if (!stream) {
    ADD_FAILURE() << c.member << " missing";
    return {};
  }
  EXPECT_EQ(size, c.packed) << c.member;
  std::vector<uint8_t> block(c.capacity, 0);
  lzo_uint len = block.size();
  const int r = lzo1x_decompress_safe(stream, size, block.data(), &len, nullptr);
  delete[] stream;
  EXPECT_EQ(r, LZO_E_OK) << c.member << " does not unpack within its capacity";
  return r == LZO_E_OK ? block : std::vector<uint8_t>{};
}

struct Fired {
  int count = 0;
  uint32_t firstMs = 0;
};
uint32_t g_start = 0;
void onSync(uint32_t, uint32_t, void* user) {
  auto* f = static_cast<Fired*>(user);
  if (f->count++ == 0) f->firstMs = timeGetTime() - g_start;
}
void collect(const int16_t* frames, size_t n, void* user) {
  auto* pcm = static_cast<std::vector<int16_t>*>(user);
  pcm->insert(pcm->end(), frames, frames + 2 * n);
}

struct Playback {
  std::vector<int16_t> pcm;  // interleaved stereo from the start of playback
  std::vector<Fired> fired;  // per table entry, counted over one pass through the song
  double passSeconds = 0;
};

// Plays one pass through the song (plus `extraSeconds` into its loop for the audio) with a
// repeating sync on every table position, counting the arrivals of the first pass.
Playback play(const std::vector<uint8_t>& block, const ModuleCase& c, double extraSeconds) {
  Playback p;
  p.fired.resize(static_cast<size_t>(c.count));
  clockSetMode(ClockMode::Virtual);
  clockSetNow(1000);
  if (!modInit(-1, kRate, 0)) {
    ADD_FAILURE() << "player does not start";
    return p;
  }
  if (!modMusicLoad(true, block.data(), 0, static_cast<uint32_t>(block.size()), kModRamp | kModLoop)) {
    ADD_FAILURE() << c.member << " does not load";
    modFree();
    return p;
  }
  for (int i = 0; i < c.count; ++i) {
    const SyncPoint& s = c.table[i];
    EXPECT_NE(modMusicSetSync(kModSyncPos, s.order | (static_cast<uint32_t>(s.row) << 16), onSync,
                              &p.fired[static_cast<size_t>(i)]), 0u);
  }
  p.passSeconds = modMusicGetLength();
  modSetSink(collect, &p.pcm);
  g_start = timeGetTime();
  modMusicPlay();
  const uint32_t passMs = static_cast<uint32_t>(p.passSeconds * 1000.0);
  std::vector<Fired> firstPass;
  for (uint32_t t = 0; t < passMs + extraSeconds * 1000.0; t += 10) {
    waitUntil(timeGetTime() + 10);
    if (firstPass.empty() && t + 10 >= passMs) firstPass = p.fired;
  }
  modSetSink(nullptr, nullptr);
  modFree();
  p.fired = firstPass;
  return p;
}

double dbfs(double v) { return 20.0 * std::log10(std::max(v, 1e-9)); }

// Peak (dBFS) and the quietest and loudest RMS (dBFS) of any 10-second window up to `endMs`,
// in steps of one second.
struct Levels {
  int peak = 0;
  double quietest = 0, loudest = -200;
  double quietestAt = 0;
};
Levels levels(const std::vector<int16_t>& pcm, uint32_t endMs) {
  Levels l;
  const size_t second = 2 * kRate;
  const size_t seconds = std::min(pcm.size() / second, static_cast<size_t>(endMs / 1000));
  std::vector<double> energy(seconds, 0.0);
  for (size_t s = 0; s < seconds; ++s)
    for (size_t i = s * second; i < (s + 1) * second; ++i) {
      energy[s] += double(pcm[i]) * pcm[i];
      l.peak = std::max(l.peak, std::abs(int(pcm[i])));
    }
  l.quietest = 200;
  for (size_t s = 0; s + 10 <= seconds; ++s) {
    double e = 0;
    for (size_t k = s; k < s + 10; ++k) e += energy[k];
    const double rms = dbfs(std::sqrt(e / (10.0 * second)) / 32768.0);
    if (rms < l.quietest) l.quietest = rms, l.quietestAt = double(s);
    l.loudest = std::max(l.loudest, rms);
  }
  return l;
}

// Brightness-weighted energy (of the first difference) in [fromMs, toMs): a crash or a hit
// shows as a jump in it.
double edge(const std::vector<int16_t>& pcm, double fromMs, double toMs) {
  const size_t a = static_cast<size_t>(fromMs * kRate / 1000.0), b = static_cast<size_t>(toMs * kRate / 1000.0);
  double e = 0;
  for (size_t f = std::max<size_t>(a, 1); f < b && 2 * f + 1 < pcm.size(); ++f)
    for (int ch = 0; ch < 2; ++ch) {
      const double d = double(pcm[2 * f + ch]) - pcm[2 * (f - 1) + ch];
      e += d * d;
    }
  return e / double(std::max<size_t>(b - a, 1));
}

// RMS level (dBFS) of both channels over [fromMs, toMs).
double levelDb(const std::vector<int16_t>& pcm, double fromMs, double toMs) {
  const size_t a = 2 * static_cast<size_t>(fromMs * kRate / 1000.0), b = 2 * static_cast<size_t>(toMs * kRate / 1000.0);
  double e = 0;
  for (size_t i = a; i < b && i < pcm.size(); ++i) e += double(pcm[i]) * pcm[i];
  return dbfs(std::sqrt(e / double(std::max<size_t>(b - a, 1))) / 32768.0);
}

uint32_t firedAt(const Playback& p, const ModuleCase& c, const SyncPoint& point) {
  for (int i = 0; i < c.count; ++i)
    if (c.table[i] == point) return p.fired[static_cast<size_t>(i)].firstMs;
  ADD_FAILURE() << "no sync " << int{point.flag} << " in " << c.member;
  return 0;
}

// Every position fires once per pass, the sound stays clear of clipping and of silence until the
// last part that listens to the module ends, and the picture's flashes get a hit on their row.
void checkModule(const ModuleCase& c, double extraSeconds, const SyncPoint& last,
                 double partEndsAfterLastSync, const std::vector<SyncPoint>& hits) {
  const std::vector<uint8_t> block = unpackMember(c);
  ASSERT_FALSE(block.empty());
  const Playback p = play(block, c, extraSeconds);
  ASSERT_EQ(p.fired.size(), static_cast<size_t>(c.count));
  for (int i = 0; i < c.count; ++i)
    EXPECT_EQ(p.fired[static_cast<size_t>(i)].count, 1)
        << c.member << " sync " << i << " at " << int(c.table[i].order) << "," << int(c.table[i].row);

  const uint32_t endMs = firedAt(p, c, last) + static_cast<uint32_t>(partEndsAfterLastSync * 1000);
  const Levels l = levels(p.pcm, endMs);
  EXPECT_LT(l.peak, 32767) << c.member << " clips";
  EXPECT_GT(l.quietest, -36.0) << c.member << " near-silent around " << l.quietestAt << " s";
  EXPECT_LT(l.loudest, -10.0) << c.member << " too loud";

  // A module the show stops where its last part ends has rung out by then: the stop cuts nothing.
  if (c.member == kModule1.member) {
    const double t = firedAt(p, c, last);
    EXPECT_LT(levelDb(p.pcm, t - 300, t + 30), -70.0) << c.member << " still sounds where the show stops it";
  }

  for (const SyncPoint& hit : hits) {
    const double t = firedAt(p, c, hit);
    const double before = edge(p.pcm, t - 60, t - 5), after = edge(p.pcm, t, t + 55);
    EXPECT_GT(after, 2.0 * before) << c.member << ": no hit on " << int{hit.order} << "," << int{hit.row}
                                   << " (" << before << " -> " << after << ")";
  }
}

TEST(MusicContent, Module1SyncsLevelsAndHits) {
  // The fades after the waves part take under a second.
  checkModule(kModule1, 0.0, syncs::wavesEnd, 0.5,
              {syncs::lightsKick, syncs::lightsBurnOut, syncs::wavesBlend, syncs::wavesSlide,
               syncs::wavesEmblem, syncs::wavesFade});
}

TEST(MusicContent, Module2SyncsLevelsAndHits) {
  // The credits start where the tunnel ends and run for about two minutes, into the loop. Hits
  // on the flashes and scene changes, then the chord stabs on the logo cues.
  checkModule(kModule2, 50.0, syncs::tunnelEnd, 120.0,
              {syncs::planetFlash, syncs::planetMoon, syncs::planetEmblemC, syncs::planetLastFlash,
               syncs::translucentFlash1, syncs::translucentFlashEnv, syncs::translucentFlash3,
               syncs::mirrorFlashA, syncs::mirrorFlashB, syncs::mirrorFlashC, syncs::sceneFlash1,
               syncs::sceneFlash2, syncs::sceneFlash3, syncs::sceneFlash4, syncs::tunnelEnd,
               syncs::planetWordsD1, syncs::planetWordsA1, syncs::planetWordsC1, syncs::planetWordsD1Off,
               syncs::planetWordsA1Off, syncs::planetWordsC1Off, syncs::planetWordsD2, syncs::planetWordsA2,
               syncs::planetWordsB2, syncs::planetWordsD2Off, syncs::planetWordsA2Off, syncs::planetWordsB2Off,
               syncs::mirrorLogos1A, syncs::mirrorLogos1C, syncs::mirrorObject, syncs::mirrorLogos2B});
}

// Each tonal instrument of the kit, played at a known note, sounds that note's frequency.
TEST(MusicContent, InstrumentsPlayInTune) {
  using namespace mkdata::music;
  xm::Module mod;
  mod.channels = 1;
  mod.tempo = 125;
  mod.speed = 6;
  KitOptions kit;
  kit.padCycles = 40;  // a short pad loop keeps the test quick; tuning does not depend on it
  addKit(mod, kit, true);
  struct Case {
    Ins ins;
    int pitch;       // MIDI
    uint32_t skipMs;  // past the attack
  };
  const Case cases[] = {{kBass, 45, 80}, {kPad, 69, 80}, {kLead, 81, 80}, {kPluck, 69, 80},
                        {kBell, 81, 80}, {kStab, 69, 40}, {kChoir, 69, 80}, {kBlip, 93, 5}};
  for (const Case& c : cases) {
    mod.patterns.assign(1, xm::Pattern(64, 1));
    mod.patterns[0].at(0, 0) = {static_cast<uint8_t>(xmNote(c.pitch)), static_cast<uint8_t>(c.ins), 0x50, 0, 0};
    mod.orders = {0};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(xm::writeXm(mod, bytes));
    clockSetMode(ClockMode::Virtual);
    clockSetNow(0);
    ASSERT_TRUE(modInit(-1, kRate, 0));
    ASSERT_TRUE(modMusicLoad(true, bytes.data(), 0, static_cast<uint32_t>(bytes.size()), kModRamp));
    std::vector<int16_t> pcm;
    modSetSink(collect, &pcm);
    modMusicPlay();
    waitUntil(timeGetTime() + c.skipMs);
    pcm.clear();
    waitUntil(timeGetTime() + 50);
    modSetSink(nullptr, nullptr);
    modFree();
    // Autocorrelation over lags around the expected period (within a semitone).
    const double want = 440.0 * std::pow(2.0, (c.pitch - 69) / 12.0);
    const double period = kRate / want;
    const size_t frames = pcm.size() / 2;
    double best = -1e300, bestLag = 0;
    for (double lag = period / 1.06; lag <= period * 1.06; lag += 0.05) {
      const size_t l0 = static_cast<size_t>(lag);
      const double fr = lag - l0;
      double s = 0;
      for (size_t i = 0; i + l0 + 1 < frames; ++i) {
        const double x = pcm[2 * i], y = pcm[2 * (i + l0)] * (1 - fr) + pcm[2 * (i + l0 + 1)] * fr;
        s += x * y;
      }
      if (s > best) best = s, bestLag = lag;
    }
    const double cents = 1200.0 * std::log2(period / bestLag);
    EXPECT_NEAR(cents, 0.0, 8.0) << "instrument " << c.ins << " at pitch " << c.pitch;
  }
}

}  // namespace

// Every looping sample of both kits joins its loop without a step: the jump from the loop's
// last frame back to its first is no larger than the steepest step inside the loop.
TEST(MusicContent, LoopsJoinCleanly) {
  using namespace mkdata::music;
  for (bool light : {true, false}) {
    xm::Module mod;
    KitOptions kit;
    kit.noiseEightBit = light;
    kit.padCycles = light ? 150 : 200;
    addKit(mod, kit, !light);
    for (const xm::Instrument& in : mod.instruments)
      for (const xm::Sample& smp : in.samples) {
        if (smp.loop == xm::Loop::None) continue;
        ASSERT_LE(uint64_t(smp.loopStart) + smp.loopLength, smp.frames()) << in.name;
        auto at = [&](size_t i) { return smp.is16Bit() ? double(smp.pcm16[i]) : 256.0 * smp.pcm8[i]; };
        double steepest = 0;
        for (size_t i = smp.loopStart + 1; i < size_t(smp.loopStart) + smp.loopLength; ++i)
          steepest = std::max(steepest, std::fabs(at(i) - at(i - 1)));
        const double wrap = std::fabs(at(smp.loopStart) - at(smp.loopStart + smp.loopLength - 1));
        EXPECT_LE(wrap, steepest) << in.name;
        EXPECT_GT(steepest, 0.0) << in.name << " loops silence";
      }
  }
}

// The mixing desk scales every volume a channel sets (the volume column, a note's sample volume
// where it has none, a set-volume effect), clamps at 64, rides rows on top, and pans only notes
// that carry no effect of their own.
TEST(MusicContent, MixDeskScalesVolumesAndPansFreeNotes) {
  using namespace mkdata::music;
  xm::Module mod;
  xm::Instrument ins;
  ins.samples.resize(1);
  ins.samples[0].pcm8 = {0, 1};
  ins.samples[0].volume = 40;
  mod.instruments.push_back(ins);
  Score s(2, 1);
  s.note(0, 0, 60, 1, 30);        // column 30 x 2 = 60
  s.note(1, 0, 60, 1);            // no column: the sample's 40 x 2 clamps at 64
  s.note(2, 0, 60, 1, 50);        // 50 x 2 clamps at 64
  s.effect(3, 0, xm::kSetVolume, 20);
  s.note(4, 0, 60, 1, 10);
  s.effect(4, 0, xm::kExtended, 0x93);  // keeps its effect: not panned
  s.note(8, 0, 60, 1, 40);        // ridden down 6 dB more
  s.note(0, 1, 60, 1, 40);        // another channel, untouched
  s.mix(0, 6.0206, 30);           // x 2
  s.ride(8, 9, -6.0206);          // x 0.5
  s.toModule(mod);
  const xm::Pattern& p = mod.patterns[0];
  struct Want {
    int row, channel, volume, effect, param;
  };
  const Want wants[] = {{0, 0, 60, xm::kSetPanning, 30}, {1, 0, 64, xm::kSetPanning, 30},
                        {2, 0, 64, xm::kSetPanning, 30},           {3, 0, 0, xm::kSetVolume, 40},
                        {4, 0, 20, xm::kExtended, 0x93},           {8, 0, 40, xm::kSetPanning, 30},
                        {0, 1, 40, 0, 0}};
  for (const Want& w : wants) {
    const xm::Cell& c = p.cells[static_cast<size_t>(w.row * 2 + w.channel)];
    EXPECT_EQ(c.volume, w.volume ? xm::volumeColumn(w.volume) : 0) << "row " << w.row << " channel " << w.channel;
    EXPECT_EQ(c.effect, w.effect) << "row " << w.row;
    EXPECT_EQ(c.param, w.param) << "row " << w.row;
  }
}
