/*
 * Checks the lights arithmetic: a table of 65535 over distance, the image summed from several
 * weighted lights, and the per-frame steps of intensity, brightness and scale. The tables are
 * built once for the suite and shared by every test; each test starts from a fresh LightsState and
 * steps it by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "src/parts/lights_math.h"

namespace {

// The distance and light tables depend on nothing per test, so SetUpTestSuite fills them once.
struct LightsMath : testing::Test {
  static void SetUpTestSuite() {
    table.resize(kDistRows * kDistCols);
    fillDistanceTable(table.data());
    fillLightTables(tabs);
  }
  static std::vector<int32_t> table;
  static LightTables tabs;
};
std::vector<int32_t> LightsMath::table;
LightTables LightsMath::tabs;

TEST_F(LightsMath, DistanceTableEntries) {
  EXPECT_EQ(table[0], 655350);                // distance clamped to 0.1
  EXPECT_EQ(table[1], 65535);                 // [0][1]
  EXPECT_EQ(table[1 * kDistCols + 0], 65535); // [1][0]
  EXPECT_EQ(table[3 * kDistCols + 4], 13107); // a 3-4-5 triangle
  // Any entry is 65535 over the Euclidean distance, truncated to an integer.
  EXPECT_EQ(table[199 * kDistCols + 511], static_cast<int32_t>(65535.0f / std::sqrt(199.0f * 199 + 511.0f * 511)));
}

TEST_F(LightsMath, FirstFrameHasNoLight) {
  LightsState st;
  std::vector<uint8_t> img(320 * 200, 0xAA);
  // A fresh state has zero intensities, so every pixel is 0 whatever the buffer held.
  renderLightImage(st, table.data(), img.data(), 320);
  for (uint8_t v : img) ASSERT_EQ(v, 0);
  EXPECT_EQ(st.brightness, 250);  // so the texture shows at 5/256
}

TEST_F(LightsMath, LightImageMatchesTheDirectSum) {
  // The run walk must give exactly the per-pixel sum, wrap-around and clamp included.
  LightsState st;
  st.a = 300, st.b = 500;
  stepOffsets(st, tabs);
  stepIntensities(st, tabs, false);
  st.intensity[2] = 200000;  // large enough to wrap near its centre
  std::vector<uint8_t> img(320 * 200);
  renderLightImage(st, table.data(), img.data(), 320);
  int lx[kLights], ly[kLights];
  // Each light reads the table at the absolute row and column offset from its centre, so one
  // quadrant serves all four directions.
  lightPositions(st, lx, ly);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      uint32_t sum = 0;
      for (int k = 0; k < kLights; ++k)
        sum += static_cast<uint32_t>(st.intensity[k]) *
               static_cast<uint32_t>(table[std::abs(y - ly[k]) * kDistCols + std::abs(x - lx[k])]);
      // The 16.16 sum is shifted down and clamped to 255, the clamp the renderer must reproduce.
      uint32_t v = std::min<uint32_t>(sum >> 16, 255);
      ASSERT_EQ(img[y * 320 + x], v) << x << "," << y;
    }
}

TEST_F(LightsMath, KickFiresOnceThenCountsDown) {
  LightsState st;
  // The wave is read from the state before the step.
  const float wave = tabs.sine[(st.b + 327) & 1023] + 1.0f;
  stepIntensities(st, tabs, true);
  EXPECT_EQ(st.kick, 20);
  EXPECT_EQ(st.intensity[1], static_cast<int32_t>(std::lround(wave * 120.0f * st.scale)));
  // By hand from the start state (b = 0, scale 7500): (sin(327 x 2 pi / 1024) + 1) x 120 x 7500
  // = 1.9065957 x 900000 = 1715936.
  EXPECT_EQ(st.intensity[1], 1715936);
  EXPECT_EQ(st.intensity[3], st.intensity[1]);
  std::vector<int> multiples;
  for (int i = 0; i < 25; ++i) {
    stepIntensities(st, tabs, true);
    multiples.push_back(st.kick);
  }
  EXPECT_EQ(multiples.front(), 19);
  // The kick counts down by one each call from 20 to 2, reaching 2 on the 18th call, and holds
  // there.
  EXPECT_EQ(multiples[17], 2);
  EXPECT_EQ(multiples.back(), 2);  // stays, never fires again
}

TEST_F(LightsMath, BrightnessRestsAndEnding) {
  LightsState st;
  // Bit 5 of frameCount is clear for frames 0..31, so brightness rests; frames 32..63 lower it one
  // a frame, 250 to 218.
  for (int f = 0; f < 32; ++f, ++st.frameCount) stepBrightness(st);
  EXPECT_EQ(st.brightness, 250);  // bit 5 clear: rest
  for (int f = 0; f < 32; ++f, ++st.frameCount) stepBrightness(st);
  EXPECT_EQ(st.brightness, 218);  // then 32 frames of change
  st.ending = true;
  for (int f = 0; f < 100; ++f) stepBrightness(st);
  EXPECT_EQ(st.brightness, 250);  // climbs back, capped
}

TEST_F(LightsMath, ScalePhasesAndEnding) {
  LightsState st;
  int frames = 0;
  while (st.growing && frames < 100000) stepScale(st), ++frames;
  EXPECT_GT(st.scale, 7510.0f);
  while (st.firstPhase && frames < 100000) stepScale(st), ++frames;
  EXPECT_LT(st.scale, 1000.0f);
  EXPECT_FLOAT_EQ(st.speed, 0.2f);
  EXPECT_FALSE(st.growing);
  st.ending = true;
  float before = st.scale;
  // While ending, each step adds the speed to the scale and then 1.8 to the speed: 0.2 then 2.0
  // added, speed ending at 3.8.
  EXPECT_TRUE(stepScale(st));
  EXPECT_TRUE(stepScale(st));
  EXPECT_FLOAT_EQ(st.scale, before + 0.2f + 2.0f);  // speed grows by 1.8 per frame
  EXPECT_FLOAT_EQ(st.speed, 0.2f + 3.6f);
}

}  // namespace
