#include "platform/trig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();

// Bitwise equality: tells +0 from -0 and compares NaNs by their bits.
testing::AssertionResult sameBits(double got, double want) {
  if (std::bit_cast<uint64_t>(got) == std::bit_cast<uint64_t>(want)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "got " << std::hexfloat << got << ", want " << want;
}
testing::AssertionResult sameBits(float got, float want) {
  if (std::bit_cast<uint32_t>(got) == std::bit_cast<uint32_t>(want)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "got " << std::hexfloat << got << ", want " << want;
}

// Values checked by hand or against 3000-bit arithmetic, each with why it is what it is.
TEST(Trig, HandCheckedDoubles) {
  struct Case {
    const char* what;
    double got, want;
  };
  const double halfPi = 0x1.921fb54442d18p+0, pi = 0x1.921fb54442d18p+1, quarterPi = 0x1.921fb54442d18p-1;
  const double tiny = std::numeric_limits<double>::denorm_min();
  const Case cases[] = {
      // Zeros keep their sign in the odd functions.
      {"sin +0", trig::sin(0.0), 0.0},       {"sin -0", trig::sin(-0.0), -0.0},
      {"tan -0", trig::tan(-0.0), -0.0},     {"asin -0", trig::asin(-0.0), -0.0},
      {"atan -0", trig::atan(-0.0), -0.0},   {"cos -0", trig::cos(-0.0), 1.0},
      {"acos 1", trig::acos(1.0), 0.0},
      // Tiny arguments: the cubic term is far below half an ulp.
      {"sin of the least subnormal", trig::sin(tiny), tiny}, {"cos 1e-300", trig::cos(1e-300), 1.0},
      {"atan -1e-310", trig::atan(-1e-310), -1e-310},
      // Multiples of pi/2: the double nearest pi/2 lies 6.1e-17 below it, so its cosine is that
      // gap (0x1.1a62633145c07p-54) and its sine rounds to 1; the one nearest pi lies twice the
      // gap below pi, so its sine is twice the gap.
      {"sin(pi/2)", trig::sin(halfPi), 1.0},
      {"cos(pi/2)", trig::cos(halfPi), 0x1.1a62633145c07p-54},
      {"sin(pi)", trig::sin(pi), 0x1.1a62633145c07p-53},
      {"cos(pi)", trig::cos(pi), -1.0},
      {"sin(-pi)", trig::sin(-pi), -0x1.1a62633145c07p-53},
      // tan of the double below pi/4: 1 - 6.1e-17 lies below the midpoint 1 - 2^-54.
      {"tan(pi/4)", trig::tan(quarterPi), 0x1.fffffffffffffp-1},
      // ... and of the double below pi/2: 1 / 6.1e-17.
      {"tan(pi/2)", trig::tan(halfPi), 0x1.d02967c31cdb5p+53},
      // The edge of the direct range: pi/4 itself is direct, the next double is reduced by one
      // quadrant to a tiny negative r and must give the same sine to an ulp (here one ulp above).
      {"sin(pi/4)", trig::sin(quarterPi), 0x1.6a09e667f3bccp-1},
      {"sin(next above pi/4)", trig::sin(0x1.921fb54442d19p-1), 0x1.6a09e667f3bcdp-1},
      {"cos(next above pi/4)", trig::cos(0x1.921fb54442d19p-1), 0x1.6a09e667f3bccp-1},
      // Large arguments reduce exactly: the classic sin(1e22), and the largest double.
      {"sin(1e22)", trig::sin(1e22), -0x1.b453ab76bf397p-1},
      {"sin(DBL_MAX)", trig::sin(DBL_MAX), 0x1.452fc98b34e97p-8},
      {"cos(DBL_MAX)", trig::cos(DBL_MAX), -0x1.fffe62ecfab75p-1},
      // The inverses at their ends and at the familiar angles, each the double nearest the angle.
      {"asin 1", trig::asin(1.0), halfPi},            {"asin -1", trig::asin(-1.0), -halfPi},
      {"acos -1", trig::acos(-1.0), pi},              {"acos 0", trig::acos(0.0), halfPi},
      {"asin 0.5 = pi/6", trig::asin(0.5), 0x1.0c152382d7366p-1},
      {"acos 0.5 = pi/3", trig::acos(0.5), 0x1.0c152382d7366p+0},
      {"atan 1", trig::atan(1.0), quarterPi},         {"atan -inf", trig::atan(-kInf), -halfPi},
      {"atan 1e300", trig::atan(1e300), halfPi},
      // atan2 in every quadrant and on every axis, signed zeros and infinities (C99).
      {"atan2(1, 1)", trig::atan2(1.0, 1.0), quarterPi},
      {"atan2(-1, -1)", trig::atan2(-1.0, -1.0), -0x1.2d97c7f3321d2p+1},
      {"atan2(+0, +0)", trig::atan2(0.0, 0.0), 0.0},  {"atan2(-0, +0)", trig::atan2(-0.0, 0.0), -0.0},
      {"atan2(+0, -0)", trig::atan2(0.0, -0.0), pi},  {"atan2(-0, -0)", trig::atan2(-0.0, -0.0), -pi},
      {"atan2(-0, -2)", trig::atan2(-0.0, -2.0), -pi}, {"atan2(2, -0)", trig::atan2(2.0, -0.0), halfPi},
      {"atan2(-2, +0)", trig::atan2(-2.0, 0.0), -halfPi},
      {"atan2(inf, inf)", trig::atan2(kInf, kInf), quarterPi},
      {"atan2(-inf, -inf)", trig::atan2(-kInf, -kInf), -0x1.2d97c7f3321d2p+1},
      {"atan2(1, -inf)", trig::atan2(1.0, -kInf), pi}, {"atan2(-1, inf)", trig::atan2(-1.0, kInf), -0.0},
      {"atan2(inf, 5)", trig::atan2(kInf, 5.0), halfPi},
      // Ratios beyond the exponent range: the quotient underflows, or the angle is pi/2.
      {"atan2(least subnormal, 1)", trig::atan2(tiny, 1.0), tiny},
      {"atan2(1e-300, 1e300)", trig::atan2(1e-300, 1e300), 0.0},
      {"atan2(1e300, -1e-300)", trig::atan2(1e300, -1e-300), halfPi},
      {"atan2(3e-310, 3e-310)", trig::atan2(3e-310, 3e-310), quarterPi},
      {"atan2(DBL_MAX, DBL_MAX)", trig::atan2(DBL_MAX, DBL_MAX), quarterPi},
      // Every NaN result is the same quiet NaN, whatever came in.
      {"sin inf", trig::sin(kInf), kNaN},           {"cos -inf", trig::cos(-kInf), kNaN},
      {"tan NaN", trig::tan(-kNaN), kNaN},          {"asin 1.0000000000000002", trig::asin(0x1.0000000000001p+0), kNaN},
      {"acos -2", trig::acos(-2.0), kNaN},          {"atan NaN", trig::atan(-kNaN), kNaN},
      {"atan2(NaN, 1)", trig::atan2(kNaN, 1.0), kNaN}, {"atan2(1, NaN)", trig::atan2(1.0, -kNaN), kNaN},
  };
  for (const Case& c : cases) EXPECT_TRUE(sameBits(c.got, c.want)) << c.what;
}

TEST(Trig, HandCheckedFloats) {
  struct Case {
    const char* what;
    float got, want;
  };
  const float halfPi = 0x1.921fb6p+0f, pi = 0x1.921fb6p+1f, quarterPi = 0x1.921fb6p-1f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"sin -0", trig::sin(-0.0f), -0.0f},      {"tan -0", trig::tan(-0.0f), -0.0f},
      {"asin -0", trig::asin(-0.0f), -0.0f},    {"atan -0", trig::atan(-0.0f), -0.0f},
      {"cos -0", trig::cos(-0.0f), 1.0f},       {"acos 1", trig::acos(1.0f), 0.0f},
      {"sin FLT_TRUE_MIN", trig::sin(FLT_TRUE_MIN), FLT_TRUE_MIN},
      {"atan2(FLT_TRUE_MIN, 1)", trig::atan2(FLT_TRUE_MIN, 1.0f), FLT_TRUE_MIN},
      // The float nearest pi lies 8.74e-8 above it and the one nearest pi/2 4.37e-8 above it,
      // so their sine and cosine are those gaps, negated.
      {"sin(pi)", trig::sin(pi), -0x1.777a5cp-24f},   {"cos(pi/2)", trig::cos(halfPi), -0x1.777a5cp-25f},
      {"tan(pi/2)", trig::tan(halfPi), -0x1.5d1494p+24f},
      {"sin(pi/4)", trig::sin(quarterPi), 0x1.6a09e6p-1f}, {"tan(pi/4)", trig::tan(quarterPi), 1.0f},
      // Either side of 2^20, where the reduction changes method.
      {"sin below 2^20", trig::sin(0x1.fffffep19f), 0x1.156658p-2f},
      {"cos below 2^20", trig::cos(0x1.fffffep19f), 0x1.ecdaf4p-1f},
      {"sin 2^20", trig::sin(0x1p20f), 0x1.526cccp-2f}, {"cos 2^20", trig::cos(0x1p20f), 0x1.e33adap-1f},
      {"sin FLT_MAX", trig::sin(FLT_MAX), -0x1.0b3366p-1f}, {"cos FLT_MAX", trig::cos(FLT_MAX), 0x1.b4bf2cp-1f},
      // The inverses' ends round the angles once: pi/2, pi, pi/4, 3pi/4 as floats.
      {"asin 1", trig::asin(1.0f), halfPi},           {"acos -1", trig::acos(-1.0f), pi},
      {"atan inf", trig::atan(kInfF), halfPi},        {"atan 1", trig::atan(1.0f), quarterPi},
      {"atan2(-0, -0)", trig::atan2(-0.0f, -0.0f), -pi},
      {"atan2(inf, -inf)", trig::atan2(kInfF, -kInfF), 0x1.2d97c8p+1f},
      {"atan2(-1, -1)", trig::atan2(-1.0f, -1.0f), -0x1.2d97c8p+1f},
      {"atan2(-3, -0)", trig::atan2(-3.0f, -0.0f), -halfPi},
      {"atan2(FLT_MAX, FLT_TRUE_MIN)", trig::atan2(FLT_MAX, FLT_TRUE_MIN), halfPi},
      {"sin inf", trig::sin(-kInfF), nan},            {"asin 1.0000001", trig::asin(0x1.000002p+0f), nan},
      {"acos NaN", trig::acos(-nan), nan},            {"atan2(NaN, NaN)", trig::atan2(nan, -nan), nan},
  };
  for (const Case& c : cases) EXPECT_TRUE(sameBits(c.got, c.want)) << c.what;
}

