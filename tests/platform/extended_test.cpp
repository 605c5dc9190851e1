#include "platform/extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// Worked values that do not need the hardware to check.
TEST(SoftExtended, WorkedValues) {
  using E = SoftExtended;
  EXPECT_EQ((E(1.5) * E(2.0)).toFloat(), 3.0f);
  EXPECT_EQ((E(1.0) / E(3.0) * E(3.0)).toFloat(), 1.0f);
  // 1 + 2^-64 lies halfway between 1 and the next 64-bit value: ties go to the even 1, and the
  // value just above goes up, which then rounds to 1 as a float.
  EXPECT_EQ((E(1.0) + E(std::ldexp(1.0, -64)) - E(1.0)).toFloat(), 0.0f);
  EXPECT_EQ((E(1.0) + E(std::ldexp(1.0, -63)) - E(1.0)).toFloat(), std::ldexp(1.0f, -63));
  EXPECT_EQ((E(2.5)).roundToInt(), 2);   // ties to even
  EXPECT_EQ((E(-3.5)).roundToInt(), -4);
  EXPECT_EQ((E(0.5)).roundToInt(), 0);
  EXPECT_TRUE((E(INFINITY) - E(INFINITY)).isNaN());
  EXPECT_TRUE((E(0.0) / E(0.0)).isNaN());
  EXPECT_FALSE((E(1.0) / E(0.0)).isFinite());
  EXPECT_TRUE((E(1.0) - E(1.0)).isZero());
  EXPECT_FALSE(std::signbit((E(1.0) - E(1.0)).toFloat()));  // an exact zero difference is +0
  EXPECT_TRUE(std::signbit((E(-0.0) + E(-0.0)).toFloat()));
  EXPECT_EQ((E(std::ldexp(1.0, -140)) * E(0.75)).toFloat(), std::ldexp(0.75f, -140));  // subnormal float
  EXPECT_EQ((E(3e38) * E(10.0)).toFloat(), INFINITY);
  EXPECT_TRUE(E(std::ldexp(1.0, 61)).magnitudeBelow(62));
  EXPECT_FALSE(E(std::ldexp(-1.0, 62)).magnitudeBelow(62));
}

#if defined(__x86_64__) && LDBL_MANT_DIG == 64
// The x87 value's parts, to compare with the software's bit for bit.
struct Parts {
  bool negative;
  uint64_t significand;
  int32_t exponent;
};
Parts partsOf(long double v) {
  unsigned char bytes[16] = {};
  std::memcpy(bytes, &v, 10);
  Parts p;
  std::memcpy(&p.significand, bytes, 8);
  const int top = bytes[8] | bytes[9] << 8;
  p.negative = (top & 0x8000) != 0;
  p.exponent = (top & 0x7FFF) - 16383;
  return p;
}

void expectSame(const SoftExtended& soft, long double hard, const char* what, int i) {
  ASSERT_EQ(soft.isNaN(), std::isnan(hard)) << what << " #" << i;
  ASSERT_EQ(soft.isFinite(), std::isfinite(hard)) << what << " #" << i;
  const float sf = soft.toFloat(), hf = static_cast<float>(hard);
  uint32_t sb, hb;
  std::memcpy(&sb, &sf, 4);
  std::memcpy(&hb, &hf, 4);
  ASSERT_EQ(sb, hb) << what << " #" << i << " as float";
  if (!soft.isFinite() || soft.isZero()) return;
  const Parts p = partsOf(hard);
  ASSERT_EQ(soft.negative(), p.negative) << what << " #" << i;
  ASSERT_EQ(soft.significand(), p.significand) << what << " #" << i;
  ASSERT_EQ(soft.exponent(), p.exponent) << what << " #" << i;
}

// Floats of every size (random bit patterns, a few specials) and doubles near them: each
// operation and the show's two expressions, a turn's sum of products and a gradient.
TEST(SoftExtended, RoundsAsTheX87UnitDoes) {
  std::mt19937_64 rng(2026);
  const auto anyFloat = [&] {
    const uint32_t bits = static_cast<uint32_t>(rng());
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  };
  // Mostly moderate exponents, where sums cancel and round at every bit position.
  const auto moderate = [&] {
    return std::ldexp(static_cast<float>(static_cast<int32_t>(rng() >> 40)) / 8388608.0f, static_cast<int>(rng() % 40) - 20);
  };
  const auto pick = [&]() -> double {
    switch (rng() % 8) {
      case 0: return anyFloat();
      case 1: return std::bit_cast<double>(rng());
      case 2: return static_cast<double>(moderate()) * (1.0 + std::ldexp(static_cast<double>(rng() >> 20), -44));
      case 3: { const double special[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, 1.0, -1.0, 65536.0};
                return special[rng() % 8]; }
      default: return moderate();
    }
  };
  for (int i = 0; i < 2000000; ++i) {
    const double a = pick(), b = pick(), c = pick(), d = pick();
    const SoftExtended sa = a, sb = b, sc = c, sd = d;
    const long double ha = a, hb = b, hc = c, hd = d;
    switch (i % 6) {
      case 0: expectSame(sa * sb, ha * hb, "a*b", i); break;
      case 1: expectSame(sa / sb, ha / hb, "a/b", i); break;
      case 2: expectSame(sa + sb, ha + hb, "a+b", i); break;
      case 3: expectSame(sa - sb, ha - hb, "a-b", i); break;
      case 4: expectSame(sa * sb - sc * sd, ha * hb - hc * hd, "a*b-c*d", i); break;
      case 5: {
        const SoftExtended g = ((sa - sc) * (sb - sd) - (sb - sc) * (sa - sd)) * SoftExtended(65536.0) / (sa - sb);
        const long double h = ((ha - hc) * (hb - hd) - (hb - hc) * (ha - hd)) * 65536.0L / (ha - hb);
        expectSame(g, h, "gradient", i);
        ASSERT_EQ(g.magnitudeBelow(62), std::fabs(h) < 0x1p62L) << i;
        if (std::fabs(h) < 0x1p62L) {
          ASSERT_EQ(g.roundToInt(), std::llrintl(h)) << i;
        }
        break;
      }
    }
  }
}
#endif

}  // namespace
