// Extended precision that rounds the same on every machine: a 64-bit significand, round to
// nearest with ties to even after every operation, the results of the x87 unit of amd64.
//
// The show forms a few sums of products in extended precision and rounds them once at the end
// (the engine's and the waves' turns, the rasterizer's gradients). `long double` is that format
// on amd64 only: it is a 128-bit quad elsewhere (arm64, the browser), which rounds the
// intermediate results otherwise and which those machines work out in software, slowly. So the
// show computes with `Extended`: `long double` itself where it is the x87 format, else
// `SoftExtended`, the same arithmetic in integer operations, bit for bit (the tests compare the
// two on amd64 over millions of operands).
//
// Only what the show needs: construction from float and double (exact), + - * /, and rounding
// to float or to an integer. Exponents are not bounded (the show's operands, floats and their
// products and quotients, stay far inside the x87 range, so no result overflows there either).
// Invalid operations give the x87 default NaN (negative, quiet); a NaN operand is passed on
// quieted (of two, the one with the larger significand, else the positive one, as the x87 unit
// does).
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "platform/bitcast.h"

class SoftExtended {
 public:
  SoftExtended() = default;
  SoftExtended(double d) { *this = fromDouble(d); }  // NOLINT: converts like long double does

  friend SoftExtended operator*(const SoftExtended& a, const SoftExtended& b) {
    if (a.kind_ == NaN || b.kind_ == NaN) return passNaN(a, b);
    const bool neg = a.neg_ != b.neg_;
    if (a.kind_ == Inf || b.kind_ == Inf) {
      if (a.kind_ == Zero || b.kind_ == Zero) return indefinite();
      return special(Inf, neg);
    }
    if (a.kind_ == Zero || b.kind_ == Zero) return special(Zero, neg);
    return round(neg, a.exp_ + b.exp_ - 126, mulWide(a.sig_, b.sig_), false);
  }

  friend SoftExtended operator/(const SoftExtended& a, const SoftExtended& b) {
    if (a.kind_ == NaN || b.kind_ == NaN) return passNaN(a, b);
    const bool neg = a.neg_ != b.neg_;
    if (a.kind_ == Inf) return b.kind_ == Inf ? indefinite() : special(Inf, neg);
    if (b.kind_ == Inf) return special(Zero, neg);
    if (b.kind_ == Zero) return a.kind_ == Zero ? indefinite() : special(Inf, neg);
    if (a.kind_ == Zero) return special(Zero, neg);
    // A 126- or 127-bit quotient of the significands in two long-division steps (each divides
    // by the 64-bit divisor); what remains decides the rounding.
    // a x 2^62 / b is below 2^63, as a and b are both at least 2^63 and below 2^64.
    uint64_t rest = 0, last = 0;
    const uint64_t first = divWide(a.sig_ >> 2, a.sig_ << 62, b.sig_, rest);
    const uint64_t second = divWide(rest, 0, b.sig_, last);
    return round(neg, a.exp_ - b.exp_ - 126, static_cast<u128>(first) << 64 | second, last != 0);
  }

  friend SoftExtended operator+(const SoftExtended& a, const SoftExtended& b) { return add(a, b, b.neg_); }
  friend SoftExtended operator-(const SoftExtended& a, const SoftExtended& b) { return add(a, b, !b.neg_); }
  SoftExtended operator-() const {
    SoftExtended r = *this;
    r.neg_ = !r.neg_;
    return r;
  }

  bool isZero() const { return kind_ == Zero; }
  bool isFinite() const { return kind_ == Zero || kind_ == Finite; }
  bool isNaN() const { return kind_ == NaN; }
  // |x| < 2^e (false for a NaN).
  bool magnitudeBelow(int e) const { return kind_ == Zero || (kind_ == Finite && exp_ < e); }

