#include "src/parts/credits_math.h"

#include <cmath>
#include <cstring>

#include "src/toolkit/rand15.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

float unitRand() { return static_cast<float>(rand15()) / 32767.0f; }

}  // namespace

void fillCreditsTables(CreditsTables& t) {
  for (int i = 0; i < 1024; ++i) t.sine[i] = static_cast<float>(std::sin(i * kTwoPi / 1024.0));
}

void makeCreditsBars(CreditsBar* bars) {
  for (int k = 0; k < kCreditsBars; ++k) {
    CreditsBar& b = bars[k];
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
  if (n < 320) return {0, 320 - n, n < 0 ? 0 : n};
  if (n < w) return {n - 320, 0, 320};
  if (n < w + 320) return {n - 320, 0, w - (n - 320)};
  return {};
}

BarSpan barSpan(const CreditsBar& bar, int t, const CreditsTables& tables) {
  const float s = tables.sine[(t * bar.frequency + bar.phase) & 0x3FF];
  BarSpan span;
  span.x = static_cast<int>(std::lrint(bar.amplitude * s + bar.baseX));
  if (span.x > 319 - bar.width) span.width = 319 - span.x;  // clipped at the right edge
  else if (span.x >= 0) span.width = bar.width;
  if (span.width < 0) span.width = 0;
  return span;
}

void stepBarBrightness(CreditsBar& bar) {
  if (bar.falling) {
    if (--bar.brightness < 25) bar.falling = false;
  } else if (++bar.brightness > bar.maximum) {
    bar.falling = true;
  }
}

void drawBar(uint32_t* frame, const BarSpan& span, int brightness) {
  if (span.width <= 0) return;
  const uint32_t b = static_cast<uint32_t>(brightness);
  for (int y = 0; y < 200; ++y) {
    uint32_t* p = frame + y * 320 + span.x;
    for (int i = 0; i < span.width; ++i) {
      const uint32_t w = p[i];
      p[i] = ((b + (w >> 24)) >> 1) << 24 | ((b + (w >> 16 & 0xFF)) >> 1) << 16 |
             ((b + (w >> 8 & 0xFF)) >> 1) << 8 | (w & 0xFF);
    }
  }
}

void stepBandPulse(CreditsState& st) {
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
      weight = st.v;
      if (++st.v >= 255) st.state = kCreditsGreetings;
      return CreditsDraw::MixBackground;
    case kCreditsGreetings:
      if (!flag61) return CreditsDraw::Nothing;
      stepBandPulse(st);
      if (st.n < greetingsWidth + 320) ++st.n;
      if (st.n >= greetingsWidth + 320) st.state = kCreditsCredits;
      weight = st.u;
      return CreditsDraw::Greetings;
    case kCreditsCredits:
      stepBandPulse(st);
      if (st.g < kCreditsScrollEnd) ++st.g;
      if (st.g >= kCreditsScrollEnd) st.state = kCreditsBandOut;
      weight = st.u;
      return CreditsDraw::Credits;
    case kCreditsBandOut: {
      ++st.u;
      const bool band = st.u < 255;
      if (st.u >= 255 && flag62) st.state = kCreditsBarsOut;
      weight = st.u;
      return band ? CreditsDraw::BandOnly : CreditsDraw::Nothing;
    }
    case kCreditsBarsOut:
      weight = st.v;
      if (--st.v <= 0) st.state = kCreditsDone;
      return CreditsDraw::MixBackground;
    default:
      return CreditsDraw::Leave;
  }
}

void drawBand(uint32_t* band, uint32_t fill, const uint32_t* image, int imagePitch, int rows,
              const ScrollWindow& window) {
  for (int i = 0; i < 320 * 200; ++i) band[i] = fill;
  if (window.width <= 0) return;
  for (int y = 0; y < rows; ++y) {
    const uint32_t* src = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(image) +
                                                            static_cast<size_t>(y) * imagePitch);
    memcpy(band + (kCreditsBandTop + y) * 320 + window.dest, src + window.source,
           static_cast<size_t>(window.width) * 4);
  }
}