// The joint sine and cosine are the separate ones, bit for bit, in both types.
TEST(Trig, SinCosIsSinAndCos) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> angle(-40.0, 40.0);
  for (int i = 0; i < 20000; ++i) {
    const double x = i % 4 == 0 ? std::bit_cast<double>(random()) : angle(random);
    double s, c;
    trig::sincos(x, s, c);
    ASSERT_TRUE(sameBits(s, trig::sin(x))) << std::hexfloat << x;
    ASSERT_TRUE(sameBits(c, trig::cos(x))) << std::hexfloat << x;
    const float xf = i % 4 == 0 ? std::bit_cast<float>(static_cast<uint32_t>(random())) : static_cast<float>(x);
    float sf, cf;
    trig::sincos(xf, sf, cf);
    ASSERT_TRUE(sameBits(sf, trig::sin(xf))) << std::hexfloat << xf;
    ASSERT_TRUE(sameBits(cf, trig::cos(xf))) << std::hexfloat << xf;
  }
}

// ---- Accuracy against the C library's long double (64-bit mantissa on amd64) ----

// A million inputs per function in the release build; the sanitizers' build takes fewer.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kInputs = 100000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kInputs = 100000;
#else
constexpr int kInputs = 1000000;
#endif
#else
constexpr int kInputs = 1000000;
#endif