  // The parts of a finite value, (-1)^negative x significand x 2^(exponent - 63), the top bit
  // of the significand set (for tests that compare with the hardware's).
  bool negative() const { return neg_; }
  uint64_t significand() const { return sig_; }
  int32_t exponent() const { return exp_; }

  // Rounded to float, to nearest with ties to even (subnormal floats included).
  float toFloat() const {
    if (kind_ == Zero) return neg_ ? -0.0f : 0.0f;
    if (kind_ == Inf) return neg_ ? -INFINITY : INFINITY;
    if (kind_ == NaN) {
      const uint32_t bits = (neg_ ? 0x80000000u : 0u) | 0x7FC00000u | static_cast<uint32_t>(sig_ >> 40 & 0x3FFFFF);
      return bitCast<float>(bits);
    }
    // Significant bits a float keeps at this exponent: 24, fewer below the normal range.
    const int keep = exp_ >= -126 ? 24 : 24 - (-126 - exp_);
    const uint64_t kept = roundBits(keep);
    // kept x 2^(exp - keep + 1), where kept may have carried to 2^keep.
    const double value = std::ldexp(static_cast<double>(kept), exp_ - keep + 1);
    if (value > FLT_MAX) return neg_ ? -INFINITY : INFINITY;
    return static_cast<float>(neg_ ? -value : value);
  }

  // Rounded to an integer, to nearest with ties to even; only for |x| < 2^62.
  int64_t roundToInt() const {
    if (kind_ != Finite) return 0;
    const uint64_t magnitude = exp_ >= 63 ? sig_ : roundBits(exp_ + 1);
    return neg_ ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  }

 private:
  using u128 = unsigned __int128;
  enum Kind : uint8_t { Finite, Zero, Inf, NaN };

  // A finite value is (-1)^neg x sig x 2^(exp - 63) with the top bit of sig set.
  uint64_t sig_ = 0;
  int32_t exp_ = 0;
  bool neg_ = false;
  Kind kind_ = Zero;

  static SoftExtended special(Kind kind, bool neg, uint64_t sig = 0) {
    SoftExtended r;
    r.kind_ = kind;
    r.neg_ = neg;
    r.sig_ = sig;
    return r;
  }
  static SoftExtended indefinite() { return special(NaN, true, 0xC000000000000000ull); }
  static SoftExtended passNaN(const SoftExtended& a, const SoftExtended& b) {
    const uint64_t qa = a.sig_ | 1ull << 62, qb = b.sig_ | 1ull << 62;
    SoftExtended r = a.kind_ != NaN ? b : b.kind_ != NaN ? a : qa != qb ? (qa > qb ? a : b) : a.neg_ ? b : a;
    r.sig_ |= 0xC000000000000000ull;  // quieted
    return r;
  }

  static SoftExtended fromDouble(double d) {
    const uint64_t bits = bitCast<uint64_t>(d);
    const bool neg = bits >> 63 != 0;
    const int biased = static_cast<int>(bits >> 52 & 0x7FF);
    const uint64_t fraction = bits & 0xFFFFFFFFFFFFFull;
    if (biased == 0x7FF) return fraction ? special(NaN, neg, 1ull << 63 | fraction << 11) : special(Inf, neg);
    if (biased == 0 && fraction == 0) return special(Zero, neg);
    SoftExtended r;
    r.kind_ = Finite;
    r.neg_ = neg;
    if (biased == 0) {  // subnormal: normalise
      const int shift = std::countl_zero(fraction);
      r.sig_ = fraction << shift;
      r.exp_ = -1022 - 52 + 63 - shift;
    } else {
      r.sig_ = 1ull << 63 | fraction << 11;
      r.exp_ = biased - 1023;
    }
    return r;
  }

