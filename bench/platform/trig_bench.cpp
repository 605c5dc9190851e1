// The show's trigonometry (platform/trig.h) beside the C library's, per function, in float and
// double, over 4096 arguments of the ranges the show uses: angles of a few turns either way for
// sin, cos and tan, [-1, 1] for asin and acos, ratios of both signs for atan, direction
// components for atan2. Each iteration evaluates all 4096 (items per second = calls per second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/trig.h"

namespace {

// Every argument list has kCount entries; run2 indexes two lists by position and relies on that.
constexpr int kCount = 4096;

template <class T>
const std::vector<T>& arguments(double low, double high, int seed) {
  // The cache is keyed by seed alone, so each seed must always be paired with one range and one
  // type; seeds 0 to 5 are in use.
  static std::vector<T> xs[8];  // one list per seed
  std::vector<T>& v = xs[seed];
  if (v.empty()) {
    // A fixed seed gives the same arguments on every run; values are drawn in double and then
    // converted to T.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> d(low, high);
    for (int i = 0; i < kCount; ++i) v.push_back(static_cast<T>(d(random)));
  }
  return v;
}

// Even seeds for float, odd for double, so the two types never share a cached list.
template <class T> const std::vector<T>& angles() { return arguments<T>(-20.0, 20.0, sizeof(T) == 4 ? 0 : 1); }
template <class T> const std::vector<T>& unit() { return arguments<T>(-1.0, 1.0, sizeof(T) == 4 ? 2 : 3); }
template <class T> const std::vector<T>& ratios() { return arguments<T>(-30.0, 30.0, sizeof(T) == 4 ? 4 : 5); }

template <class T, class F>
void run(benchmark::State& state, const std::vector<T>& xs, F f) {
  for (auto _ : state) {
    T sum = 0;
    // Summing the results and passing the sum to DoNotOptimize keeps the calls from being removed.
    for (const T x : xs) sum += f(x);
    benchmark::DoNotOptimize(sum);
  }
  // Items are calls: 4096 per iteration.
  state.SetItemsProcessed(state.iterations() * kCount);
}
template <class T, class F>
void run2(benchmark::State& state, F f) {
  // atan2 takes y from the ratios and x from the angles, pair by pair, so both signs of both come
  // up.
  const std::vector<T>& ys = ratios<T>();
  const std::vector<T>& xs = angles<T>();
  for (auto _ : state) {
    T sum = 0;
    for (int i = 0; i < kCount; ++i) sum += f(ys[i], xs[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

// The C library's, called through a pointer the compiler cannot fold, as the show called it.
template <class T> T libSin(T x) { return std::sin(x); }
template <class T> T libCos(T x) { return std::cos(x); }
template <class T> T libTan(T x) { return std::tan(x); }
template <class T> T libAsin(T x) { return std::asin(x); }
template <class T> T libAcos(T x) { return std::acos(x); }
template <class T> T libAtan(T x) { return std::atan(x); }
template <class T> T libAtan2(T y, T x) { return std::atan2(y, x); }
template <class T> T ourSin(T x) { return trig::sin(x); }
template <class T> T ourCos(T x) { return trig::cos(x); }
template <class T> T ourTan(T x) { return trig::tan(x); }
template <class T> T ourAsin(T x) { return trig::asin(x); }
template <class T> T ourAcos(T x) { return trig::acos(x); }
template <class T> T ourAtan(T x) { return trig::atan(x); }
template <class T> T ourAtan2(T y, T x) { return trig::atan2(y, x); }
// Both outputs go into the result so neither can be dropped; the library counterpart makes two
// separate calls.
template <class T> T ourSinCos(T x) { T s, c; trig::sincos(x, s, c); return s + c; }
template <class T> T libSinCos(T x) { return std::sin(x) + std::cos(x); }

// Four benchmarks per function, ours and the library's in float and in double, each pair on the
// same argument list.
#define Q_TRIG_PAIR(name, ours, lib, args)                                                          \
  void BM_##name##_ours_float(benchmark::State& s) { run<float>(s, args<float>(), ours<float>); }   \
  void BM_##name##_libc_float(benchmark::State& s) { run<float>(s, args<float>(), lib<float>); }    \
  void BM_##name##_ours_double(benchmark::State& s) { run<double>(s, args<double>(), ours<double>); } \
  void BM_##name##_libc_double(benchmark::State& s) { run<double>(s, args<double>(), lib<double>); } \
  BENCHMARK(BM_##name##_ours_float);                                                                \
  BENCHMARK(BM_##name##_libc_float);                                                                \
  BENCHMARK(BM_##name##_ours_double);                                                               \
  BENCHMARK(BM_##name##_libc_double);

// This line yields BM_sin_ours_float, BM_sin_libc_float, BM_sin_ours_double and
// BM_sin_libc_double, all over angles.
Q_TRIG_PAIR(sin, ourSin, libSin, angles)
Q_TRIG_PAIR(cos, ourCos, libCos, angles)
Q_TRIG_PAIR(sincos, ourSinCos, libSinCos, angles)
Q_TRIG_PAIR(tan, ourTan, libTan, angles)
Q_TRIG_PAIR(asin, ourAsin, libAsin, unit)
Q_TRIG_PAIR(acos, ourAcos, libAcos, unit)
Q_TRIG_PAIR(atan, ourAtan, libAtan, ratios)

void BM_atan2_ours_float(benchmark::State& s) { run2<float>(s, ourAtan2<float>); }
void BM_atan2_libc_float(benchmark::State& s) { run2<float>(s, libAtan2<float>); }
void BM_atan2_ours_double(benchmark::State& s) { run2<double>(s, ourAtan2<double>); }
void BM_atan2_libc_double(benchmark::State& s) { run2<double>(s, libAtan2<double>); }
// atan2 takes two arguments, so its four benchmarks are written out with run2 rather than the
// macro.
BENCHMARK(BM_atan2_ours_float);
BENCHMARK(BM_atan2_libc_float);
BENCHMARK(BM_atan2_ours_double);
BENCHMARK(BM_atan2_libc_double);

}  // namespace