// The size of one ulp of T at the value v (the spacing of T's numbers around v).
template <class T>
long double ulpAt(long double v) {
  int e;
  std::frexp(v, &e);
  e = std::max(e, std::numeric_limits<T>::min_exponent);
  return std::ldexp(1.0L, e - std::numeric_limits<T>::digits);
}

// Inputs for a function: shares of uniform draws in each range, values within a few ulps of
// multiples of pi/2 (where the reduction cancels most), and random bit patterns (every finite one).
template <class T>
struct Inputs {
  struct Range {
    double low, high;
  };
  std::vector<Range> ranges;
  bool nearQuadrants = false;
  bool anyBits = false;
  std::vector<T> make(uint64_t seed) const {
    std::mt19937_64 random(seed);
    std::vector<T> xs;
    xs.reserve(kInputs);
    const int kinds = static_cast<int>(ranges.size()) + nearQuadrants + anyBits;
    while (static_cast<int>(xs.size()) < kInputs) {
      const int kind = static_cast<int>(xs.size()) % kinds;
      T x;
      if (kind < static_cast<int>(ranges.size())) {
        x = static_cast<T>(std::uniform_real_distribution<double>(ranges[kind].low, ranges[kind].high)(random));
      } else if (nearQuadrants && kind == static_cast<int>(ranges.size())) {
        const long double k = static_cast<long double>(random() % 2000000) - 1000000.0L;
        x = static_cast<T>(k * 1.5707963267948966192313216916397514L);
        for (int step = static_cast<int>(random() % 9) - 4; step != 0; step += step > 0 ? -1 : 1)
          x = std::nextafter(x, step > 0 ? std::numeric_limits<T>::infinity() : -std::numeric_limits<T>::infinity());
      } else {
        if constexpr (sizeof(T) == 8) x = std::bit_cast<T>(random());
        else x = std::bit_cast<T>(static_cast<uint32_t>(random()));
        if (!std::isfinite(x)) continue;
      }
      xs.push_back(x);
    }
    return xs;
  }
};