  // The finite value (-1)^neg x (m + a fraction below 1 when sticky) x 2^e, rounded to 64 bits.
  static SoftExtended round(bool neg, int32_t e, u128 m, bool sticky) {
    if (m == 0) return special(Zero, neg);
    const int lead = 127 - clz128(m);
    if (lead < 127) m = shiftLeft(m, 127 - lead);
    uint64_t sig = static_cast<uint64_t>(m >> 64);
    const uint64_t low = static_cast<uint64_t>(m);
    int32_t exp = e + lead;
    const uint64_t half = 1ull << 63;
    if (low > half || (low == half && (sticky || (sig & 1)))) {
      if (++sig == 0) {
        sig = half;
        ++exp;
      }
    }
    SoftExtended r;
    r.kind_ = Finite;
    r.neg_ = neg;
    r.sig_ = sig;
    r.exp_ = exp;
    return r;
  }

  static SoftExtended add(const SoftExtended& a, const SoftExtended& b, bool bNeg) {
    if (a.kind_ == NaN || b.kind_ == NaN) return passNaN(a, b);
    if (a.kind_ == Inf || b.kind_ == Inf) {
      if (a.kind_ == Inf && b.kind_ == Inf && a.neg_ != bNeg) return indefinite();
      return a.kind_ == Inf ? a : special(Inf, bNeg);
    }
    if (b.kind_ == Zero) return a.kind_ == Zero ? special(Zero, a.neg_ && bNeg) : a;
    if (a.kind_ == Zero) {
      SoftExtended r = b;
      r.neg_ = bNeg;
      return r;
    }
    // The larger magnitude first; both significands in a 128-bit frame with a bit to spare
    // above (so a sum cannot carry out) and 63 below, the smaller shifted into it with its lost
    // bits kept as one sticky bit.
    const bool aLarger = a.exp_ > b.exp_ || (a.exp_ == b.exp_ && a.sig_ >= b.sig_);
    const SoftExtended& big = aLarger ? a : b;
    const SoftExtended& small = aLarger ? b : a;
    const bool bigNeg = aLarger ? a.neg_ : bNeg, smallNeg = aLarger ? bNeg : a.neg_;
    const u128 m = static_cast<u128>(big.sig_) << 63;
    u128 s = static_cast<u128>(small.sig_) << 63;
    const int64_t shift = static_cast<int64_t>(big.exp_) - small.exp_;
    bool sticky = false;
    if (shift >= 127) {
      s = 0;
      sticky = true;
    } else if (shift > 0) {
      sticky = shiftLeft(s, static_cast<int>(128 - shift)) != 0;  // the bits shifted out
      s = shiftRight(s, static_cast<int>(shift));
    }
    const int32_t e = big.exp_ - 126;
    if (bigNeg == smallNeg) return round(bigNeg, e, m + s, sticky);
    // m - (s + f) with 0 < f < 1 is (m - s - 1) + (1 - f).
    const u128 d = m - s - (sticky ? 1 : 0);
    if (d == 0) return special(Zero, false);
    return round(bigNeg, e, d, sticky);
  }

  // The top `keep` bits of the significand rounded to nearest, ties to even; keep may be 0 or
  // less (then the value is below a unit of the last kept place).
  uint64_t roundBits(int keep) const {
    if (keep >= 64) return sig_;
    if (keep < 0) return 0;
    const int drop = 64 - keep;
    const uint64_t kept = drop == 64 ? 0 : sig_ >> drop;
    const uint64_t rest = drop == 64 ? sig_ : sig_ & ((1ull << drop) - 1);
    const uint64_t half = 1ull << (drop - 1);
    return rest > half || (rest == half && (kept & 1)) ? kept + 1 : kept;
  }

