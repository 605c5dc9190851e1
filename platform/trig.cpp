// Trigonometry in double-double: each function reduces its argument exactly, evaluates a series
// on a pair of doubles (hi + lo, about 106 bits) and rounds once. The pair arithmetic relies on
// every + - x being rounded on its own (the build forbids contraction), which is what makes the
// error-free transformations below exact.
#include "platform/trig.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace trig {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A value hi + lo with |lo| at most half an ulp of hi.
struct Pair {
  double hi, lo;
};

// a + b exactly, as a pair (Knuth's two-sum: no condition on the magnitudes).
constexpr Pair twoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}
// a + b exactly when |a| >= |b| (or a is 0).
constexpr Pair quickSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}
// a x b exactly (Dekker's product over Veltkamp's split into 26-bit halves); |a|, |b| < 2^995.
constexpr Pair twoProduct(double a, double b) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double ca = kSplit * a, cb = kSplit * b;
  const double ah = ca - (ca - a), al = a - ah;
  const double bh = cb - (cb - b), bl = b - bh;
  const double p = a * b;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

constexpr Pair add(Pair a, Pair b) {
  Pair s = twoSum(a.hi, b.hi);
  const Pair t = twoSum(a.lo, b.lo);
  s = quickSum(s.hi, s.lo + t.hi);
  return quickSum(s.hi, s.lo + t.lo);
}
constexpr Pair add(Pair a, double b) {
  const Pair s = twoSum(a.hi, b);
  return quickSum(s.hi, s.lo + a.lo);
}
constexpr Pair neg(Pair a) { return {-a.hi, -a.lo}; }
constexpr Pair mul(Pair a, Pair b) {
  const Pair p = twoProduct(a.hi, b.hi);
  return quickSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}
constexpr Pair mul(Pair a, double b) {
  const Pair p = twoProduct(a.hi, b);
  return quickSum(p.hi, p.lo + a.lo * b);
}
// a / b: a quotient, corrected twice from the exact remainders.
constexpr Pair div(Pair a, Pair b) {
  const double q1 = a.hi / b.hi;
  Pair r = add(a, neg(mul(b, q1)));
  const double q2 = r.hi / b.hi;
  r = add(r, neg(mul(b, q2)));
  const double q3 = r.hi / b.hi;
  return add(quickSum(q1, q2), q3);
}
// The square root of a > 0: the double root, corrected by one Newton step on the pair.
Pair sqrt(Pair a) {
  const double s = std::sqrt(a.hi);  // exact by IEEE 754: one rounding
  const Pair e = add(a, neg(twoProduct(s, s)));
  return quickSum(s, e.hi / (2.0 * s));
}

// pi / 2 as a pair, and pi (twice it, exactly).
constexpr Pair kHalfPi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr Pair kPi = {2 * kHalfPi.hi, 2 * kHalfPi.lo};
constexpr Pair kQuarterPi = {kHalfPi.hi / 2, kHalfPi.lo / 2};
constexpr Pair kThreeQuarterPi = add(kHalfPi, kQuarterPi);

// The bits of 2/pi after the binary point, 64 to a word, most significant first: enough for the
// largest double (its lowest bit weighs 2^971) and 256 bits below its units.
constexpr uint64_t kTwoOverPi[] = {
    0xA2F9836E4E441529, 0xFC2757D1F534DDC0, 0xDB6295993C439041, 0xFE5163ABDEBBC561,
    0xB7246E3A424DD2E0, 0x06492EEA09D1921C, 0xFE1DEB1CB129A73E, 0xE88235F52EBB4484,
    0xE99C7026B45F7E41, 0x3991D639835339F4, 0x9C845F8BBDF9283B, 0x1FF897FFDE05980F,
    0xEF2F118B5A0A6D1F, 0x6D367ECF27CB09B7, 0x4F463F669E5FEA2D, 0x7527BAC7EBE5F17B,
    0x3D0739F78A5292EA, 0x6BFB5FB11F8D5D08, 0x56033046FC7B6BAB, 0xF0CFBC209AF4361D,
};

double powerOfTwo(int e) { return std::bit_cast<double>(static_cast<uint64_t>(1023 + e) << 52); }

// a x b as the two halves of the 128-bit product, from 32-bit pieces (no wide integer type
// needed on any target).
void mul64(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
  const uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
  lo = (mid << 32) | (p00 & 0xFFFFFFFF);
  hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}

