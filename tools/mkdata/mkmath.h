// Deterministic arithmetic for the generators: transcendental functions built from +, -, *, / and
// sqrt only (which IEEE 754 rounds the same everywhere), integer hashing, tileable noise and a
// seeded random generator. libm's sin, exp and friends may differ between library versions, so
// nothing that reaches the archive uses them.
#pragma once

#include <cmath>
#include <cstdint>

namespace mkdata::m {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kLn2 = 0.69314718055994530942;

inline double sqrt(double x) { return x > 0 ? std::sqrt(x) : 0.0; }
inline double floor(double x) { return std::floor(x); }
inline double fract(double x) { return x - std::floor(x); }
inline double clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }
inline double mix(double a, double b, double t) { return a + (b - a) * t; }
inline double smoothstep(double e0, double e1, double x) {
  double t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

namespace detail {
// sin and cos on [-pi/4, pi/4] by their series (error far below what 8-bit colour can show).
inline double sinSmall(double x) {
  double x2 = x * x;
  return x * (1 - x2 / 6 * (1 - x2 / 20 * (1 - x2 / 42 * (1 - x2 / 72 * (1 - x2 / 110 * (1 - x2 / 156))))));
}
inline double cosSmall(double x) {
  double x2 = x * x;
  return 1 - x2 / 2 * (1 - x2 / 12 * (1 - x2 / 30 * (1 - x2 / 56 * (1 - x2 / 90 * (1 - x2 / 132)))));
}
}  // namespace detail

inline double sin(double x) {
  double q = std::floor(x / (kPi / 2) + 0.5);
  double r = x - q * (kPi / 2);
  long n = static_cast<long>(q) & 3;
  switch (n) {
    case 0: return detail::sinSmall(r);
    case 1: return detail::cosSmall(r);
    case 2: return -detail::sinSmall(r);
    default: return -detail::cosSmall(r);
  }
}
inline double cos(double x) { return sin(x + kPi / 2); }

inline double exp(double x) {
  if (x < -700) return 0.0;
  if (x > 700) x = 700;
  double k = std::floor(x / kLn2 + 0.5);
  double r = x - k * kLn2;
  double term = 1, sum = 1;
  for (int i = 1; i < 16; ++i) {
    term *= r / i;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(k));
}

inline double log(double x) {
  if (x <= 0) return -1e300;
  int e = 0;
  double mnt = std::frexp(x, &e);  // x = mnt * 2^e, mnt in [0.5, 1)
  if (mnt < 0.70710678118654752) {
    mnt *= 2;
    --e;
  }
  double s = (mnt - 1) / (mnt + 1), s2 = s * s, term = s, sum = 0;
  for (int i = 1; i < 40; i += 2) {
    sum += term / i;
    term *= s2;
  }
  return 2 * sum + e * kLn2;
}

inline double pow(double x, double y) { return x <= 0 ? 0.0 : exp(y * log(x)); }

inline double atan(double x) {
  bool neg = x < 0;
  if (neg) x = -x;
  bool inv = x > 1;
  if (inv) x = 1 / x;
  // Two argument halvings bring x below tan(pi/16); then the series converges fast.
  for (int i = 0; i < 2; ++i) x = x / (1 + sqrt(1 + x * x));
  double x2 = x * x, term = x, sum = 0;
  for (int i = 1; i < 30; i += 2) {
    sum += term / i;
    term *= -x2;
  }
  sum *= 4;
  if (inv) sum = kPi / 2 - sum;
  return neg ? -sum : sum;
}

inline double atan2(double y, double x) {
  if (x > 0) return atan(y / x);
  if (x < 0) return y >= 0 ? atan(y / x) + kPi : atan(y / x) - kPi;
  return y > 0 ? kPi / 2 : (y < 0 ? -kPi / 2 : 0.0);
}

// ---- hashing and noise --------------------------------------------------------------------------

inline uint32_t hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}
inline uint32_t hash(int32_t x, int32_t y, uint32_t seed) {
  return hash(static_cast<uint32_t>(x) * 0x9E3779B1U ^ hash(static_cast<uint32_t>(y) + seed * 0x85EBCA77U));
}
inline uint32_t hash(int32_t x, int32_t y, int32_t z, uint32_t seed) {
  return hash(static_cast<uint32_t>(z) * 0xC2B2AE3DU ^ hash(x, y, seed));
}
// Uniform in [0, 1).
inline double hash01(int32_t x, int32_t y, uint32_t seed) { return hash(x, y, seed) * (1.0 / 4294967296.0); }
inline double hash01(int32_t x, int32_t y, int32_t z, uint32_t seed) {
  return hash(x, y, z, seed) * (1.0 / 4294967296.0);
}

inline int32_t wrap(int32_t v, int32_t period) {
  if (period <= 0) return v;
  v %= period;
  return v < 0 ? v + period : v;
}

// Value noise in [0, 1), repeating every `px` cells across and `py` cells down (0: no repeat).
inline double valueNoise(double x, double y, int px, int py, uint32_t seed) {
  int32_t x0 = static_cast<int32_t>(std::floor(x)), y0 = static_cast<int32_t>(std::floor(y));
  double fx = x - x0, fy = y - y0;
  double sx = fx * fx * fx * (fx * (fx * 6 - 15) + 10), sy = fy * fy * fy * (fy * (fy * 6 - 15) + 10);
  auto h = [&](int32_t i, int32_t j) { return hash01(wrap(i, px), wrap(j, py), seed); };
  double a = h(x0, y0), b = h(x0 + 1, y0), c = h(x0, y0 + 1), d = h(x0 + 1, y0 + 1);
  return mix(mix(a, b, sx), mix(c, d, sx), sy);
}

// Gradient noise in about [-1, 1], tileable like valueNoise.
inline double gradNoise(double x, double y, int px, int py, uint32_t seed) {
  int32_t x0 = static_cast<int32_t>(std::floor(x)), y0 = static_cast<int32_t>(std::floor(y));
  double fx = x - x0, fy = y - y0;
  double sx = fx * fx * fx * (fx * (fx * 6 - 15) + 10), sy = fy * fy * fy * (fy * (fy * 6 - 15) + 10);
  auto g = [&](int32_t i, int32_t j, double dx, double dy) {
    uint32_t hv = hash(wrap(i, px), wrap(j, py), seed);
    static const double gx[8] = {1, -1, 0, 0, 0.7071067811865476, -0.7071067811865476, 0.7071067811865476, -0.7071067811865476};
    static const double gy[8] = {0, 0, 1, -1, 0.7071067811865476, 0.7071067811865476, -0.7071067811865476, -0.7071067811865476};
    return gx[hv & 7] * dx + gy[hv & 7] * dy;
  };
  double a = g(x0, y0, fx, fy), b = g(x0 + 1, y0, fx - 1, fy);
  double c = g(x0, y0 + 1, fx, fy - 1), d = g(x0 + 1, y0 + 1, fx - 1, fy - 1);
  return 1.4 * mix(mix(a, b, sx), mix(c, d, sx), sy);
}

// Fractal sum of gradient noise, about [-1, 1]; the period doubles with each octave's frequency.
inline double fbm(double x, double y, int octaves, int px, int py, uint32_t seed, double gain = 0.5) {
  double sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * gradNoise(x, y, px, py, seed + 1013u * o);
    norm += amp;
    amp *= gain;
    x *= 2;
    y *= 2;
    px *= 2;
    py *= 2;
  }
  return sum / norm;
}

// A small seeded generator (splitmix64).
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed) {}
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
  double range(double a, double b) { return a + (b - a) * uniform(); }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

}  // namespace mkdata::m
