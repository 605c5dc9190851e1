// The music wrapper and the module player, in virtual time and through SDL's dummy audio.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/modplayer.h"
#include "src/music.h"
#include "src/showparts.h"
#include "tests/music/xm_fixture.h"

namespace {

// Real-time tests open an audio device: always SDL's dummy one, whatever the environment says.
void useDummyAudio() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

struct Collected {
  std::vector<int16_t> samples;  // interleaved stereo
  static void sink(const int16_t* f, size_t n, void* user) {
    auto* c = static_cast<Collected*>(user);
    c->samples.insert(c->samples.end(), f, f + 2 * n);
  }
  // Peak absolute sample over frames [from, to).
  int peak(size_t from, size_t to) const {
    int p = 0;
    for (size_t i = 2 * from; i < 2 * to && i < samples.size(); ++i) p = std::max(p, std::abs(int{samples[i]}));
    return p;
  }
};

// Counts every firing of a sync and remembers the virtual time of the last one.
struct Counter {
  int count = 0;
  uint32_t atMs = 0;
  static void proc(uint32_t, uint32_t, void* user) {
    auto* c = static_cast<Counter*>(user);
    ++c->count;
    c->atMs = timeGetTime();
  }
};

class VirtualMusic : public ::testing::Test {
 protected:
  void SetUp() override {
    clockSetMode(ClockMode::Virtual);
    clockSetNow(0);
    modSetSink(Collected::sink, &out);
    ASSERT_TRUE(musicInit());
  }
  void TearDown() override {
    musicShutdown();
    setFadeRunner(FadeRunner::Thread);
    modSetSink(nullptr, nullptr);
    clockSetMode(ClockMode::Real);
  }
  bool load(const FixtureParams& params) {
    bytes = makeFixtureXm(params);
    return musicLoadMemory(bytes.data(), bytes.size());
  }
  // Advances virtual time in 1 ms steps up to `ms`, as a part spinning on a flag does.
  static void runTo(uint32_t ms) {
    while (static_cast<int32_t>(timeGetTime() - ms) < 0) spinStep();
  }
  std::vector<uint8_t> bytes;
  Collected out;
};

TEST_F(VirtualMusic, SyncsFireOnceAtTheirRowTime) {
  FixtureParams params;  // 20 ms ticks, 3 ticks a row, 16 rows, orders {0, 1}
  ASSERT_TRUE(load(params));
  const std::pair<int, int> positions[] = {{0, 0}, {0, 1}, {0, 15}, {1, 0}, {1, 4}, {1, 15}};
  Counter counters[6];
  for (int i = 0; i < 6; ++i)
    ASSERT_NE(modMusicSetSync(kModSyncPos | kModSyncOnetime,
                              positions[i].first | (positions[i].second << 16), Counter::proc, &counters[i]),
              0u);
  ASSERT_TRUE(musicPlay());
  runTo(5000);  // past two loops of the 1.92 s song
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(std::to_string(positions[i].first) + ":" + std::to_string(positions[i].second));
    EXPECT_EQ(counters[i].count, 1);
    // A sync fires in the millisecond whose audio holds its row's first frame.
    const double t = fixtureRowMs(params, positions[i].first, positions[i].second);
    EXPECT_GE(counters[i].atMs, static_cast<uint32_t>(t));
    EXPECT_LE(counters[i].atMs, static_cast<uint32_t>(t) + 1);
  }
  EXPECT_TRUE(musicIsPlaying());
}

// A seek's draft mix (the nearest sample instead of the filter, for music no one hears) moves
// playback on exactly as the filtered mix does: every sync fires in the same millisecond. Its
// samples are not the filtered ones, which shows that the draft was in force.
TEST_F(VirtualMusic, DraftMixFiresTheSyncsWhenTheFilteredMixDoes) {
  FixtureParams params;
  const std::pair<int, int> positions[] = {{0, 1}, {0, 15}, {1, 4}, {1, 15}};
  uint32_t at[2][4] = {};
  std::vector<int16_t> heard[2];
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "draft" : "filtered");
    modSetDraft(pass == 1);
    out.samples.clear();
    ASSERT_TRUE(load(params));
    Counter counters[4];
    for (int i = 0; i < 4; ++i)
      ASSERT_NE(modMusicSetSync(kModSyncPos | kModSyncOnetime,
                                positions[i].first | (positions[i].second << 16), Counter::proc, &counters[i]),
                0u);
    const uint32_t start = timeGetTime();
    ASSERT_TRUE(musicPlay());
    runTo(start + 1900);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(counters[i].count, 1);
      at[pass][i] = counters[i].atMs - start;
    }
    heard[pass] = out.samples;
    musicStop();
    musicFree();
  }
  modSetDraft(false);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(at[1][i], at[0][i]) << positions[i].first << ":" << positions[i].second;
  EXPECT_NE(heard[1], heard[0]);
}

