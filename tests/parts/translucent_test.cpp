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

namespace {

TEST(TranslucentMath, StartStateAndFlags) {
  const TranslucentState st;
  EXPECT_EQ(st.frontWeight, 106);
  EXPECT_EQ(st.insetMax, 40);
  EXPECT_EQ(st.level, 5);
  for (int f : st.flash) EXPECT_EQ(f, 1);
  for (int r : st.readout) EXPECT_EQ(r, 23);
  EXPECT_EQ(st.frame, 0u);
  struct FlagPlace {
    int flag, order, row;
  };
  const FlagPlace places[] = {
      {syncs::translucentFlash1.flag, 16, 0},   {syncs::translucentFlashEnv.flag, 18, 0},
      {syncs::translucentFlash3.flag, 20, 0},   {syncs::translucentFade.flag, 20, 48},
      {syncs::translucentStrobe.flag, 21, 22},  {syncs::translucentEnd.flag, 21, 48},
      {26, 14, 32}, {27, 15, 0},  {28, 15, 32}, {29, 16, 0},  {30, 16, 32}, {31, 16, 63}, {32, 17, 31},
      {33, 18, 0},  {34, 18, 31}, {35, 18, 63}, {36, 19, 31}, {37, 20, 0},  {38, 20, 31}, {39, 20, 63},
      {40, 21, 31}};
  EXPECT_EQ(syncs::translucentReadout0.flag + kTranslucentReadouts - 1, 40);
  for (const FlagPlace& f : places) {
    const SyncPoint* found = nullptr;
    for (const SyncPoint& p : kModule2Syncs) {
      if (p.flag == f.flag) found = &p;
    }
    ASSERT_NE(found, nullptr) << f.flag;
    EXPECT_EQ(found->order, f.order) << f.flag;
    EXPECT_EQ(found->row, f.row) << f.flag;
  }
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
  std::vector<int> passed;  // module-2 flags
  auto seen = [&passed](const syncs::Point& p) {
    return p.module == 2 && std::find(passed.begin(), passed.end(), p.flag) != passed.end();
  };
  TranslucentState st;
  // Nothing passed: no strobe on any frame, no flash.
  for (st.frame = 0; st.frame < 4; ++st.frame) {
    const TranslucentCues c = translucentCues(st, seen);
    EXPECT_FALSE(c.strobe || c.flash || c.environment) << st.frame;
  }
  // Flag 23: the object leaves odd frames only.
  passed = {23};
  for (st.frame = 10; st.frame < 14; ++st.frame) EXPECT_EQ(translucentCues(st, seen).strobe, st.frame % 2 == 1);
  // Flags 19, 20 and 21 each flash one frame; only 20 switches the mode (6).
  for (int flag : {19, 20, 21}) {
    TranslucentState fresh;
    passed = {flag};
    const TranslucentCues first = translucentCues(fresh, seen);
    EXPECT_TRUE(first.flash) << flag;
    EXPECT_EQ(first.environment, flag == 20) << flag;
    const TranslucentCues second = translucentCues(fresh, seen);
    EXPECT_FALSE(second.flash || second.environment) << flag;
  }
  // All three together: one frame, all three counters used up.
  TranslucentState together;
  passed = {19, 20, 21};
  EXPECT_TRUE(translucentCues(together, seen).flash);
  EXPECT_FALSE(translucentCues(together, seen).flash);
  for (int f : together.flash) EXPECT_EQ(f, 0);
}

}  // namespace