// n += v x 2^(64 at) for a 320-bit number n (five words, least significant first).
void addWord(uint64_t n[5], int at, uint64_t v) {
  for (int i = at; v != 0 && i < 5; ++i) {
    n[i] += v;
    v = n[i] < v;  // the carry
  }
}

// The 64 bits of a 320-bit number n (five words, least significant first) from bit `pos` up;
// bits below 0 read as zeros.
uint64_t bitsFrom(const uint64_t n[5], int pos) {
  if (pos <= -64) return 0;
  if (pos < 0) return n[0] << -pos;
  const int word = pos / 64, shift = pos % 64;
  const uint64_t low = word < 5 ? n[word] >> shift : 0;
  const uint64_t high = shift != 0 && word + 1 < 5 ? n[word + 1] << (64 - shift) : 0;
  return low | high;
}

// x = quadrant x pi/2 + r for finite x >= 0, |r| <= pi/4 (Payne and Hanek's reduction, in
// integers): x = m 2^e with m an integer of 53 bits, so x x 2/pi modulo 4 needs only the bits of
// 2/pi whose products with m fall below 2^2, and 256 of them give the remainder far beyond the
// ~62 bits that a double can cancel against a multiple of pi/2.
int reduce(double x, Pair& r) {
  if (x <= kQuarterPi.hi) {
    r = {x, 0.0};
    return 0;
  }
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const int e = static_cast<int>(bits >> 52) - 1075;  // x >= pi/4 is normal
  const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  // Words before `first` give multiples of 4 only: their lowest bit meets m at 2^(e - 64 first) >= 4.
  const int first = e > 2 ? (e - 2) / 64 : 0;
  const int point = 64 * (first + 4) - e;  // the binary point of the product, 191 to 309 bits up
  uint64_t p[5] = {0, 0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {  // word first + k weighs 2^(64 (3 - k)) in the window
    uint64_t hi, lo;
    mul64(m, kTwoOverPi[first + k], hi, lo);
    addWord(p, 3 - k, lo);
    addWord(p, 4 - k, hi);
  }
  int quadrant = static_cast<int>(bitsFrom(p, point) & 3);
  uint64_t f[4];  // the fraction, 256 bits, most significant word first
  for (int i = 0; i < 4; ++i) f[i] = bitsFrom(p, point - 64 * (i + 1));
  bool negative = false;
  if (f[0] >> 63) {  // past one half: the next quadrant, from below
    quadrant = (quadrant + 1) & 3;
    negative = true;
    uint64_t borrow = 1;
    for (int i = 3; i >= 0; --i) {
      f[i] = ~f[i] + borrow;
      borrow = borrow && f[i] == 0;
    }
  }
  int zeros = 0;
  while (zeros < 192 && f[0] == 0) {
    f[0] = f[1], f[1] = f[2], f[2] = f[3], f[3] = 0;
    zeros += 64;
  }
  if (f[0] == 0) {  // cannot happen (pi is irrational), but stays defined
    r = {0.0, 0.0};
    return quadrant;
  }
  const int lead = std::countl_zero(f[0]);
  if (lead != 0) {
    f[0] = (f[0] << lead) | (f[1] >> (64 - lead));
    f[1] = (f[1] << lead) | (f[2] >> (64 - lead));
  }
  zeros += lead;
  // The top 106 bits of the fraction as a pair, exactly, then times pi/2.
  const double a = static_cast<double>(f[0] >> 11) * 0x1p-53;
  const double b = static_cast<double>(((f[0] & 0x7FF) << 42) | (f[1] >> 22)) * 0x1p-106;
  const double scale = powerOfTwo(-zeros);
  r = mul(kHalfPi, Pair{a * scale, b * scale});
  if (negative) r = neg(r);
  return quadrant;
}

// 1/n! for n = 0..29: pairs up to 15! (exact factorials, one exact division), doubles above.
struct Factorials {
  Pair pair[16];
  double single[30];
};
constexpr Factorials makeFactorials() {
  Factorials t{};
  double f = 1.0;
  for (int n = 0; n < 30; ++n) {
    if (n > 0) f *= n;
    t.single[n] = 1.0 / f;
    if (n < 16) {
      const double q = 1.0 / f;
      const Pair p = twoProduct(q, f);
      t.pair[n] = quickSum(q, ((1.0 - p.hi) - p.lo) / f);
    }
  }
  return t;
}
constexpr Factorials kFactorials = makeFactorials();

// sum over n of (-1)^n z^n / (2n + offset)!, for z = r^2 <= (pi/4)^2: offset 1 gives sin r / r,
// offset 0 gives cos r. Terms to n = 14 reach 2^-110; those from n = 8 on are below 2^-52 and
// summed in double.
Pair series(Pair z, int offset) {
  double tail = 0.0;
  for (int n = 14; n >= 8; --n) {
    const double c = kFactorials.single[2 * n + offset];
    tail = tail * z.hi + (n % 2 ? -c : c);
  }
  Pair sum = {tail, 0.0};
  for (int n = 7; n >= 0; --n) {
    const Pair c = kFactorials.pair[2 * n + offset];
    sum = add(mul(sum, z), n % 2 ? neg(c) : c);
  }
  return sum;
}
Pair sinReduced(Pair r) { return mul(r, series(mul(r, r), 1)); }
Pair cosReduced(Pair r) { return series(mul(r, r), 0); }

// 1 / (2n + 1) for the arctangent's series, n = 0..11.
struct OddInverses {
  Pair pair[12];
};
constexpr OddInverses makeOddInverses() {
  OddInverses t{};
  for (int n = 0; n < 12; ++n) t.pair[n] = div(Pair{1.0, 0.0}, Pair{2.0 * n + 1, 0.0});
  return t;
}
constexpr OddInverses kOddInverses = makeOddInverses();

// atan t for 0 <= t <= 1: halved (atan t = 2 atan(t / (1 + sqrt(1 + t^2)))) until t <= 1/16,
// then the series t - t^3/3 + t^5/5 - ..., twelve terms below 2^-106.
Pair atanUnit(Pair t) {
  if (t.hi < 0x1p-30) return add(t, -(t.hi * t.hi * t.hi) / 3.0);  // the next term is below 2^-120 t
  int halvings = 0;
  while (t.hi > 0.0625) {
    t = div(t, add(sqrt(add(mul(t, t), 1.0)), 1.0));
    ++halvings;
  }
  const Pair u = mul(t, t);
  Pair sum = {0.0, 0.0};
  for (int n = 11; n >= 0; --n) {
    const Pair c = kOddInverses.pair[n];
    sum = add(mul(sum, u), n % 2 ? neg(c) : c);
  }
  const Pair a = mul(t, sum);
  const double scale = static_cast<double>(1 << halvings);
  return {a.hi * scale, a.lo * scale};
}
// atan t for any t >= 0 (finite).
Pair atanPositive(Pair t) {
  if (t.hi <= 1.0) return atanUnit(t);
  if (t.hi > 0x1p60) return add(kHalfPi, -1.0 / t.hi);
  return add(kHalfPi, neg(atanUnit(div(Pair{1.0, 0.0}, t))));
}

// The pair rounded once to a float: hi's own rounding is right unless hi lies exactly halfway
// between two floats, where lo breaks the tie.
float toFloat(Pair v) {
  const float f = static_cast<float>(v.hi);
  if (v.lo == 0.0 || std::isinf(f)) return f;
  const double back = f;
  if (back == v.hi) return f;
  const uint32_t bitsF = std::bit_cast<uint32_t>(f);
  // The float on hi's other side: one step away from zero if hi is larger in size, else towards.
  const bool beyond = std::fabs(v.hi) > std::fabs(back);
  const float other = std::bit_cast<float>(beyond ? bitsF + 1 : bitsF - 1);
  const double o = other;
  if (v.hi - back != o - v.hi) return f;  // not a tie
  return (v.lo > 0.0) == (o > back) ? other : f;
}

bool isNaN(double x) { return x != x; }

struct SinCos {
  Pair s, c;
};
// The sine and cosine of finite x, each as a pair.
SinCos sinCosPair(double x) {
  Pair r;
  const int quadrant = reduce(std::fabs(x), r);
  Pair s = sinReduced(r), c = cosReduced(r);
  switch (quadrant) {
    case 1: { const Pair t = s; s = c; c = neg(t); break; }
    case 2: s = neg(s), c = neg(c); break;
    case 3: { const Pair t = s; s = neg(c); c = t; break; }
    default: break;
  }
  if (x < 0) s = neg(s);
  return {s, c};
}

Pair sinPair(double x) {
  Pair r;
  const int quadrant = reduce(std::fabs(x), r);
  Pair v = quadrant % 2 ? cosReduced(r) : sinReduced(r);
  if ((quadrant >= 2) != (x < 0)) v = neg(v);
  return v;
}
Pair cosPair(double x) {
  Pair r;
  const int quadrant = reduce(std::fabs(x), r);
  const Pair v = quadrant % 2 ? sinReduced(r) : cosReduced(r);
  return quadrant == 1 || quadrant == 2 ? neg(v) : v;
}
Pair tanPair(double x) {
  Pair r;
  const int quadrant = reduce(std::fabs(x), r);
  const Pair s = sinReduced(r), c = cosReduced(r);
  Pair v = quadrant % 2 ? neg(div(c, s)) : div(s, c);
  return x < 0 ? neg(v) : v;
}

// asin and acos of a = |x| in (0, 1), from s = sqrt(1 - a^2) = sqrt((1 - a)(1 + a)): the
// arctangent of a/s where a is small, pi/2 less that of s/a where a is near 1, so that the
// arctangent's argument stays at most 1 and no difference cancels.
struct Arc {
  Pair angle;      // atan of the smaller ratio
  bool fromSide;   // true: angle = atan(s/a) = acos a; false: angle = atan(a/s) = asin a
};
Arc arc(double a) {
  const Pair s = sqrt(mul(twoSum(1.0, -a), twoSum(1.0, a)));
  const Pair value = {a, 0.0};
  if (a <= 0.7) return {atanUnit(div(value, s)), false};
  return {atanUnit(div(s, value)), true};
}

Pair asinPair(double x) {  // 0 < |x| < 1
  const Arc t = arc(std::fabs(x));
  const Pair v = t.fromSide ? add(kHalfPi, neg(t.angle)) : t.angle;
  return x < 0 ? neg(v) : v;
}
Pair acosPair(double x) {  // 0 < |x| < 1
  const Arc t = arc(std::fabs(x));
  if (t.fromSide) return x < 0 ? add(kPi, neg(t.angle)) : t.angle;
  return add(kHalfPi, x < 0 ? t.angle : neg(t.angle));
}

// atan2 of finite y and x, not both zero.
Pair atan2Pair(double y, double x) {
  const bool steep = std::fabs(y) > std::fabs(x);
  double small = steep ? std::fabs(x) : std::fabs(y), big = steep ? std::fabs(y) : std::fabs(x);
  Pair a;
  if (small / big < 0x1p-900) {
    // atan q = q - q^3/3 with q^2 below 2^-1800: the quotient itself, one rounding.
    a = {small / big, 0.0};
  } else {
    // Both scaled by one power of two so the larger lies in [1, 2): the ratio stays, and the
    // smaller (at least 2^-900) stays normal, which the exact products need.
    if (big < 0x1p-1000) big *= 0x1p1000, small *= 0x1p1000;
    const int e = static_cast<int>(std::bit_cast<uint64_t>(big) >> 52) - 1023;
    const double s1 = powerOfTwo(-e / 2), s2 = powerOfTwo(-e - -e / 2);
    big = big * s1 * s2, small = small * s1 * s2;
    a = atanPositive(div(Pair{small, 0.0}, Pair{big, 0.0}));
  }
  if (steep) a = add(kHalfPi, neg(a));
  if (std::signbit(x)) a = add(kPi, neg(a));
  return std::signbit(y) ? neg(a) : a;
}

// atan2's zeros and infinities (C99 F.9.1.4), as a pair; false when neither is one of them.
bool atan2Special(double y, double x, Pair& result) {
  const bool left = std::signbit(x);
  Pair r;
  if (y == 0.0) r = left ? kPi : Pair{0.0, 0.0};
  else if (std::isinf(y)) r = std::isinf(x) ? (left ? kThreeQuarterPi : kQuarterPi) : kHalfPi;
  else if (x == 0.0) r = kHalfPi;
  else if (std::isinf(x)) r = left ? kPi : Pair{0.0, 0.0};
  else return false;
  result = std::signbit(y) ? neg(r) : r;
  return true;
}

// Float arguments and results: double arithmetic carries 29 bits beyond a float's, so plain
// double evaluation (errors of a few 2^-53) rounds to the correctly rounded float in all but a
// vanishing share of arguments, and to a neighbour of it in those.

// pi/2 in three parts for a float's reduction: 33 + 33 + 53 bits, so k x part1 and k x part2 are
// exact for k < 2^20 and x - k x part1 is exact (its operands are within a factor 2).
constexpr double kHalfPi1 = 0x1.921fb544p+0, kHalfPi2 = 0x1.0b4611a6p-34, kHalfPi3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPiD = 0x1.45f306dc9c883p-1;

// x = quadrant x pi/2 + r for a float's value x >= 0; |r| at most a little over pi/4.
int reduceFloat(double x, double& r) {
  if (x <= kQuarterPi.hi) {
    r = x;
    return 0;
  }
  if (x < 0x1p20) {
    const int k = static_cast<int>(x * kTwoOverPiD + 0.5);
    r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
    return k & 3;
  }
  Pair p;
  const int quadrant = reduce(x, p);
  r = p.hi;
  return quadrant;
}

// sin r and cos r in double for |r| <= 0.8: Taylor series to r^19 and r^20, whose next terms are
// below 2^-60.
double sinSeries(double r) {
  const double z = r * r;
  double sum = 0.0;
  for (int n = 9; n >= 1; --n) sum = sum * z + (n % 2 ? -kFactorials.single[2 * n + 1] : kFactorials.single[2 * n + 1]);
  return r + r * (z * sum);
}
double cosSeries(double r) {
  const double z = r * r;
  double sum = 0.0;
  for (int n = 10; n >= 2; --n) sum = sum * z + (n % 2 ? -kFactorials.single[2 * n] : kFactorials.single[2 * n]);
  return (1.0 - 0.5 * z) + z * z * sum;
}

// atan x for x >= 0 in double: atan x = atan c + atan((x - c) / (1 + x c)) with c the nearest
// sixteenth, so the series runs on |t| <= 1/32 (to t^11; the next term is below 2^-63 t).
// The values atan(k/16) come from the pair arithmetic above, once.
double atanDouble(double x) {
  static const auto table = [] {
    struct { double v[17]; } t{};
    for (int k = 0; k <= 16; ++k) t.v[k] = atanUnit(Pair{k / 16.0, 0.0}).hi;
    return t;
  }();
  const bool inverted = x > 1.0;
  if (inverted) x = 1.0 / x;
  const int k = static_cast<int>(x * 16.0 + 0.5);
  const double c = k / 16.0;
  const double t = (x - c) / (1.0 + x * c);
  const double u = t * t;
  double sum = 0.0;
  for (int n = 5; n >= 1; --n) sum = sum * u + (n % 2 ? -1.0 : 1.0) / (2 * n + 1);
  const double a = table.v[k] + (t + t * (u * sum));
  return inverted ? kHalfPi.hi - a : a;
}

// asin and acos of a float's value a = |x| in (0, 1), as for the pairs: sqrt(1 - a^2) is exact
// to a rounding or two because (1 - a)(1 + a) has no cancellation.
struct ArcDouble {
  double angle;
  bool fromSide;
};
ArcDouble arcDouble(double a) {
  const double s = std::sqrt((1.0 - a) * (1.0 + a));
  if (a <= 0.7) return {atanDouble(a / s), false};
  return {atanDouble(s / a), true};
}

}  // namespace

