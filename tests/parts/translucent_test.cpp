#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/random.h"
#include "src/toolkit/multable.h"
#include "src/music.h"
#include "src/toolkit/overlays.h"
#include "src/parts/translucent_math.h"
#include "tests/parts/passed.h"

namespace {

// The state machine over a run of the part, the music passing its points in turn: the state and
// the cues after each frame.
std::vector<int> runTranslucent() {
  using namespace syncs;
  randomSeed(1);
  TranslucentState st;
  Passed passed;
  std::vector<Point> order(std::begin(translucentReadouts), std::end(translucentReadouts));
  order.insert(order.begin() + 5, {translucentFlash1, translucentFlashEnv, translucentFlash3});
  order.insert(order.end(), {translucentFade, translucentStrobe});
  std::vector<int> trace;
  for (st.frame = 0; st.frame < 800; ++st.frame) {
    if (st.frame % 30 == 0 && st.frame / 30 < order.size()) passed.points.push_back(order[st.frame / 30]);
    stepFadeIn(st);
    const TranslucentCues cues = translucentCues(st, passed);
    stepFadeOut(st, passed(translucentFade));
    trace.insert(trace.end(), {insetWeight(st), st.level, cues.strobe, cues.environment, cues.flash});
    for (int n = 0; n < kTranslucentReadouts; ++n)
      if (stepReadout(st, n, passed(translucentReadouts[n]))) trace.insert(trace.end(), {n, st.readoutX, st.readoutY});
  }
  return trace;
}

TEST(TranslucentMath, ASecondRunStartsFromTheSameState) {
  // Nothing outlives a run: a second run from a fresh state acts exactly as the first.
  const std::vector<int> first = runTranslucent();
  EXPECT_EQ(first, runTranslucent());
  EXPECT_GT(first.size(), 800u * 5);  // some readouts were drawn
}

TEST(TranslucentMath, FadeInFadeOutAndInsetWeight) {
  TranslucentState st;
  std::vector<int> level;
  for (st.frame = 0; st.frame < 400; ++st.frame) {
    stepFadeIn(st);
    level.push_back(st.level);
  }
  EXPECT_EQ(level[0], 5);   // frame 0 is a multiple of 32
  EXPECT_EQ(level[31], 36);
  EXPECT_EQ(level[32], 36);  // and so is 32
  EXPECT_EQ(level[200], 5 + 200 - 6);  // 1..200 less the multiples 32, 64, .. 192
  EXPECT_EQ(level[399], 200);
  st.level = 30;
  EXPECT_EQ(insetWeight(st), 30);  // the inset follows the level up to 40
  st.level = 41;
  EXPECT_EQ(insetWeight(st), 40);

  // Down by two per frame once the flag is set, and held at 0 even from an odd level.
  for (int start : {200, 5}) {
    st.level = start;
    stepFadeOut(st, false);
    EXPECT_EQ(st.level, start);
    for (int i = 0; i < 150; ++i) {
      stepFadeOut(st, true);
      ASSERT_GE(st.level, 0);
    }
    EXPECT_EQ(st.level, 0);
  }
}

struct TranslucentImages : testing::Test {
  static void SetUpTestSuite() { setupMulTable(); }
  static void TearDownTestSuite() { freeMulTable(); }
  std::vector<uint32_t> front = std::vector<uint32_t>(64000, 0), back = std::vector<uint32_t>(64000, 0);
};

// Per byte a x X >> 8 + b x Y >> 8.
uint32_t mixBytes(uint32_t x, int a, uint32_t y, int b) {
  uint32_t r = 0;
  for (int s = 0; s < 24; s += 8) r |= (((x >> s & 0xFF) * a >> 8) + ((y >> s & 0xFF) * b >> 8)) << s;
  return r;
}

TEST_F(TranslucentImages, BackFacesShowOnlyThroughFrontFaces) {
  front[10] = 0xFF8040, back[10] = 0x2040FF;  // both sides cover the pixel
  back[11] = 0xFFFFFF;                        // a back face alone
  mixTranslucency(front.data(), back.data(), 106);
  EXPECT_EQ(front[10], mixBytes(0xFF8040, 106, 0x2040FF, 149));
  // By hand: red 255 x 106 >> 8 + 32 x 149 >> 8 = 105 + 18, green 53 + 37, blue 26 + 148.
  EXPECT_EQ(front[10], 0x7B5AAEu);
  EXPECT_EQ(front[11], 0u);
  std::vector<uint32_t> picture(64000, 0x102030), out(64000, 0xDEADBE);
  composeFinal(out.data(), 1280, front.data(), picture.data(), 5);
  EXPECT_EQ(out[11], 0x102030u);  // the picture alone where only back faces were
  EXPECT_EQ(out[10], mixBytes(front[10], 5, 0x102030, 250));
  EXPECT_EQ(out[10], 0x112031u);  // red 123 x 5 >> 8 + 16 x 250 >> 8 = 2 + 15, green 1 + 31, blue 3 + 46
  EXPECT_EQ(out[12], 0x102030u);
}

TEST_F(TranslucentImages, InsetSamplesEveryFourthColumnAndSecondRow) {
  front[2 * 7 * 320 + 4 * 9] = 0xFFFFFF;  // sample (9, 7) of the inset
  front[2 * 7 * 320 + 4 * 9 + 1] = 0xFFFFFF;  // between samples: never read
  std::vector<uint32_t> image(64000, 0x404040);
  drawInset(image.data(), front.data(), 40);
  for (int i = 0; i < 64000; ++i) {
    // 255 x 40 >> 8 + 64 x 215 >> 8 = 39 + 53 = 0x5C per channel.
    const uint32_t want = i == 7 * 320 + 170 + 9 ? 0x5C5C5Cu : 0x404040u;
    ASSERT_EQ(image[i], want) << i;
  }
}

// Each cue shows its line five times in 23 frames: three times at one place, twice at another.
TEST(TranslucentMath, ReadoutBlinks) {
  randomSeed(11);
  TranslucentState st;
  EXPECT_FALSE(stepReadout(st, 4, false));
  EXPECT_EQ(st.readout[4], 23);
  std::vector<std::pair<int, int>> drawnAt;
  for (int frame = 0; frame < 40; ++frame) {
    if (stepReadout(st, 4, true)) drawnAt.push_back({st.readoutX, st.readoutY});
    ASSERT_LE(st.readoutX + overlayImage(OVERLAY_READOUT_B).width, 320);
    ASSERT_LE(st.readoutY + overlayImage(OVERLAY_READOUT_B).height, 200);
  }
  ASSERT_EQ(drawnAt.size(), 5u);
  EXPECT_TRUE(drawnAt[0] == drawnAt[1] && drawnAt[1] == drawnAt[2]);
  EXPECT_EQ(drawnAt[3], drawnAt[4]);
  EXPECT_NE(drawnAt[2], drawnAt[3]);
  EXPECT_EQ(st.readout[4], 0);
}

TEST(TranslucentCues, StrobeFlashesAndTheSwitchToEnvironmentMapping) {
  using namespace syncs;
  Passed seen;
  TranslucentState st;
  // Nothing passed: no strobe on any frame, no flash.
  for (st.frame = 0; st.frame < 4; ++st.frame) {
    const TranslucentCues c = translucentCues(st, seen);
    EXPECT_FALSE(c.strobe || c.flash || c.environment) << st.frame;
  }
  // The strobe: the object leaves odd frames only.
  seen.points = {translucentStrobe};
  for (st.frame = 10; st.frame < 14; ++st.frame) EXPECT_EQ(translucentCues(st, seen).strobe, st.frame % 2 == 1);
  // The three flash points each flash one frame; only the middle one switches the mode.
  for (const Point& flash : {translucentFlash1, translucentFlashEnv, translucentFlash3}) {
    TranslucentState fresh;
    seen.points = {flash};
    const TranslucentCues first = translucentCues(fresh, seen);
    EXPECT_TRUE(first.flash) << int(flash.flag);
    EXPECT_EQ(first.environment, flash == translucentFlashEnv) << int(flash.flag);
    const TranslucentCues second = translucentCues(fresh, seen);
    EXPECT_FALSE(second.flash || second.environment) << int(flash.flag);
  }
  // All three together: one frame, all three counters used up.
  TranslucentState together;
  seen.points = {translucentFlash1, translucentFlashEnv, translucentFlash3};
  EXPECT_TRUE(translucentCues(together, seen).flash);
  EXPECT_FALSE(translucentCues(together, seen).flash);
  for (int f : together.flash) EXPECT_EQ(f, 0);
}

}  // namespace
