/*
 * Checks the pure credits arithmetic with no video: the scroll window that slides an image across
 * the 320-wide frame, the state machine that sequences the part and waits on two music flags, the
 * random bars with their clipping and blending, and the band that copies the scrolled image into a
 * frame. Each test builds a state or table directly and steps it, so the expected numbers can be
 * traced by hand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/random.h"
#include "src/parts/credits_math.h"

namespace {

// At step n an image w wide has entered n columns, so it is fully gone after w + 320 steps; e.g. n
// = 999, w = 1000 shows source columns 679..998 across the whole frame.
TEST(CreditsMath, ScrollWindowsAtTheBoundaries) {
  struct Case {
    int n, w;
    ScrollWindow want;
  };
  const Case cases[] = {
      {0, 1000, {0, 320, 0}},      {1, 1000, {0, 319, 1}},       // the first column enters at the right
      {319, 1000, {0, 1, 319}},    {320, 1000, {0, 0, 320}},     // the screen is full
      {999, 1000, {679, 0, 320}},  {1000, 1000, {680, 0, 320}},  // the image's end reaches the right edge
      {1319, 1000, {999, 0, 1}},   {1320, 1000, {0, 0, 0}},      // the last column leaves
      {319, 400, {0, 1, 319}},     {320, 400, {0, 0, 320}},      // the credits, 400 wide
      {399, 400, {79, 0, 320}},    {400, 400, {80, 0, 320}},
      {719, 400, {399, 0, 1}},     {720, 400, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const ScrollWindow got = scrollWindow(c.n, c.w);
    EXPECT_EQ(got.width, c.want.width) << "n=" << c.n << " w=" << c.w;
    // An empty window copies nothing, so only its width is compared, whatever source and dest it
    // reports.
    if (c.want.width == 0) continue;
    EXPECT_EQ(got.source, c.want.source) << "n=" << c.n << " w=" << c.w;
    EXPECT_EQ(got.dest, c.want.dest) << "n=" << c.n << " w=" << c.w;
    EXPECT_LE(got.source + got.width, c.w);  // never past the image
    EXPECT_LE(got.dest + got.width, 320);     // nor past the frame
  }
}

// Both music flags are held true, so no state ever waits and each run length comes from the state
// machine alone.
TEST(CreditsMath, StatesRunInOrderForTheirLengths) {
  randomSeed(4321);
  CreditsState st;
  makeCreditsBars(st.bars);
  const int w = 700;
  std::vector<std::pair<int, int>> runs;  // (state, frames)
  int uEnteringBandOut = -1;
  // The frame cap only stops a runaway loop; a finished run ends on Leave long before it.
  for (int frame = 0; frame < 10000; ++frame) {
    const int state = st.state;
    // The band's pulse value when its fade starts decides how long that fade takes, so it is
    // captured on the first band-out frame.
    if (state == kCreditsBandOut && uEnteringBandOut < 0) uEnteringBandOut = st.u;
    int weight = -1;
    // Weight starts at -1 so a step that never writes it fails the range checks below.
    const CreditsDraw draw = stepCreditsState(st, w, true, true, weight);
    if (draw == CreditsDraw::Leave) break;
    ASSERT_GE(weight, 0);
    ASSERT_LE(weight, 255);
    if (runs.empty() || runs.back().first != state) runs.push_back({state, 0});
    ++runs.back().second;
    // The caller advances frameCount, not stepCreditsState, as the part does each frame.
    ++st.frameCount;
  }
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0], std::make_pair(1, 255));
  EXPECT_EQ(runs[1], std::make_pair(3, w + 320));
  // 720 is 400 + 320, the same end as the 400-wide scroll cases above.
  EXPECT_EQ(runs[2], std::make_pair(4, 720));
  // The band fades out from wherever its pulse left it, one step a frame.
  EXPECT_GE(uEnteringBandOut, 165);
  EXPECT_LE(uEnteringBandOut, 221);
  // E.g. a pulse at 200 leaves 55 frames of fade down from 255.
  EXPECT_EQ(runs[3], std::make_pair(5, 255 - uEnteringBandOut));
  EXPECT_EQ(runs[4], std::make_pair(2, 255));
  EXPECT_EQ(st.state, kCreditsDone);
}

TEST(CreditsMath, BandPulsesBetween165And221) {
  CreditsState st;
  st.state = kCreditsCredits;
  int lowest = 255, highest = 0;
  // Frames up to 400 are skipped, so the opening rise does not count towards the low and high of
  // the pulse.
  for (int frame = 0; frame < 719; ++frame, ++st.frameCount) {
    int weight = 0;
    stepCreditsState(st, 500, true, true, weight);
    if (frame > 400) lowest = std::min(lowest, weight), highest = std::max(highest, weight);
  }
  EXPECT_EQ(lowest, 165);
  EXPECT_EQ(highest, 221);
}

TEST(CreditsMath, MusicWaitsHoldTheirStates) {
  CreditsState st;
  st.state = kCreditsGreetings;
  int weight = 0;
  // With the first flag false the greetings state draws nothing and does not advance its scroll
  // step.
  EXPECT_EQ(stepCreditsState(st, 500, false, true, weight), CreditsDraw::Nothing);
  EXPECT_EQ(st.n, 0);
  st.state = kCreditsBandOut;
  // At 254 one step would finish the fade, so the only thing that can hold the state is the
  // missing flag.
  st.u = 254;
  for (int i = 0; i < 3; ++i) stepCreditsState(st, 500, true, false, weight);
  EXPECT_EQ(st.state, kCreditsBandOut);  // waits for flag 62
  stepCreditsState(st, 500, true, true, weight);
  EXPECT_EQ(st.state, kCreditsBarsOut);
}

// Reseeding with the same value must rebuild identical bars, and every field must stay in its
// range.
TEST(CreditsMath, BarsFromAFixedSeed) {
  randomSeed(99);
  CreditsBar a[kCreditsBars], b[kCreditsBars];
  makeCreditsBars(a);
  randomSeed(99);
  makeCreditsBars(b);
  for (int k = 0; k < kCreditsBars; ++k) {
    EXPECT_EQ(a[k].baseX, b[k].baseX);
    EXPECT_EQ(a[k].phase, b[k].phase);
    EXPECT_GE(a[k].baseX, 20.0f);
    EXPECT_LE(a[k].baseX, 270.0f);
    EXPECT_GE(a[k].width, 1);
    EXPECT_LE(a[k].width, 4);
    EXPECT_GE(a[k].frequency, 5);
    EXPECT_LE(a[k].frequency, 8);
    EXPECT_LT(a[k].phase, 1025);
    EXPECT_GE(a[k].maximum, 50);
    EXPECT_LE(a[k].maximum, 120);
    EXPECT_EQ(a[k].brightness, a[k].maximum);
  }
}

TEST(CreditsMath, BarClippedAtTheRightEdge) {
  CreditsTables tables;
  fillCreditsTables(tables);
  CreditsBar bar;
  bar.width = 4;
  struct Case {
    float x;
    BarSpan want;
  };
  // The clip stops before column 319: x = 316 keeps 3 columns, x = 319 keeps none, and a bar
  // starting left of 0 gets no width.
  const Case cases[] = {{318.0f, {318, 1}}, {315.0f, {315, 4}}, {316.0f, {316, 3}},
                        {319.0f, {319, 0}}, {0.0f, {0, 4}},     {-1.0f, {-1, 0}}};
  for (const Case& c : cases) {
    bar.baseX = c.x;
    const BarSpan span = barSpan(bar, 0, tables);  // amplitude 0: x = base
    EXPECT_EQ(span.x, c.want.x);
    EXPECT_EQ(span.width, c.want.width) << "x=" << c.x;
  }
  // Drawn into a frame: only column 318 changes; blue stays, the other bytes average with 100.
  std::vector<uint32_t> frame(320 * 200, 0x00406080);
  drawBar(frame.data(), BarSpan{318, 1}, 100);
  for (int y = 0; y < 200; ++y) {
    ASSERT_EQ(frame[y * 320 + 317], 0x00406080u);
    ASSERT_EQ(frame[y * 320 + 318], 0x32526280u);  // (100+0)/2, (100+64)/2, (100+96)/2, blue 0x80
    ASSERT_EQ(frame[y * 320 + 319], 0x00406080u);
  }
}

// From 30 the brightness falls by one to 24, then climbs to 31, one past its maximum, before
// turning down again.
TEST(CreditsMath, BarBrightnessTurns) {
  CreditsBar bar;
  bar.brightness = bar.maximum = 30;
  std::vector<int> seen;
  for (int i = 0; i < 14; ++i) {
    stepBarBrightness(bar);
    seen.push_back(bar.brightness);
  }
  EXPECT_EQ(seen, (std::vector<int>{29, 28, 27, 26, 25, 24, 25, 26, 27, 28, 29, 30, 31, 30}));
}

TEST(CreditsMath, BandCopiesTheWindowFromRow20) {
  std::vector<uint32_t> image(500 * 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 500; ++x) image[y * 500 + x] = static_cast<uint32_t>(y << 16 | x);
  std::vector<uint32_t> band(320 * 200, 0xDEAD);
  // Window n = 10 puts image columns 0..9 at x 310..319; the image's 3 rows land on rows 20..22,
  // and the pitch is given in bytes.
  drawBand(band.data(), 0x111111, image.data(), 500 * 4, 3, scrollWindow(10, 500));
  EXPECT_EQ(band[0], 0x111111u);
  EXPECT_EQ(band[20 * 320 + 309], 0x111111u);
  EXPECT_EQ(band[20 * 320 + 310], 0x000000u);  // image column 0 at x = 320 - 10
  // Row 22 is image row 2, and x 319 is image column 9, so the pixel reads 0x020009.
  EXPECT_EQ(band[22 * 320 + 319], 0x020009u);
  EXPECT_EQ(band[23 * 320 + 315], 0x111111u);
}

}  // namespace