TEST_F(VirtualMusic, SharedUnreachableAndSkippedPositions) {
  FixtureParams params{.orders = {0, 1, 0}};
  xm::Module m = makeFixtureModule(params);
  m.patterns[1].at(5, 1) = {0, 0, 0, xm::kPatternBreak, 0x10};  // order 1 row 5 -> order 2 row 10
  std::string error;
  ASSERT_TRUE(xm::writeXm(m, bytes, &error)) << error;
  ASSERT_TRUE(musicLoadMemory(bytes.data(), bytes.size()));

  std::atomic<uint8_t> a{0}, b{0}, unreachableRow{0}, unreachableOrder{0}, skipped{0}, landing{0};
  ASSERT_TRUE(setSync(1, 3, &a));
  ASSERT_TRUE(setSync(1, 3, &b));
  ASSERT_TRUE(setSync(0, 40, &unreachableRow));  // patterns have 16 rows
  ASSERT_TRUE(setSync(7, 0, &unreachableOrder));
  ASSERT_TRUE(setSync(1, 6, &skipped));
  ASSERT_TRUE(setSync(2, 10, &landing));
  ASSERT_TRUE(musicPlay());
  runTo(6000);
  EXPECT_EQ(a.load(), 1);
  EXPECT_EQ(b.load(), 1);
  EXPECT_EQ(unreachableRow.load(), 0);
  EXPECT_EQ(unreachableOrder.load(), 0);
  EXPECT_EQ(skipped.load(), 0);
  EXPECT_EQ(landing.load(), 1);
}

// What the module player says one pass reaches, against what playback actually plays: a
// sync at every row of every order, the module played until the player says it has played out.
TEST_F(VirtualMusic, ReachedPositionsAreThoseOnePassPlays) {
  struct Jump {
    int order, row, channel;
    uint8_t effect, param;
  };
  const struct {
    const char* name;
    std::vector<Jump> jumps;
  } cases[] = {
      {"straight through", {}},
      {"break into the next order", {{1, 5, 1, xm::kPatternBreak, 0x10}}},  // BCD 10
      {"jump over an order", {{0, 8, 2, xm::kPositionJump, 2}}},
      {"jump back to the top", {{1, 3, 0, xm::kPositionJump, 0}}},
      {"jump and break on one row", {{0, 2, 1, xm::kPositionJump, 2}, {0, 2, 3, xm::kPatternBreak, 0x04}}},
      {"the rightmost break counts", {{0, 6, 0, xm::kPatternBreak, 0x02}, {0, 6, 2, xm::kPatternBreak, 0x09}}},
      {"break past the pattern's end", {{0, 4, 1, xm::kPatternBreak, 0x20}}},
  };
  const FixtureParams params{.speed = 1, .tempo = 250, .patterns = 3, .orders = {0, 1, 2}};  // 10 ms rows
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    xm::Module m = makeFixtureModule(params);
    for (const Jump& j : c.jumps) m.patterns[static_cast<size_t>(j.order)].at(j.row, j.channel) = {0, 0, 0, j.effect, j.param};
    std::string error;
    ASSERT_TRUE(xm::writeXm(m, bytes, &error)) << error;
    ASSERT_TRUE(musicLoadMemory(bytes.data(), bytes.size()));
    EXPECT_FALSE(modMusicPassEnded());
    std::vector<Counter> rows(3 * 16);
    for (int i = 0; i < 48; ++i)
      ASSERT_NE(modMusicSetSync(kModSyncPos | kModSyncOnetime, static_cast<uint32_t>(i / 16) | ((i % 16) << 16),
                                Counter::proc, &rows[static_cast<size_t>(i)]), 0u);
    ASSERT_TRUE(musicPlay());
    const uint32_t start = timeGetTime();
    while (!modMusicPassEnded() && timeGetTime() - start < 10000) spinStep();
    // One pass is at most 480 ms; the player waits a second more before it calls it over.
    EXPECT_GT(timeGetTime() - start, 1000u);
    EXPECT_LT(timeGetTime() - start, 1500u);
    std::string played, reached;
    for (int i = 0; i < 48; ++i) {
      played += rows[static_cast<size_t>(i)].count ? 'x' : '.';
      reached += modMusicReaches(static_cast<uint32_t>(i / 16) | ((i % 16) << 16)) ? 'x' : '.';
    }
    EXPECT_EQ(reached, played);
    EXPECT_NE(played.find('x'), std::string::npos);
    EXPECT_FALSE(modMusicReaches(3));  // no order 3
    // A new start position starts a new pass.
    ASSERT_TRUE(modMusicSetPosition(0));
    EXPECT_FALSE(modMusicPassEnded());
  }
  musicFree();
  EXPECT_TRUE(modMusicPassEnded());  // no music: nothing to wait for
  EXPECT_FALSE(modMusicReaches(0));
}

