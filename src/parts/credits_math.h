// The credits part's state machine, light bars and scroll windows, apart from the frame loop so
// that each piece can be checked on its own.
//
// States run 1 (bars fade in) -> 3 (greetings scroll) -> 4 (credits scroll) -> 5 (band fades
// out) -> 2 (bars fade out) -> 99 (leave). Weights are in 256ths through mulTable: v is the
// share of the barred frame over the bare background, u the share of the frame over the band.
// Frames are 320x200 words, rows contiguous (pitch 1280 bytes).
#pragma once

#include <cstdint>

#include "files/frame.h"
#include "src/toolkit/angles.h"

constexpr int kCreditsBars = 8;
constexpr int kCreditsBandTop = 20;     // first row of the scrolling images
constexpr int kCreditsWidth = 400;      // the credits image as drawn
constexpr int kCreditsHeight = 134;
constexpr int kCreditsScrollEnd = kCreditsWidth + kFrameWidth;  // g at which the credits have passed

enum CreditsStateId : int {
  kCreditsBarsIn = 1,
  kCreditsBarsOut = 2,
  kCreditsGreetings = 3,
  kCreditsCredits = 4,
  kCreditsBandOut = 5,
  kCreditsDone = 99,
};

struct CreditsBar {
  float baseX = 0, amplitude = 0;
  int width = 0, frequency = 0, phase = 0;
  int brightness = 0, maximum = 0;
  bool falling = true;
};

struct CreditsTables {
  float sine[ANGLE_STEPS];
};
void fillCreditsTables(CreditsTables& t);

// Eight bars from the generator (rand15), six values each in field order (brightness and
// maximum share one).
void makeCreditsBars(CreditsBar* bars);

// Which columns of a scrolling image show at scroll position n (the image w columns wide): `width`
// columns from image column `source` land at frame column `dest`; width 0 = nothing.
struct ScrollWindow {
  int source = 0, dest = 0, width = 0;
};
ScrollWindow scrollWindow(int n, int w);

// The bar's column and the columns drawn this frame (0: skipped), for bar clock t.
struct BarSpan {
  int x = 0, width = 0;
};
BarSpan barSpan(const CreditsBar& bar, int t, const CreditsTables& tables);
// Brightness one step up or down, turning below 25 and above the bar's maximum.
void stepBarBrightness(CreditsBar& bar);
// Green, red and the top byte of each pixel of the span become (brightness + byte) >> 1.
void drawBar(uint32_t* frame, const BarSpan& span, int brightness);

// What a frame does after the bars, as the state step decided it.
enum class CreditsDraw {
  MixBackground,  // frame = frame x weight + background x (255 - weight)
  Greetings,      // band from the greetings image at scroll n, mixed with weight u
  Credits,        // band from the credits image at scroll g, mixed with weight u
  BandOnly,       // band of the credits' first colour, mixed with weight u
  Nothing,
  Leave,          // state 99: leave before presenting
};

struct CreditsState {
  int state = kCreditsBarsIn;
  int t = 0;              // bar clock
  int n = 0, g = 0;       // greetings and credits scroll positions
  int v = 0;              // bars' weight
  int u = 255;            // band's weight (255: no band)
  bool bandFalling = true;
  uint32_t frameCount = 0;
  CreditsBar bars[kCreditsBars];
};

// The band's pulse on frames whose count has bit 2 set: u swings between 165 and 221.
void stepBandPulse(CreditsState& st);
// One state step; `greetingsWidth` is w, flags 61 and 62 of module 2 as read this frame.
// Returns what to draw and with which weight (v for the background mixes, u for the band).
CreditsDraw stepCreditsState(CreditsState& st, int greetingsWidth, bool flag61, bool flag62, int& weight);

// The band: display surface 1 filled with `fill`, then the window of `image` (pitch in bytes,
// `rows` high) copied from row kCreditsBandTop.
void drawBand(uint32_t* band, uint32_t fill, const uint32_t* image, int imagePitch, int rows,
              const ScrollWindow& window);