// One evaluation: our result, the long double reference and the arguments, for the report.
template <class T>
struct Sample {
  T got;
  long double want;
  T y, x;  // y is unused by one-argument functions
};

// Every result within 1 ulp of the long double reference (whose own error is 2^-11 of a
// double's ulp at most), which puts it within 1 ulp of the correctly rounded result; the worst
// error and the number of results that are not the reference rounded are printed.
template <class T, class Evaluate>
void expectAccurate(const char* name, size_t count, Evaluate evaluate) {
  long double worst = 0;
  Sample<T> worstAt{};
  int notNearest = 0, failures = 0;
  for (size_t i = 0; i < count; ++i) {
    const Sample<T> s = evaluate(i);
    if (std::isnan(s.want)) {
      if (!std::isnan(s.got) && ++failures <= 5)
        ADD_FAILURE() << name << "(" << std::hexfloat << s.y << ", " << s.x << ") is not a NaN";
      continue;
    }
    const long double error = std::fabs(static_cast<long double>(s.got) - s.want) / ulpAt<T>(s.want);
    if (s.got != static_cast<T>(s.want)) ++notNearest;
    if (error > worst) worst = error, worstAt = s;
    if (error > 1.0L && ++failures <= 5)
      ADD_FAILURE() << name << "(" << std::hexfloat << s.y << ", " << s.x << ") = " << s.got << ", "
                    << static_cast<double>(error) << " ulp from " << static_cast<double>(s.want);
  }
  std::printf("%s: %zu inputs, worst %.3f ulp at (%a, %a), %d not the reference rounded\n", name, count,
              static_cast<double>(worst), static_cast<double>(worstAt.y), static_cast<double>(worstAt.x), notNearest);
  EXPECT_EQ(failures, 0) << name;
}
template <class T, class Ours, class Reference>
void expectAccurate(const char* name, const std::vector<T>& xs, Ours ours, Reference reference) {
  expectAccurate<T>(name, xs.size(), [&](size_t i) {
    return Sample<T>{ours(xs[i]), reference(static_cast<long double>(xs[i])), 0, xs[i]};
  });
}

// The show's angles (a few turns either way), the keyframer's spin over many turns, tiny ones,
// and the rest of the line.
const Inputs<double> kAnglesD = {{{-7.0, 7.0}, {-2000.0, 2000.0}, {-1e-4, 1e-4}}, true, true};
const Inputs<float> kAnglesF = {{{-7.0, 7.0}, {-2000.0, 2000.0}, {-1e-4, 1e-4}}, true, true};
// The inverse sine and cosine: all of [-1, 1], and near its ends, where 1 - x^2 cancels.
const Inputs<double> kUnitD = {{{-1.0, 1.0}, {0.99, 1.0}, {-1.0, -0.99}, {-1e-5, 1e-5}}, false, true};
const Inputs<float> kUnitF = {{{-1.0, 1.0}, {0.99, 1.0}, {-1.0, -0.99}, {-1e-5, 1e-5}}, false, true};
// The arctangent: small, around 1 and large ratios.
const Inputs<double> kRatiosD = {{{-1.0, 1.0}, {-40.0, 40.0}, {-1e6, 1e6}}, false, true};
const Inputs<float> kRatiosF = {{{-1.0, 1.0}, {-40.0, 40.0}, {-1e6, 1e6}}, false, true};