// The show's check: a module that never reaches a position its parts wait for is named with
// the first such position; one that reaches them all passes.
TEST_F(VirtualMusic, TheShowNamesTheFirstPositionItsModuleNeverReaches) {
  ASSERT_TRUE(load(FixtureParams{.rows = 64, .patterns = 1, .orders = std::vector<uint8_t>(48, 0)}));
  EXPECT_EQ(unreachedSyncText(2), "");
  EXPECT_EQ(unreachedSyncText(1), "");
  // Module 1 stands in for module 2: it ends after order 21.
  ASSERT_TRUE(load(FixtureParams{.rows = 64, .patterns = 1, .orders = std::vector<uint8_t>(22, 0)}));
  EXPECT_EQ(unreachedSyncText(1), "");
  EXPECT_EQ(unreachedSyncText(2), "\nmodule 2 never reaches order 22 row 32, where the mirror part waits!");
  // 32-row patterns: the planet's (3, 62) is the first position a part waits for that none has.
  ASSERT_TRUE(load(FixtureParams{.rows = 32, .patterns = 1, .orders = std::vector<uint8_t>(48, 0)}));
  EXPECT_EQ(unreachedSyncText(2), "\nmodule 2 never reaches order 3 row 62, where the planet part waits!");
}

// One pump across many rows (a long wait) still sees every row: the audio is rendered in
// slices shorter than a tick.
TEST_F(VirtualMusic, EveryRowFiresWhenOnePumpSpansManyRows) {
  FixtureParams params{.speed = 1, .tempo = 250};  // 10 ms rows
  ASSERT_TRUE(load(params));
  std::vector<Counter> rows(32);
  for (int i = 0; i < 32; ++i)
    ASSERT_NE(modMusicSetSync(kModSyncPos | kModSyncOnetime, static_cast<uint32_t>(i / 16) | ((i % 16) << 16),
                              Counter::proc, &rows[static_cast<size_t>(i)]), 0u);
  ASSERT_TRUE(musicPlay());
  waitUntil(1000);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(rows[static_cast<size_t>(i)].count, 1) << "row " << i;
}

TEST_F(VirtualMusic, LoopsFromTheRestartPositionAndKeepsPlaying) {
  FixtureParams params{.patterns = 3, .orders = {0, 1, 2}, .restart = 1};
  ASSERT_TRUE(load(params));
  Counter restartRow;  // not one-shot: fires on every pass
  ASSERT_NE(modMusicSetSync(kModSyncPos, 1 | (0 << 16), Counter::proc, &restartRow), 0u);
  Counter firstOrder;
  ASSERT_NE(modMusicSetSync(kModSyncPos, 0 | (2 << 16), Counter::proc, &firstOrder), 0u);
  ASSERT_TRUE(musicPlay());
  // One pass is 3 x 960 ms; each loop plays orders 1 and 2 again (1920 ms).
  runTo(2880 + 2 * 1920 + 100);
  EXPECT_EQ(firstOrder.count, 1);
  EXPECT_EQ(restartRow.count, 4);  // at 960, 2880, 4800 and 6720 ms
  EXPECT_TRUE(musicIsPlaying());
  EXPECT_EQ(modMusicGetPosition() & 0xFFFF, 1u);
  EXPECT_GT(out.peak(out.samples.size() / 2 - 4410, out.samples.size() / 2), 1000);
}

TEST_F(VirtualMusic, PumpRendersExactlyUpToTheClockAndAppliesVolume) {
  ASSERT_TRUE(load({}));
  ASSERT_TRUE(musicPlay());
  runTo(333);
  waitUntil(1000);
  EXPECT_EQ(out.samples.size(), 2u * 44100);
  EXPECT_EQ(modDeviceFrames(), 44100u);
  EXPECT_GT(out.peak(0, 44100), 2000);

  setVolume(150);
  EXPECT_EQ(getVolume(), 100);
  EXPECT_EQ(rememberedVolume(), 100);
  setVolume(-3);
  EXPECT_EQ(getVolume(), 0);
  EXPECT_EQ(rememberedVolume(), 0);
  waitUntil(1500);
  EXPECT_EQ(out.peak(44100 + 441, 66150), 0);  // silent once the volume ramp (one 2.5 ms slice) is over

  setVolume(100);
  musicStop();
  EXPECT_FALSE(musicIsPlaying());
  waitUntil(1510);  // past the stop's fade, where playback halts
  const uint32_t position = modMusicGetPosition();
  waitUntil(2000);
  EXPECT_EQ(out.peak(66150 + 441, 88200), 0);
  EXPECT_EQ(modMusicGetPosition(), position);  // stopped, not rendered on
  EXPECT_TRUE(musicPlay());                    // resumes
  waitUntil(2500);
  EXPECT_GT(out.peak(88200, 110250), 2000);
  EXPECT_EQ(out.samples.size(), 2u * 110250);
}