double sin(double x) {
  if (isNaN(x) || std::isinf(x)) return kNaN;
  if (std::fabs(x) < 0x1p-27) return x;  // x^3/6 is below half an ulp
  return sinPair(x).hi;
}
double cos(double x) {
  if (isNaN(x) || std::isinf(x)) return kNaN;
  if (std::fabs(x) < 0x1p-27) return 1.0;
  return cosPair(x).hi;
}
void sincos(double x, double& s, double& c) {
  if (isNaN(x) || std::isinf(x)) {
    s = c = kNaN;
    return;
  }
  const SinCos v = sinCosPair(x);
  s = std::fabs(x) < 0x1p-27 ? x : v.s.hi;
  c = v.c.hi;
}
double tan(double x) {
  if (isNaN(x) || std::isinf(x)) return kNaN;
  if (std::fabs(x) < 0x1p-27) return x;
  return tanPair(x).hi;
}
double asin(double x) {
  const double a = std::fabs(x);
  if (!(a <= 1.0)) return kNaN;
  if (a == 1.0) return x < 0 ? -kHalfPi.hi : kHalfPi.hi;
  if (a < 0x1p-27) return x;
  return asinPair(x).hi;
}
double acos(double x) {
  const double a = std::fabs(x);
  if (!(a <= 1.0)) return kNaN;
  if (x == 1.0) return 0.0;
  if (x == -1.0) return kPi.hi;
  if (a < 0x1p-57) return kHalfPi.hi;  // pi/2 - x rounds to pi/2
  return acosPair(x).hi;
}
double atan(double x) {
  if (isNaN(x)) return kNaN;
  if (std::isinf(x)) return x < 0 ? -kHalfPi.hi : kHalfPi.hi;
  const double a = std::fabs(x);
  if (a < 0x1p-27) return x;
  const Pair v = atanPositive(Pair{a, 0.0});
  return x < 0 ? -v.hi : v.hi;
}
double atan2(double y, double x) {
  if (isNaN(x) || isNaN(y)) return kNaN;
  Pair special;
  if (atan2Special(y, x, special)) return special.hi;
  return atan2Pair(y, x).hi;
}

