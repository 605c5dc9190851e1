#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "platform/random.h"
#include "src/toolkit/multable.h"
#include "src/music.h"
#include "src/parts/mirror_math.h"
#include "src/toolkit/overlays.h"
#include "tests/parts/passed.h"

namespace {

// The state machine over a whole run of the part, the music passing each of its points in turn
// (one every 40 frames): the state after each frame, and the cues.
std::vector<int> runMirror() {
  using namespace syncs;
  randomSeed(1);
  MirrorState st;
  Passed passed;
  const Point order[] = {mirrorLogos1, mirrorLogos1A, mirrorLogos1C, mirrorFlashA, mirrorLogos2, mirrorObject,
                         mirrorLogos2A, mirrorLogos2B, mirrorFlashB, mirrorFlashC, mirrorDepart};
  std::vector<int> trace;
  for (st.frame = 0; st.frame < 500; ++st.frame) {
    if (st.frame % 40 == 0 && st.frame / 40 < std::size(order)) passed.points.push_back(order[st.frame / 40]);
    stepTwist(st);
    const bool full = stepLevel(st);
    takeObjectCue(st, passed);
    const MirrorOverlays shown = stepOverlays(st);
    const bool approach = stepApproach(st);
    const bool depart = stepDeparture(st, passed(mirrorDepart));
    const MirrorCues cues = mirrorCues(st, passed);
    trace.insert(trace.end(), {st.twist, st.level, full, st.objectHidden, shown.rings, shown.readout, approach, depart,
                               st.orbiting, st.fading, cues.flash, cues.stamps});
    for (int i = 0; i < cues.stamps; ++i) trace.insert(trace.end(), {cues.stamp[i].overlay, cues.stamp[i].x, cues.stamp[i].y});
  }
  return trace;
}

TEST(MirrorMath, ASecondRunStartsFromTheSameState) {
  // Nothing outlives a run: all the part changes is in its state (and the seeded generator), so
  // a second run from a fresh state acts exactly as the first.
  const std::vector<int> first = runMirror();
  EXPECT_EQ(first, runMirror());
  // And the run did what the part does: the object showed, flashed, flew out and faded.
  MirrorState fresh;
  EXPECT_TRUE(fresh.objectHidden && fresh.orbiting && !fresh.fading);
  EXPECT_NE(std::find(first.begin(), first.end(), OVERLAY_WORD_B), first.end());
}

TEST(MirrorMath, TwistDropsOnEveryOtherRunOf64Frames) {
  MirrorState st;
  std::vector<int> twist;
  for (st.frame = 0; st.frame < 256; ++st.frame) {
    stepTwist(st);
    twist.push_back(st.twist);
  }
  EXPECT_EQ(twist[63], 0);
  EXPECT_EQ(twist[64], -1);   // 64..127 each lower it
  EXPECT_EQ(twist[127], -64);
  EXPECT_EQ(twist[191], -64);  // 128..191 leave it
  EXPECT_EQ(twist[255], -128);
}

TEST(MirrorMath, LevelBreathesBetween199And241) {
  MirrorState st;
  int lo = 255, hi = 0;
  for (st.frame = 0; st.frame < 4000; ++st.frame) {
    ASSERT_FALSE(stepLevel(st));
    if (st.frame > 8 * 60) lo = std::min(lo, st.level), hi = std::max(hi, st.level);
  }
  // The first step turns it at 254; from then on it swings from 199 up to 241 and back.
  EXPECT_EQ(lo, 199);
  EXPECT_EQ(hi, 241);
}

TEST(MirrorMath, FadeEndsOnlyWhenItLandsOn256) {
  struct Case {
    int start;
    int framesToEnd;  // 0: never ends by itself
  };
  for (const Case c : {Case{220, 9}, Case{252, 1}, Case{200, 14}, Case{221, 0}, Case{254, 0}}) {
    MirrorState st;
    st.fading = true;
    st.level = c.start;
    int ended = 0;
    for (int i = 1; i <= 100 && !ended; ++i) {
      if (stepLevel(st)) ended = i;
      ASSERT_LE(st.level, 256);
    }
    EXPECT_EQ(ended, c.framesToEnd) << "from " << c.start;
    if (!c.framesToEnd) {
      EXPECT_EQ(st.level, 255);  // held there until flag 53
    }
  }
}

struct MulTableFixture : testing::Test {
  static void SetUpTestSuite() { setupMulTable(); }
  static void TearDownTestSuite() { freeMulTable(); }
};

using MirrorMix = MulTableFixture;

TEST_F(MirrorMix, PictureAndRotozoomerWeights) {
  std::vector<uint32_t> out(64000), picture(64000), roto(64000);
  picture[0] = 0xFFFFFF, roto[0] = 0;         // only the picture's share: 200 x 255 >> 8
  picture[1] = 0x000000, roto[1] = 0x010203;  // the rotozoomer's share of a dim pixel
  picture[2] = 0x804020, roto[2] = 0xFF00FF;
  uint32_t seed = 12345;
  for (int i = 3; i < 64000; ++i) {
    seed = seed * 1103515245u + 12345u;
    picture[i] = seed >> 8 & 0xFFFFFF;
    roto[i] = (i % 7 == 0) ? 0 : (seed * 31u) & 0xFFFFFF;
  }
  mixPictureRoto(out.data(), picture.data(), roto.data(), 200);
  EXPECT_EQ(out[0], 0xC7C7C7u);
  // By hand, level 200: red 128 x 200 >> 8 + 255 x 55 >> 8 = 100 + 54, green 50 + 0, blue 25 + 54.
  EXPECT_EQ(out[2], 0x9A324Fu);
  EXPECT_EQ(out[1], 0x000000u | (1 * 55 >> 8) << 16 | (2 * 55 >> 8) << 8 | (3 * 55 >> 8));
  for (int i = 0; i < 64000; ++i) {
    uint32_t want = 0;
    for (int s = 0; s < 24; s += 8) {
      const uint32_t p = picture[i] >> s & 0xFF, r = roto[i] >> s & 0xFF;
      want |= ((p * 200 >> 8) + (roto[i] ? r * 55 >> 8 : 0)) << s;
    }
    ASSERT_EQ(out[i], want) << i;
  }
}

// The next row starts with the column step in force before the twist turns it: rows 0 and 1
// are the same with or without twist, row 2 is not.
TEST(MirrorMath, TwistTurnsTheColumnStepFromTheSecondRowOn) {
  RotoTables t;
  fillRotoTables(t);
  EXPECT_EQ(t.cosine[0], 256);
  EXPECT_EQ(t.sine[256], 256);
  EXPECT_EQ(t.sine[513], -1);  // 256 sin = -1.57, truncated towards 0
  std::vector<uint8_t> texture(65536);
  for (int i = 0; i < 65536; ++i) texture[i] = static_cast<uint8_t>(i * 7 + (i >> 8) * 13);
  std::vector<uint8_t> plain(320 * 200), twisted(320 * 200);
  MirrorState a, b;
  b.twist = -9;
  rotozoom(a, t, texture.data(), plain.data(), 320);
  rotozoom(b, t, texture.data(), twisted.data(), 320);
  EXPECT_EQ(a.angle, 2);
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 640, twisted.begin()));
  EXPECT_FALSE(std::equal(plain.begin() + 640, plain.begin() + 960, twisted.begin() + 640));
  // Row 0 walks the texture from (0x8000 - 160 du - 100 eu) by (du, dv) per pixel.
  const uint16_t du = t.cosine[2], dv = t.sine[2], eu = t.cosine[258], ev = t.sine[258];
  // By hand: trunc(256 cos(2 x 2 pi / 1024)) = 255, trunc(256 sin(..)) = 3, and a quarter turn
  // on, -3 and 255; so row 0 starts at u = 0x8000 - 160 x 255 + 100 x 3 = 0xE1CC,
  // v = 0x8000 - 160 x 3 - 100 x 255 = 0x1A84, the texel at row 0x1A, column 0xE1.
  EXPECT_EQ(du, 255);
  EXPECT_EQ(dv, 3);
  EXPECT_EQ(eu, static_cast<uint16_t>(-3));
  EXPECT_EQ(ev, 255);
  EXPECT_EQ(plain[0], texture[0x1AE1]);
  uint16_t u = static_cast<uint16_t>(0x8000 - 160 * du - 100 * eu), v = static_cast<uint16_t>(0x8000 - 160 * dv - 100 * ev);
  for (int x = 0; x < 320; ++x, u = static_cast<uint16_t>(u + du), v = static_cast<uint16_t>(v + dv))
    ASSERT_EQ(plain[x], texture[(v & 0xFF00) | (u >> 8)]) << x;
}