// One note of a constant (DC) sample held for seconds: any step in the output beyond the note's
// attack is the player's own doing.
std::vector<uint8_t> heldLevelXm() {
  xm::Module m;
  m.channels = 1;
  m.speed = 6;
  m.tempo = 125;  // 64 rows of 120 ms: one pass lasts 7.68 s
  m.orders = {0};
  m.addPattern(64);
  m.patterns[0].at(0, 0) = {xm::note(4, 0), 1, 0, 0, 0};
  xm::Instrument ins;
  xm::Sample s;
  s.pcm16.assign(256, 24000);
  s.loop = xm::Loop::Forward;
  s.loopLength = 256;
  ins.samples.push_back(s);
  m.instruments.push_back(ins);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(xm::writeXm(m, bytes));
  return bytes;
}

// The largest step between neighbouring frames of either channel in frames [from, to).
int largestStep(const Collected& c, size_t from, size_t to) {
  int step = 0;
  for (size_t i = 2 * std::max<size_t>(from, 1); i < 2 * to && i < c.samples.size(); ++i)
    step = std::max(step, std::abs(c.samples[i] - c.samples[i - 2]));
  return step;
}

// Stopping, resuming, dropping the module while it plays, loading another over it, moving it
// elsewhere and shutting the player down all fade the held level to or from silence: no step
// above 1% of full scale.
TEST_F(VirtualMusic, StopsMovesDropsAndShutdownFadeWithoutAStep) {
  constexpr int kOnePercent = 328;
  bytes = heldLevelXm();
  enum class End { StopResume, Free, Replace, Seek, Shutdown };
  for (End end : {End::StopResume, End::Free, End::Replace, End::Seek, End::Shutdown}) {
    SCOPED_TRACE(static_cast<int>(end));
    out.samples.clear();
    ASSERT_TRUE(musicLoadMemory(bytes.data(), bytes.size()));
    ASSERT_TRUE(musicPlay());
    waitUntil(timeGetTime() + 200);
    const size_t at = out.samples.size() / 2;
    ASSERT_GT(out.peak(at - 441, at), 4000) << "the held level plays";
    switch (end) {
      case End::StopResume:
        musicStop();
        waitUntil(timeGetTime() + 100);
        EXPECT_EQ(out.peak(at + 441, at + 4410), 0) << "silent 10 ms after the stop";
        EXPECT_TRUE(musicPlay());
        waitUntil(timeGetTime() + 100);
        EXPECT_GT(out.peak(at + 4410 + 441, at + 8820), 4000) << "back at its level";
        break;
      case End::Free:
        musicStop();
        musicFree();
        waitUntil(timeGetTime() + 100);
        break;
      case End::Replace:
        ASSERT_TRUE(musicLoadMemory(bytes.data(), bytes.size()));
        waitUntil(timeGetTime() + 100);
        break;
      case End::Seek:  // to a row without a note: the held one is cut
        ASSERT_TRUE(modMusicSetPosition(0 | (8u << 16)));
        waitUntil(timeGetTime() + 100);
        EXPECT_TRUE(musicIsPlaying());
        break;
      case End::Shutdown:
        musicShutdown();
        ASSERT_TRUE(musicInit());
        break;
    }
    if (end != End::StopResume) {
      EXPECT_EQ(out.peak(at + 441, out.samples.size() / 2), 0) << "silent 10 ms after the end";
      EXPECT_GE(out.samples.size() / 2, at + 200) << "the fade was played";
    }
    EXPECT_LE(largestStep(out, 441, out.samples.size() / 2), kOnePercent);
    musicFree();
  }
}

