/*
 * Computes the credits part's frames apart from any window or file. makeCreditsBars draws the
 * bars' constants once. Each frame, barSpan places a bar, stepBarBrightness swings its level and
 * drawBar averages it into the frame. Meanwhile stepCreditsState advances CreditsState and names
 * what to draw with which weight, and drawBand copies the columns that scrollWindow picks.
 */
#include "src/parts/credits_math.h"

#include <cmath>
#include <cstring>

#include "files/frame.h"
#include "platform/trig.h"
#include "src/toolkit/rand15.h"

namespace {

float unitRand() { return static_cast<float>(rand15()) / 32767.0f; }

}  // namespace

void fillCreditsTables(CreditsTables& t) {
  buildAngleTable(t.sine, [](double a) { return static_cast<float>(trig::sin(a)); });
}

void makeCreditsBars(CreditsBar* bars) {
  for (int k = 0; k < kCreditsBars; ++k) {
    CreditsBar& b = bars[k];
    // Each bar takes six draws in this order, so every bar depends on all the draws before it; for
    // unitRand below 1, width is 1 to 3, frequency 5 to 7 and the brightness ceiling 50 to 119.
    b.baseX = 250.0f * unitRand() + 20.0f;
    b.amplitude = 50.0f * unitRand() + 20.0f;
    b.width = static_cast<int>(3.0f * unitRand() + 1.0f);
    b.frequency = static_cast<int>(3.0f * unitRand() + 5.0f);
    b.phase = static_cast<int>(1024.0f * unitRand());
    b.brightness = b.maximum = static_cast<int>(70.0f * unitRand() + 50.0f);
    b.falling = true;
  }
}

ScrollWindow scrollWindow(int n, int w) {
  // With w = 400: n = 100 puts image columns 0 to 99 at frame column 220, and n = 500 shows
  // columns 180 to 399 from column 0.
  if (n < kFrameWidth) return {0, kFrameWidth - n, n < 0 ? 0 : n};
  if (n < w) return {n - kFrameWidth, 0, kFrameWidth};
  if (n < w + kFrameWidth) return {n - kFrameWidth, 0, w - (n - kFrameWidth)};
  return {};
}

BarSpan barSpan(const CreditsBar& bar, int t, const CreditsTables& tables) {
  // The mask keeps the index within 1024 entries for any clock or phase.
  const float s = tables.sine[(t * bar.frequency + bar.phase) & 0x3FF];
  BarSpan span;
  span.x = static_cast<int>(std::lrint(bar.amplitude * s + bar.baseX));
  constexpr int kLastColumn = kFrameWidth - 1;
  // At x = 317 with width 3 the bar keeps 2 columns; further right the width turns negative and is
  // clamped to 0 below, and a negative x keeps width 0, so the bar is skipped rather than clipped.
  if (span.x > kLastColumn - bar.width) span.width = kLastColumn - span.x;  // clipped at the right edge
  else if (span.x >= 0) span.width = bar.width;
  if (span.width < 0) span.width = 0;
  return span;
}

void stepBarBrightness(CreditsBar& bar) {
  if (bar.falling) {
    // The level swings from 24 up to maximum + 1, one step per call.
    if (--bar.brightness < 25) bar.falling = false;
  } else if (++bar.brightness > bar.maximum) {
    bar.falling = true;
  }
}

void drawBar(uint32_t* frame, const BarSpan& span, int brightness) {
  if (span.width <= 0) return;
  const uint32_t b = static_cast<uint32_t>(brightness);
  for (int y = 0; y < kFrameHeight; ++y) {
    uint32_t* p = frame + y * kFrameWidth + span.x;
    for (int i = 0; i < span.width; ++i) {
      const uint32_t w = p[i];
      // Each average fits in a byte for any brightness up to 255, and the low byte passes through
      // unchanged.
      p[i] = ((b + (w >> 24)) >> 1) << 24 | ((b + (w >> 16 & 0xFF)) >> 1) << 16 |
             ((b + (w >> 8 & 0xFF)) >> 1) << 8 | (w & 0xFF);
    }
  }
}

void stepBandPulse(CreditsState& st) {
  // Only frames whose count has bit 2 set move the pulse, four of every eight.
  if (!(st.frameCount & 4)) return;
  if (st.bandFalling) {
    if (--st.u < 166) st.bandFalling = false;
  } else if (++st.u > 220) {
    st.bandFalling = true;
  }
}

CreditsDraw stepCreditsState(CreditsState& st, int greetingsWidth, bool flag61, bool flag62, int& weight) {
  switch (st.state) {
    case kCreditsBarsIn:
      // The weight is v before the step, so the mix runs from 0 to 254 and the greetings start on
      // the 256th call.
      weight = st.v;
      if (++st.v >= 255) st.state = kCreditsGreetings;
      return CreditsDraw::MixBackground;
    case kCreditsGreetings:
      if (!flag61) return CreditsDraw::Nothing;
      stepBandPulse(st);
      if (st.n < greetingsWidth + kFrameWidth) ++st.n;
      if (st.n >= greetingsWidth + kFrameWidth) st.state = kCreditsCredits;
      weight = st.u;
      return CreditsDraw::Greetings;
    case kCreditsCredits:
      stepBandPulse(st);
      if (st.g < kCreditsScrollEnd) ++st.g;
      if (st.g >= kCreditsScrollEnd) st.state = kCreditsBandOut;
      weight = st.u;
      return CreditsDraw::Credits;
    case kCreditsBandOut: {
      // u climbs one per frame from wherever the pulse left it; the band shows while u is below
      // 255, and u keeps counting while flag 62 is awaited.
      ++st.u;
      const bool band = st.u < 255;
      if (st.u >= 255 && flag62) st.state = kCreditsBarsOut;
      weight = st.u;
      return band ? CreditsDraw::BandOnly : CreditsDraw::Nothing;
    }
    case kCreditsBarsOut:
      // The fade-in left v at 255, so the weights run from 255 down to 1.
      weight = st.v;
      if (--st.v <= 0) st.state = kCreditsDone;
      return CreditsDraw::MixBackground;
    default:
      return CreditsDraw::Leave;
  }
}

void drawBand(uint32_t* band, uint32_t fill, const uint32_t* image, int imagePitch, int rows,
              const ScrollWindow& window) {
  // Filling the whole frame first leaves the fill colour outside the copied window and rows.
  for (int i = 0; i < kFramePixels; ++i) band[i] = fill;
  if (window.width <= 0) return;
  for (int y = 0; y < rows; ++y) {
    const uint32_t* src = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(image) +
                                                            static_cast<size_t>(y) * imagePitch);
    memcpy(band + (kCreditsBandTop + y) * kFrameWidth + window.dest, src + window.source,
           static_cast<size_t>(window.width) * 4);
  }
}