TEST(MirrorMath, ReadoutsStayInsideTheFrame) {
  randomSeed(3);
  MirrorState st;
  int rings = 0, readouts = 0, firstRings = -1;
  for (st.frame = 0; st.frame < 20000; ++st.frame) {
    const MirrorOverlays shown = stepOverlays(st);
    if (shown.rings) {
      ++rings;
      if (firstRings < 0) firstRings = static_cast<int>(st.frame);
      ASSERT_LE(st.ringsX + overlayImage(OVERLAY_RINGS).width, 320);
      ASSERT_LE(st.ringsY + overlayImage(OVERLAY_RINGS).height, 200);
    }
    if (shown.readout) {
      ++readouts;
      ASSERT_LT(st.ringsTimer, 0);
      ASSERT_LE(st.readoutX + overlayImage(OVERLAY_READOUT_A).width, 320);
      ASSERT_LE(st.readoutY + overlayImage(OVERLAY_READOUT_A).height, 200);
    }
  }
  // Set to 27 at frame 256, the rings show while the countdown is 23..16 or 7..1.
  EXPECT_EQ(firstRings, 256 + 3);
  EXPECT_EQ(rings, 78 * 15);
  EXPECT_GT(readouts, 0);
}

TEST(MirrorMath, FlyInFlyOutAndFlashes) {
  MirrorState st;
  int moves = 0;
  for (int i = 0; i < 400; ++i) moves += stepApproach(st);
  EXPECT_EQ(moves, 249);
  EXPECT_FALSE(stepDeparture(st, false));
  EXPECT_TRUE(st.orbiting);
  int out = 0;
  while (!st.fading) out += stepDeparture(st, true);
  EXPECT_EQ(out, 99);
  EXPECT_EQ(st.departure, 100);
  EXPECT_FALSE(st.orbiting);
  int counter = 2, shown = 0;
  for (int i = 0; i < 5; ++i) shown += takeFlash(counter, i >= 1);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(counter, 0);
}