TEST_F(VirtualMusic, DamagedOrForeignModulesFailToLoad) {
  const std::vector<uint8_t> good = makeFixtureXm();
  const size_t headerEnd = 60 + 276;
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases = {
      {"cut in the header", {good.begin(), good.begin() + 70}},
      {"cut after the header", {good.begin(), good.begin() + headerEnd}},
      {"cut inside a pattern", {good.begin(), good.begin() + headerEnd + 20}},
      {"cut inside the sample data", {good.begin(), good.end() - 10}},
      {"not a module", std::vector<uint8_t>(4096, 0x5A)},
  };
  std::vector<uint8_t> noSignature = good;
  noSignature[3] = 'X';
  cases.push_back({"signature damaged", noSignature});
  std::vector<uint8_t> hugePattern = good;
  hugePattern[headerEnd + 7] = 0xFF;  // packed size of pattern 0: 65535 bytes
  hugePattern[headerEnd + 8] = 0xFF;
  cases.push_back({"pattern size past the end", hugePattern});
  // A module of another tracker format is refused too.
  std::vector<uint8_t> mod(1084 + 1024, 0);
  memcpy(&mod[1080], "M.K.", 4);
  mod[950] = 1;  // one order
  cases.push_back({"four-channel MOD", mod});

  std::atomic<uint8_t> flag{0};
  for (const Case& c : cases) {
    ASSERT_TRUE(load({}));  // a failed load must not leave the previous module behind
    EXPECT_FALSE(musicLoadMemory(c.data.data(), c.data.size())) << c.name;
    EXPECT_FALSE(musicPlay()) << c.name;
    EXPECT_FALSE(setSync(0, 0, &flag)) << c.name;
  }
  EXPECT_FALSE(musicLoadMemory(good.data(), 0));
  EXPECT_FALSE(musicLoadFile("/nonexistent/module.xm"));
  // Bytes after the module (a block larger than its payload) are fine.
  std::vector<uint8_t> padded = good;
  padded.resize(good.size() + 5000, 0xA5);
  EXPECT_TRUE(musicLoadMemory(padded.data(), padded.size()));
}

TEST_F(VirtualMusic, NoSyncWithoutAModule) {
  std::atomic<uint8_t> flag{0};
  EXPECT_FALSE(setSync(0, 0, &flag));
  EXPECT_FALSE(musicPlay());
  ASSERT_TRUE(load({}));
  musicFree();
  EXPECT_FALSE(setSync(0, 0, &flag));
}

// The show's second table on a module long enough for all its positions: every flag is set,
// each close to its position's time, and (24, 32) sets both of its flags.
TEST_F(VirtualMusic, Module2TableSetsEveryFlagAtItsPosition) {
  FixtureParams params{.speed = 1, .tempo = 250, .rows = 64, .patterns = 1,
                   .orders = std::vector<uint8_t>(48, 0)};  // 10 ms rows
  ASSERT_TRUE(load(params));
  for (auto& f : syncFlags2) f.store(0);
  ASSERT_TRUE(setSyncsModule2());
  ASSERT_TRUE(musicPlay());
  uint32_t seenAt[kModule2SyncCount] = {};
  while (timeGetTime() < 48 * 640 + 100) {
    spinStep();
    for (int i = 0; i < kModule2SyncCount; ++i)
      if (!seenAt[i] && syncReached2(i)) seenAt[i] = timeGetTime();
  }
  for (const SyncPoint& p : kModule2Syncs) {
    const double t = fixtureRowMs(params, p.order, p.row);
    EXPECT_GE(seenAt[p.flag], static_cast<uint32_t>(t)) << "flag " << int{p.flag};
    EXPECT_LE(seenAt[p.flag], static_cast<uint32_t>(t) + 1) << "flag " << int{p.flag};
  }
  EXPECT_EQ(seenAt[syncs::mirrorLogos2A.flag], seenAt[syncs::mirrorObject.flag]);
}

// A run started at a part: playback moves to the start of the part's row and goes on from there
// at the module's own pace; the syncs from that row on fire, those before it do not.
TEST_F(VirtualMusic, PlaybackStartsAtAPosition) {
  FixtureParams params{.speed = 1, .tempo = 250, .rows = 64, .patterns = 1,
                       .orders = std::vector<uint8_t>(48, 0)};  // 10 ms rows
  ASSERT_TRUE(load(params));
  for (auto& f : syncFlags2) f.store(0);
  ASSERT_TRUE(setSyncsModule2());
  EXPECT_FALSE(modMusicSetPosition(48));                  // order 48 is past the end
  EXPECT_FALSE(modMusicSetPosition(37 | 64u << 16));      // row 64 of a 64-row pattern
  const SyncPoint at = startPosition(partStart(ShowPart::Tunnel));
  EXPECT_EQ(at.order, 37);
  EXPECT_EQ(at.row, 61);
  ASSERT_TRUE(modMusicSetPosition(at.order | static_cast<uint32_t>(at.row) << 16));
  const uint32_t start = timeGetTime();
  ASSERT_TRUE(musicPlay());
  runTo(start + 1);
  EXPECT_TRUE(syncReached(syncs::sceneEnd));  // its row is the first one played
  EXPECT_FALSE(syncReached(syncs::sceneFlash4));
  runTo(start + static_cast<uint32_t>(fixtureRowMs(params, syncs::tunnelEnd.order, syncs::tunnelEnd.row) -
                                      fixtureRowMs(params, at.order, at.row)));
  EXPECT_FALSE(syncReached(syncs::tunnelEnd));
  runTo(timeGetTime() + 2);
  EXPECT_TRUE(syncReached(syncs::tunnelEnd));
  EXPECT_FALSE(syncReached(syncs::sceneFlash4));
}