float sin(float x) {
  if (isNaN(x) || std::isinf(x)) return static_cast<float>(kNaN);
  if (std::fabs(x) < 0x1p-13f) return x;  // x^3/6 is below half a float ulp
  double r;
  const int quadrant = reduceFloat(std::fabs(x), r);
  double v = quadrant % 2 ? cosSeries(r) : sinSeries(r);
  if ((quadrant >= 2) != (x < 0)) v = -v;
  return static_cast<float>(v);
}
float cos(float x) {
  if (isNaN(x) || std::isinf(x)) return static_cast<float>(kNaN);
  if (std::fabs(x) < 0x1p-13f) return 1.0f;
  double r;
  const int quadrant = reduceFloat(std::fabs(x), r);
  const double v = quadrant % 2 ? sinSeries(r) : cosSeries(r);
  return static_cast<float>(quadrant == 1 || quadrant == 2 ? -v : v);
}
void sincos(float x, float& s, float& c) {
  if (isNaN(x) || std::isinf(x)) {
    s = c = static_cast<float>(kNaN);
    return;
  }
  if (std::fabs(x) < 0x1p-13f) {
    s = x, c = 1.0f;
    return;
  }
  double r;
  const int quadrant = reduceFloat(std::fabs(x), r);
  double vs = sinSeries(r), vc = cosSeries(r);
  switch (quadrant) {
    case 1: { const double t = vs; vs = vc; vc = -t; break; }
    case 2: vs = -vs, vc = -vc; break;
    case 3: { const double t = vs; vs = -vc; vc = t; break; }
    default: break;
  }
  s = static_cast<float>(x < 0 ? -vs : vs);
  c = static_cast<float>(vc);
}
float tan(float x) {
  if (isNaN(x) || std::isinf(x)) return static_cast<float>(kNaN);
  if (std::fabs(x) < 0x1p-13f) return x;
  double r;
  const int quadrant = reduceFloat(std::fabs(x), r);
  const double vs = sinSeries(r), vc = cosSeries(r);
  const double v = quadrant % 2 ? -vc / vs : vs / vc;
  return static_cast<float>(x < 0 ? -v : v);
}
float asin(float x) {
  const double a = std::fabs(x);
  if (!(a <= 1.0)) return static_cast<float>(kNaN);
  if (a < 0x1p-13) return x;
  const ArcDouble t = a == 1.0 ? ArcDouble{0.0, true} : arcDouble(a);
  const double v = t.fromSide ? kHalfPi.hi - t.angle : t.angle;
  return static_cast<float>(x < 0 ? -v : v);
}
float acos(float x) {
  const double a = std::fabs(x);
  if (!(a <= 1.0)) return static_cast<float>(kNaN);
  if (x == 1.0f) return 0.0f;
  if (a < 0x1p-30) return static_cast<float>(kHalfPi.hi);
  const ArcDouble t = a == 1.0 ? ArcDouble{0.0, true} : arcDouble(a);
  if (t.fromSide) return static_cast<float>(x < 0 ? kPi.hi - t.angle : t.angle);
  return static_cast<float>(kHalfPi.hi + (x < 0 ? t.angle : -t.angle));
}
float atan(float x) {
  if (isNaN(x)) return static_cast<float>(kNaN);
  const double a = std::fabs(x);
  if (a < 0x1p-13) return x;
  const double v = std::isinf(x) ? kHalfPi.hi : atanDouble(a);
  return static_cast<float>(x < 0 ? -v : v);
}
float atan2(float y, float x) {
  if (isNaN(x) || isNaN(y)) return static_cast<float>(kNaN);
  Pair special;
  if (atan2Special(y, x, special)) return toFloat(special);
  // A float's quotient is a normal double (2^-277 to 2^277), exact to one rounding.
  const double ay = std::fabs(y), ax = std::fabs(x);
  double a = ay <= ax ? atanDouble(ay / ax) : kHalfPi.hi - atanDouble(ax / ay);
  if (std::signbit(x)) a = kPi.hi - a;
  return static_cast<float>(std::signbit(y) ? -a : a);
}

}  // namespace trig