using namespace syncs;

TEST(MirrorCues, EachFlashPointFlashesTwoFrames) {
  for (const Point& flash : {mirrorFlashA, mirrorFlashB, mirrorFlashC}) {
    MirrorState st;
    int flashes = 0;
    for (int f = 0; f < 10; ++f) flashes += mirrorCues(st, Passed{{}}).flash;
    EXPECT_EQ(flashes, 0) << int(flash.flag);
    for (int f = 0; f < 10; ++f) flashes += mirrorCues(st, Passed{{flash}}).flash;
    EXPECT_EQ(flashes, 2) << int(flash.flag);
  }
  // Passed together, they flash on the same two frames, each using up its own counter.
  MirrorState st;
  int flashes = 0;
  for (int f = 0; f < 10; ++f) flashes += mirrorCues(st, Passed{{mirrorFlashA, mirrorFlashB, mirrorFlashC}}).flash;
  EXPECT_EQ(flashes, 2);
  EXPECT_TRUE(st.flashA == 0 && st.flashB == 0 && st.flashC == 0);
}

TEST(MirrorCues, LogoGroupsAndTheirCounters) {
  struct Case {
    const char* what;
    std::vector<Point> passed;
    std::vector<int> overlays;  // shown on the first frame, in order
  };
  const Case cases[] = {
      {"nothing before the first group", {mirrorLogos1A, mirrorLogos1C}, {}},
      {"group 1: word D alone", {mirrorLogos1}, {OVERLAY_WORD_D}},
      {"group 1: A and C join", {mirrorLogos1, mirrorLogos1A, mirrorLogos1C}, {OVERLAY_WORD_D, OVERLAY_WORD_A, OVERLAY_WORD_C}},
      {"group 2: D, A, B", {mirrorLogos2, mirrorLogos2A, mirrorLogos2B}, {OVERLAY_WORD_D, OVERLAY_WORD_A, OVERLAY_WORD_B}},
      {"flash B ends group 2", {mirrorLogos1, mirrorLogos2, mirrorLogos2A, mirrorLogos2B, mirrorFlashB}, {OVERLAY_WORD_D}},
  };
  for (const Case& c : cases) {
    MirrorState st;
    const MirrorCues cues = mirrorCues(st, Passed{c.passed});
    ASSERT_EQ(cues.stamps, static_cast<int>(c.overlays.size())) << c.what;
    for (int i = 0; i < cues.stamps; ++i) EXPECT_EQ(cues.stamp[i].overlay, c.overlays[i]) << c.what;
  }
  // Each logo shows on 130 frames, then never again; a logo whose cue comes later still has
  // all of its frames.
  MirrorState st;
  int shownD = 0, shownA = 0;
  for (int f = 0; f < 300; ++f) {
    const MirrorCues cues =
        mirrorCues(st, Passed{f < 200 ? std::vector<Point>{mirrorLogos1} : std::vector<Point>{mirrorLogos1, mirrorLogos1A}});
    for (int i = 0; i < cues.stamps; ++i) {
      shownD += cues.stamp[i].overlay == OVERLAY_WORD_D;
      shownA += cues.stamp[i].overlay == OVERLAY_WORD_A;
    }
  }
  EXPECT_EQ(shownD, 130);
  EXPECT_EQ(shownA, 100);  // frames 200..299: its counter still had 130
  EXPECT_EQ(st.logo[0], 0);
  EXPECT_EQ(st.logo[1], 30);
}

TEST(MirrorCues, NoObjectBeforeItsPoint) {
  MirrorState st;
  // Every other point of the part before the object's.
  Passed passed;
  for (const Point& p : {mirrorLogos1, mirrorLogos1A, mirrorLogos1C, mirrorFlashA, mirrorLogos2, mirrorLogos2A,
                         mirrorLogos2B, mirrorFlashB}) {
    passed.points.push_back(p);
    takeObjectCue(st, passed);
    EXPECT_TRUE(st.objectHidden) << "after flag " << int(p.flag);
  }
  passed.points.push_back(mirrorObject);
  takeObjectCue(st, passed);
  EXPECT_FALSE(st.objectHidden);
  takeObjectCue(st, Passed{{}});
  EXPECT_FALSE(st.objectHidden);  // once shown, for good
}

}  // namespace