TEST(MusicStarts, EachPartBeginsAtTheEndOfThePartBefore) {
  // The flags a started run sets are those at or before the start, in playback order.
  const PartStart& tunnel = partStart(ShowPart::Tunnel);
  EXPECT_TRUE(syncBeforeStart(syncs::sceneEnd, tunnel));
  EXPECT_TRUE(syncBeforeStart(syncs::sceneFlash4, tunnel));
  EXPECT_FALSE(syncBeforeStart(syncs::tunnelEnd, tunnel));  // the tunnel's own end
  const SyncPoint waves = startPosition(partStart(ShowPart::Waves));
  EXPECT_EQ(waves.order, 7);
  EXPECT_EQ(waves.row, 48);
  const SyncPoint planet = startPosition(partStart(ShowPart::Planet));
  EXPECT_EQ(planet.order, 0);
  EXPECT_EQ(planet.row, 0);
  EXPECT_FALSE(syncBeforeStart(syncs::planetStrobe, partStart(ShowPart::Planet)));
  // Within a module the starts move forward through the music.
  for (int i = 1; i < kPartStartCount; ++i) {
    if (kPartStarts[i].module != kPartStarts[i - 1].module) continue;
    const SyncPoint a = startPosition(kPartStarts[i - 1]), b = startPosition(kPartStarts[i]);
    EXPECT_LT(a.order * 256 + a.row, b.order * 256 + b.row) << kPartStarts[i].name;
  }
}

TEST(MusicInit, WrongVersionFailsWithoutInitialising) {
  clockSetMode(ClockMode::Virtual);
  modOverrideVersion(0x60002);
  EXPECT_FALSE(musicInit());
  EXPECT_FALSE(modIsInitialized());
  modOverrideVersion(0);
  EXPECT_TRUE(musicInit());
  EXPECT_FALSE(musicInit());  // already running
  musicShutdown();
  clockSetMode(ClockMode::Real);
}

TEST(MusicFade, SecondFadeWhileOneRunsIsRefused) {
  useDummyAudio();
  clockSetMode(ClockMode::Real);
  ASSERT_TRUE(musicInit());
  std::vector<uint8_t> bytes = makeFixtureXm();
  ASSERT_TRUE(musicLoadMemory(bytes.data(), bytes.size()));
  ASSERT_TRUE(musicPlay());
  setVolume(3);  // 4 steps of 40 ms, then 200 ms
  ASSERT_TRUE(fadeOut());
  EXPECT_TRUE(isFading());
  EXPECT_FALSE(fadeOut());
  const auto start = std::chrono::steady_clock::now();
  while (isFading() && std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(isFading());
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_EQ(getVolume(), 0);
  EXPECT_FALSE(musicIsPlaying());
  // A fade cut short by shutdown does not hold it up.
  setVolume(100);
  ASSERT_TRUE(musicPlay());
  ASSERT_TRUE(fadeOut());
  const auto shutdownStart = std::chrono::steady_clock::now();
  musicShutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - shutdownStart, std::chrono::seconds(1));
  EXPECT_FALSE(isFading());
}

// Without a thread (the browser build) the fade is stepped from the clock's waits on the
// thread's schedule: from volume 3, one step down every 40 ms, the stop 100 ms after the last
// step and the busy flag cleared 100 ms after that; the rendered audio falls silent with it.
TEST_F(VirtualMusic, FadeWithoutAThreadKeepsTheThreadsSchedule) {
  setFadeRunner(FadeRunner::Waits);
  ASSERT_TRUE(load({}));
  ASSERT_TRUE(musicPlay());
  waitUntil(1000);
  setVolume(3);
  ASSERT_TRUE(fadeOut());
  EXPECT_FALSE(fadeOut());
  struct Moment {
    uint32_t atMs;
    int volume;
    bool playing, fading;
  };
  const Moment moments[] = {{1000, 3, true, true},  {1039, 3, true, true},  {1040, 2, true, true},
                            {1079, 2, true, true},  {1080, 1, true, true},  {1120, 0, true, true},
                            {1259, 0, true, true},  {1260, 0, false, true}, {1359, 0, false, true},
                            {1360, 0, false, false}};
  for (const Moment& m : moments) {
    waitUntil(m.atMs);
    EXPECT_EQ(getVolume(), m.volume) << m.atMs;
    EXPECT_EQ(musicIsPlaying(), m.playing) << m.atMs;
    EXPECT_EQ(isFading(), m.fading) << m.atMs;
  }
  EXPECT_GT(out.peak(44100 * 990 / 1000, 44100), 2000);
  EXPECT_EQ(out.peak(44100 * 1125 / 1000, 44100 * 1360 / 1000), 0);

  // A spin on the flag steps it too, and a fade cut short by shutdown stops the music at once.
  setVolume(100);
  ASSERT_TRUE(musicPlay());
  ASSERT_TRUE(fadeOut());
  runTo(1360 + 400);
  EXPECT_EQ(getVolume(), 90);
  EXPECT_TRUE(isFading());
  musicShutdown();
  EXPECT_FALSE(isFading());
  EXPECT_FALSE(musicIsPlaying());
  waitUntil(3000);  // no hook left behind
  EXPECT_FALSE(isFading());
}