TEST(TrigAccuracy, SinDouble) { expectAccurate<double>("sin", kAnglesD.make(1), [](double x) { return trig::sin(x); }, [](long double x) { return sinl(x); }); }
TEST(TrigAccuracy, CosDouble) { expectAccurate<double>("cos", kAnglesD.make(2), [](double x) { return trig::cos(x); }, [](long double x) { return cosl(x); }); }
TEST(TrigAccuracy, TanDouble) { expectAccurate<double>("tan", kAnglesD.make(3), [](double x) { return trig::tan(x); }, [](long double x) { return tanl(x); }); }
TEST(TrigAccuracy, AsinDouble) { expectAccurate<double>("asin", kUnitD.make(4), [](double x) { return trig::asin(x); }, [](long double x) { return asinl(x); }); }
TEST(TrigAccuracy, AcosDouble) { expectAccurate<double>("acos", kUnitD.make(5), [](double x) { return trig::acos(x); }, [](long double x) { return acosl(x); }); }
TEST(TrigAccuracy, AtanDouble) { expectAccurate<double>("atan", kRatiosD.make(6), [](double x) { return trig::atan(x); }, [](long double x) { return atanl(x); }); }
TEST(TrigAccuracy, SinFloat) { expectAccurate<float>("sinf", kAnglesF.make(11), [](float x) { return trig::sin(x); }, [](long double x) { return sinl(x); }); }
TEST(TrigAccuracy, CosFloat) { expectAccurate<float>("cosf", kAnglesF.make(12), [](float x) { return trig::cos(x); }, [](long double x) { return cosl(x); }); }
TEST(TrigAccuracy, TanFloat) { expectAccurate<float>("tanf", kAnglesF.make(13), [](float x) { return trig::tan(x); }, [](long double x) { return tanl(x); }); }
TEST(TrigAccuracy, AsinFloat) { expectAccurate<float>("asinf", kUnitF.make(14), [](float x) { return trig::asin(x); }, [](long double x) { return asinl(x); }); }
TEST(TrigAccuracy, AcosFloat) { expectAccurate<float>("acosf", kUnitF.make(15), [](float x) { return trig::acos(x); }, [](long double x) { return acosl(x); }); }
TEST(TrigAccuracy, AtanFloat) { expectAccurate<float>("atanf", kRatiosF.make(16), [](float x) { return trig::atan(x); }, [](long double x) { return atanl(x); }); }

// atan2 over pairs: both from the same draws (the show's direction vectors, any signs), and both
// random bit patterns, so every quadrant, axis and ratio far outside the exponent range appears.
template <class T>
void expectAtan2Accurate(const char* name, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> component(-500.0, 500.0);
  std::vector<T> ys, xs;
  while (static_cast<int>(xs.size()) < kInputs) {
    T y, x;
    if (xs.size() % 2 == 0) {
      y = static_cast<T>(component(random)), x = static_cast<T>(component(random));
    } else if constexpr (sizeof(T) == 8) {
      y = std::bit_cast<T>(random()), x = std::bit_cast<T>(random());
    } else {
      y = std::bit_cast<T>(static_cast<uint32_t>(random())), x = std::bit_cast<T>(static_cast<uint32_t>(random()));
    }
    if (!std::isfinite(y) || !std::isfinite(x)) continue;
    ys.push_back(y), xs.push_back(x);
  }
  expectAccurate<T>(name, xs.size(), [&](size_t i) {
    return Sample<T>{trig::atan2(ys[i], xs[i]), atan2l(ys[i], xs[i]), ys[i], xs[i]};
  });
}
TEST(TrigAccuracy, Atan2Double) { expectAtan2Accurate<double>("atan2", 21); }
TEST(TrigAccuracy, Atan2Float) { expectAtan2Accurate<float>("atan2f", 22); }

}  // namespace