  // The 128-bit operations a 32-bit target (the browser's) would make library calls of, in
  // 64-bit halves: the full product of two significands, the quotient of a 128-bit number by a
  // significand, and shifts by 0 to 127 bits.
  static u128 mulWide(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);  // < 3 x 2^32
    const uint64_t lo = mid << 32 | (p00 & 0xFFFFFFFFu);
    const uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    return static_cast<u128>(hi) << 64 | lo;
  }
  // (hi x 2^64 + lo) / v for a v with its top bit set and hi < v, so that the quotient fits in
  // 64 bits; `rem` takes the remainder. Long division in 32-bit digits (each estimated from the
  // divisor's top digit and corrected at most twice), as a 32-bit target has no wider divide.
  static uint64_t divWide(uint64_t hi, uint64_t lo, uint64_t v, uint64_t& rem) {
    constexpr uint64_t kDigit = 1ull << 32;
    const uint64_t v1 = v >> 32, v0 = v & 0xFFFFFFFFu;
    const uint64_t u1 = lo >> 32, u0 = lo & 0xFFFFFFFFu;
    uint64_t q1 = hi / v1, r = hi - q1 * v1;
    while (q1 >= kDigit || q1 * v0 > (r << 32 | u1)) {
      --q1;
      r += v1;
      if (r >= kDigit) break;
    }
    const uint64_t mid = (hi << 32 | u1) - q1 * v;  // below v: exact although both sides wrap
    uint64_t q0 = mid / v1;
    r = mid - q0 * v1;
    while (q0 >= kDigit || q0 * v0 > (r << 32 | u0)) {
      --q0;
      r += v1;
      if (r >= kDigit) break;
    }
    rem = (mid << 32 | u0) - q0 * v;
    return q1 << 32 | q0;
  }
  static u128 shiftLeft(u128 m, int n) {
    uint64_t hi = static_cast<uint64_t>(m >> 64), lo = static_cast<uint64_t>(m);
    if (n >= 64) {
      hi = lo << (n - 64);
      lo = 0;
    } else if (n > 0) {
      hi = hi << n | lo >> (64 - n);
      lo <<= n;
    }
    return static_cast<u128>(hi) << 64 | lo;
  }
  static u128 shiftRight(u128 m, int n) {
    uint64_t hi = static_cast<uint64_t>(m >> 64), lo = static_cast<uint64_t>(m);
    if (n >= 64) {
      lo = hi >> (n - 64);
      hi = 0;
    } else if (n > 0) {
      lo = lo >> n | hi << (64 - n);
      hi >>= n;
    }
    return static_cast<u128>(hi) << 64 | lo;
  }

  static int clz128(u128 m) {
    const uint64_t hi = static_cast<uint64_t>(m >> 64);
    return hi ? std::countl_zero(hi) : 64 + std::countl_zero(static_cast<uint64_t>(m));
  }
};

#if defined(__x86_64__) && LDBL_MANT_DIG == 64 && !defined(QUILLIMAR_SOFT_EXTENDED)
// The x87 format itself: the hardware does this arithmetic. (-DQUILLIMAR_SOFT_EXTENDED builds
// the software path instead, to compare a whole show's frames with the hardware's.)
struct HardExtended {
  long double v = 0;
  HardExtended() = default;
  HardExtended(double d) : v(d) {}  // NOLINT: converts like long double does
  friend HardExtended operator*(HardExtended a, HardExtended b) { return from(a.v * b.v); }
  friend HardExtended operator/(HardExtended a, HardExtended b) { return from(a.v / b.v); }
  friend HardExtended operator+(HardExtended a, HardExtended b) { return from(a.v + b.v); }
  friend HardExtended operator-(HardExtended a, HardExtended b) { return from(a.v - b.v); }
  HardExtended operator-() const { return from(-v); }
  bool isZero() const { return v == 0; }
  bool isFinite() const { return std::isfinite(v); }
  bool isNaN() const { return std::isnan(v); }
  bool magnitudeBelow(int e) const { return std::fabs(v) < std::ldexp(1.0L, e); }
  float toFloat() const { return static_cast<float>(v); }
  int64_t roundToInt() const { return std::llrintl(v); }
  static HardExtended from(long double x) {
    HardExtended r;
    r.v = x;
    return r;
  }
};
using Extended = HardExtended;
#else
using Extended = SoftExtended;
#endif