// Real time through SDL's dummy audio driver (set by the test environment).
TEST(MusicRealTime, SyncFiresNearItsTimeAndShutdownTwiceIsHarmless) {
  useDummyAudio();
  clockSetMode(ClockMode::Real);
  ASSERT_TRUE(musicInit());
  FixtureParams params;
  std::vector<uint8_t> bytes = makeFixtureXm(params);
  ASSERT_TRUE(musicLoadMemory(bytes.data(), bytes.size()));
  std::atomic<uint8_t> flag{0};
  ASSERT_TRUE(setSync(0, 8, &flag));  // 480 ms in
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(musicPlay());
  while (!flag.load() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(flag.load(), 1);
  EXPECT_GT(ms, fixtureRowMs(params, 0, 8) - 100);
  EXPECT_LT(ms, fixtureRowMs(params, 0, 8) + 1000);
  // The shutdown lets the device play the fade and about two buffers of silence after it.
  const uint64_t framesBefore = modDeviceFrames();
  const auto shutdownAt = std::chrono::steady_clock::now();
  musicShutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - shutdownAt, std::chrono::milliseconds(600));
  EXPECT_GE(modDeviceFrames() - framesBefore, 220u + 2205u);
  musicShutdown();
  EXPECT_FALSE(modIsInitialized());
}

// The shutdown for a browser's exit closes the device at once: the device plays none of the
// fade and silence the shutdown above waits for (2205 frames are 50 ms).
TEST(MusicRealTime, ShutdownAtOnceClosesWithoutPlayingOut) {
  useDummyAudio();
  clockSetMode(ClockMode::Real);
  ASSERT_TRUE(musicInit());
  FixtureParams params;
  std::vector<uint8_t> bytes = makeFixtureXm(params);
  ASSERT_TRUE(musicLoadMemory(bytes.data(), bytes.size()));
  ASSERT_TRUE(musicPlay());
  const uint64_t framesBefore = modDeviceFrames();
  musicShutdownAtOnce();
  EXPECT_FALSE(modIsInitialized());
  EXPECT_LT(modDeviceFrames() - framesBefore, 2205u);
  musicShutdownAtOnce();  // harmless twice
}

TEST(MusicRealTime, InitFailsWithoutAnAudioDevice) {
  clockSetMode(ClockMode::Real);
  setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
  EXPECT_FALSE(musicInit());
  EXPECT_FALSE(modIsInitialized());
  useDummyAudio();
  musicShutdown();  // harmless after a failed init
}

// Without a device (--no-sound) the module is rendered on the real clock: no audio driver is
// touched, and syncs fire when the music would have reached them, never sooner (the render is
// bounded by the clock) and not much later (it catches up every 10 ms).
TEST(MusicRealTime, WithoutADeviceTheClockPacesTheSyncs) {
  clockSetMode(ClockMode::Real);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);  // as earlier tests in this process may have left it
  setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
  const uint32_t initAt = timeGetTime();
  ASSERT_TRUE(musicInit(false));
  FixtureParams params;
  std::vector<uint8_t> bytes = makeFixtureXm(params);
  ASSERT_TRUE(musicLoadMemory(bytes.data(), bytes.size()));
  Counter row8, order1;
  ASSERT_NE(modMusicSetSync(kModSyncPos | kModSyncOnetime, 0 | (8u << 16), Counter::proc, &row8), 0u);
  ASSERT_NE(modMusicSetSync(kModSyncPos | kModSyncOnetime, 1, Counter::proc, &order1), 0u);
  const uint32_t start = timeGetTime();
  ASSERT_TRUE(musicPlay());
  while (order1.count == 0 && timeGetTime() - start < 5000)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(row8.count, 1);
  EXPECT_EQ(order1.count, 1);
  // 480 ms and 960 ms in. A play can begin inside the 10 ms that the next render covers (as it
  // can inside a device's buffer), and renders go by 2.5 ms slices: hence the 15 ms.
  EXPECT_GE(double(row8.atMs - start), fixtureRowMs(params, 0, 8) - 15);
  EXPECT_GE(double(order1.atMs - start), fixtureRowMs(params, 1, 0) - 15);
  EXPECT_LT(double(order1.atMs - start), fixtureRowMs(params, 1, 0) + 1000);
  // What was rendered is what a device would have played by now, not more.
  const uint64_t frames = modDeviceFrames();
  const uint32_t sinceInit = timeGetTime() - initAt;
  EXPECT_LE(frames, uint64_t(sinceInit + 1) * 44100 / 1000);
  EXPECT_GE(frames, uint64_t(fixtureRowMs(params, 1, 0)) * 44100 / 1000);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  const uint32_t stopAt = timeGetTime();
  musicShutdown();
  EXPECT_LT(timeGetTime() - stopAt, 1000u);  // the render thread stops at once
  EXPECT_FALSE(modIsInitialized());
  useDummyAudio();
}

}  // namespace

// A seek back puts playback where it stood: the module loaded again, its syncs registered and
// the saved state restored (by rendering up to it there, or with a decoder made ready on a
// thread), the syncs after that moment fire when they did the first time, and the same music
// plays from there.
TEST_F(VirtualMusic, SavedPlaybackComesBackWhole) {
  FixtureParams params;  // 20 ms ticks, 3 ticks a row, 16 rows, orders {0, 1}
  auto registerAll = [&](Counter* counters) {
    for (int row = 0; row < 16; ++row)
      ASSERT_NE(modMusicSetSync(kModSyncPos | kModSyncOnetime, 1 | (row << 16), Counter::proc, &counters[row]), 0u);
  };
  ASSERT_TRUE(load(params));
  Counter first[16];
  registerAll(first);
  ASSERT_TRUE(musicPlay());
  runTo(1000);  // order 1 row 0 (from 960 ms) is playing: rows 1 to 15 are to come
  ModState saved;
  ASSERT_TRUE(modSaveState(saved));
  const uint32_t ticket = modPrepareRestore(saved);
  EXPECT_NE(ticket, 0u);
  const size_t savedAt = out.samples.size();
  runTo(2000);
  const std::vector<int16_t> afterFirst(out.samples.begin() + static_cast<long>(savedAt), out.samples.end());

  for (const bool ready : {false, true}) {
    SCOPED_TRACE(ready ? "a decoder made ready" : "rendered up to the moment");
    musicStop();
    musicFree();
    clockSetNow(1000);
    ASSERT_TRUE(load(params));
    Counter again[16];
    registerAll(again);
    ASSERT_TRUE(modRestoreState(saved, ready ? ticket : 0));
    const size_t restoredAt = out.samples.size();
    runTo(2000);
    for (int row = 1; row < 16; ++row) {
      SCOPED_TRACE("order 1 row " + std::to_string(row));
      EXPECT_EQ(again[row].count, 1);
      EXPECT_EQ(again[row].atMs, first[row].atMs);
    }
    const std::vector<int16_t> afterAgain(out.samples.begin() + static_cast<long>(restoredAt), out.samples.end());
    EXPECT_EQ(afterAgain, afterFirst);
  }
}

// While a seek runs the show in virtual time, a real-time player renders on the clock's pump,
// and hands the rendering back after.
TEST(MusicRealTime, PumpedWhileSeekingSyncsOnTheVirtualClock) {
  useDummyAudio();
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_NOPARACHUTE), 0);
  clockSetMode(ClockMode::Real);
  ASSERT_TRUE(musicInit(false));  // no device: the render thread
  FixtureParams params;
  std::vector<uint8_t> bytes = makeFixtureXm(params);
  ASSERT_TRUE(musicLoadMemory(bytes.data(), bytes.size()));
  Counter c;
  ASSERT_NE(modMusicSetSync(kModSyncPos | kModSyncOnetime, 1 | (4 << 16), Counter::proc, &c), 0u);
  modSetPumped(true);
  clockSwitchMode(ClockMode::Virtual);
  const uint32_t start = timeGetTime();
  ASSERT_TRUE(musicPlay());
  // Order 1 row 4 comes 1.2 s of music after the top: minutes of it pass in no real time.
  while (c.count == 0 && timeGetTime() - start < 5000) spinStep();
  EXPECT_EQ(c.count, 1);
  const double t = fixtureRowMs(params, 1, 4);
  EXPECT_GE(c.atMs - start, static_cast<uint32_t>(t));
  EXPECT_LE(c.atMs - start, static_cast<uint32_t>(t) + 1);
  clockSwitchMode(ClockMode::Real);
  modSetPumped(false);
  musicShutdown();
  SDL_Quit();
}
