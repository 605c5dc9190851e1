// Instrument synthesis. Every voice is written for a fixed playback rate (the rate its tuning
// gives at the note it is designed for), so envelopes and filters are in real seconds and Hz.
#include "tools/mkdata/music/synth.h"

#include <algorithm>
#include <cstdlib>

#include "tools/mkdata/mkmath.h"

namespace mkdata::music {

namespace {

// The rate at which an XM sample with relative note 0 and finetune 0 plays C-4; rateAt and
// tuneForPeriod both measure tuning from it.
constexpr double kBaseRate = 8363.0;

// Powers and logarithms of two, built on the natural exp and log from mkmath.
double pow2(double x) { return m::exp(x * m::kLn2); }
double log2(double x) { return m::log(x) / m::kLn2; }

// Gentle saturation: odd, monotonic, flat at +-1 for |x| >= 3.
double softClip(double x) {
  // The rational part gives 3·(27+9)/(27+81) = 108/108 = 1 at x = 3, so these clamps join it
  // without a step. Near zero it is close to x.
  if (x > 3) return 1;
  if (x < -3) return -1;
  return x * (27 + x * x) / (27 + 9 * x * x);
}

// Topology-preserving state-variable filter (two poles).
struct Svf {
  double ic1 = 0, ic2 = 0, k = 1, a1 = 0, a2 = 0, a3 = 0;
  void set(double fc, double q, double rate) {
    // Keeps w below 0.45·π so the tangent below stays finite. The 10 Hz floor keeps g above zero.
    fc = m::clamp(fc, 10.0, rate * 0.45);
    const double w = m::kPi * fc / rate;
    // g is tan(π·fc/rate), the prewarped integrator gain. k = 1/q sets the damping.
    const double g = m::sin(w) / m::cos(w);
    k = 1.0 / q;
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
  }
  struct Out {
    double lp, bp, hp;
  };
  // Each call advances the two integrator states by one frame. One Svf therefore serves one
  // signal, run once per frame. The call returns low-pass, band-pass and high-pass of the same
  // input.
  Out run(double v0) {
    const double v3 = v0 - ic2;
    const double v1 = a1 * ic1 + a2 * v3;
    const double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    return {v2, v1, v0 - k * v1 - v2};
  }
};

struct Noise {
  m::Rng rng;
  // Each drum passes its own seed offset (o.seed·7 + 1, + 2, …), so voices of one kit draw
  // different noise.
  explicit Noise(uint64_t seed) : rng(seed * 0x9E3779B97F4A7C15ULL + 12345) {}
  // Maps rng.uniform() from the unit range onto −1..1.
  double operator()() { return rng.uniform() * 2.0 - 1.0; }
};

// A phase accumulator for a sine or a naive square.
struct Osc {
  // Phase in cycles, kept in [0, 1). Each call returns the value at the current phase, then
  // advances it.
  double phase = 0;
  double sine(double freq, double rate) {
    const double v = m::sin(m::kTwoPi * phase);
    phase += freq / rate;
    phase -= m::floor(phase);
    return v;
  }
  double square(double freq, double rate) {
    // High for the first half-cycle, low for the second, with no band-limiting.
    const double v = phase < 0.5 ? 1.0 : -1.0;
    phase += freq / rate;
    phase -= m::floor(phase);
    return v;
  }
};

// Fades the last `seconds` of a one-shot to silence so it never ends on a step.
void fadeTail(std::vector<float>& pcm, double rate, double seconds) {
  // Over the last n frames, frame i from the end is scaled by (i/n)². For n = 4 the gains from the
  // end are 0, 1/16, 1/4, 9/16. When n is 0, nothing changes.
  const size_t n = std::min(pcm.size(), static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < n; ++i) {
    const double g = static_cast<double>(i) / static_cast<double>(n);
    pcm[pcm.size() - 1 - i] = static_cast<float>(pcm[pcm.size() - 1 - i] * g * g);
  }
}

// The six square oscillators of a classic analogue cymbal, scaled by `spread`.
double metal(Osc (&osc)[6], double spread, double rate) {
  // Each square is ±1, so dividing by six keeps the sum within ±1. The caller owns the
  // oscillators, so their phases carry over from frame to frame.
  static const double kFreq[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  double s = 0;
  for (int i = 0; i < 6; ++i) s += osc[i].square(kFreq[i] * spread, rate);
  return s / 6.0;
}

// A periodic tone of integer period `period` frames whose harmonic amplitudes follow
// amp(h, seconds) until `freeze` seconds; from there one period, with the amplitudes held, is
// the loop, so the loop joins the attack and itself exactly.
Voice additiveTone(int period, double rate, double freeze, int maxHarmonic,
                   const std::function<double(int, double)>& amp, uint64_t phaseSeed) {
  // One sine cycle over the whole period. Harmonic h reads index h·n mod period, which is exact
  // because the period is whole.
  std::vector<double> table(static_cast<size_t>(period));
  for (int i = 0; i < period; ++i) table[static_cast<size_t>(i)] = m::sin(m::kTwoPi * i / period);
  // The cap keeps harmonics below half the period, so none aliases. Period 64 allows 31 at most;
  // at least 1 is always rendered.
  const int harmonics = std::max(1, std::min(maxHarmonic, period / 2 - 1));
  // Start offsets in frames, one per harmonic. The fundamental stays at 0. A zero seed leaves
  // every harmonic in sine phase.
  std::vector<int> phase(static_cast<size_t>(harmonics) + 1, 0);
  if (phaseSeed) {
    m::Rng rng(phaseSeed);
    for (int h = 2; h <= harmonics; ++h) phase[static_cast<size_t>(h)] = rng.below(period);
  }
  // frozenAt frames of evolving tone come first; one more period follows as the loop.
  const int frozenAt = std::max(0, static_cast<int>(freeze * rate));
  const int total = frozenAt + period;
  // amp is evaluated only at block edges, every 32 frames, and interpolated linearly in between.
  // Times past frozenAt read the amplitudes at the freeze.
  constexpr int kBlock = 32;
  std::vector<double> a0(static_cast<size_t>(harmonics) + 1), a1(a0.size());
  auto amps = [&](std::vector<double>& a, int frame) {
    const double t = std::min(frame, frozenAt) / rate;
    for (int h = 1; h <= harmonics; ++h) a[static_cast<size_t>(h)] = amp(h, t);
  };
  Voice v;
  v.pcm.resize(static_cast<size_t>(total));
  for (int b = 0; b < total; b += kBlock) {
    amps(a0, b);
    amps(a1, std::min(b + kBlock, total));
    for (int n = b; n < std::min(b + kBlock, total); ++n) {
      const double f = static_cast<double>(n - b) / kBlock;
      double s = 0;
      for (int h = 1; h <= harmonics; ++h) {
        const double a = a0[static_cast<size_t>(h)] + (a1[static_cast<size_t>(h)] - a0[static_cast<size_t>(h)]) * f;
        // Skips harmonics that amp reports as zero, such as the missing partials of the bell.
        if (a == 0) continue;
        // Computed in long so h·n does not overflow int.
        const long idx = (static_cast<long>(h) * n + phase[static_cast<size_t>(h)]) % period;
        s += a * table[static_cast<size_t>(idx)];
      }
      v.pcm[static_cast<size_t>(n)] = static_cast<float>(s);
    }
  }
  v.loopStart = static_cast<uint32_t>(frozenAt);
  v.loopLength = static_cast<uint32_t>(period);
  v.tuning = tuneForPeriod(period);
  return v;
}

// Oscillators that each complete a whole number of cycles in `length` frames, so their sum
// loops over `length` exactly while the slight detune between them beats slowly.
struct Partial {
  // Frequency is rate·cycles/length. Neighbouring cycle counts differ by rate/length Hz, which is
  // the beat rate.
  int cycles;     // cycles per loop
  double level;
  bool oddOnly;   // square-like
};
Voice detunedLoop(int length, int basePeriod, double rate, const std::vector<Partial>& oscs,
                  double maxFreq, const std::function<double(double freq)>& shape, uint64_t seed) {
  std::vector<double> table(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) table[static_cast<size_t>(i)] = m::sin(m::kTwoPi * i / length);
  std::vector<double> out(static_cast<size_t>(length), 0.0);
  m::Rng rng(seed);
  for (const Partial& o : oscs) {
    // In synthLead, length is 64·120 = 7680 at about 33 488 Hz. So k = 120 gives about 523.2 Hz,
    // and k + 1 gives about 527.6 Hz, beating at about 4.4 Hz.
    const double f0 = rate * o.cycles / length;
    // Sawtooth-like series with level/h up to maxFreq. oddOnly drops even harmonics, which makes
    // it square-like. shape then weights each harmonic by its frequency.
    for (int h = 1; h * f0 <= maxFreq; ++h) {
      if (o.oddOnly && h % 2 == 0) continue;
      const double a = o.level / h * shape(h * f0);
      // Advancing the table index by h·cycles per frame traces that harmonic over the loop. The
      // random start index gives each harmonic of each oscillator its own phase.
      const long step = static_cast<long>(h) * o.cycles % length;
      long idx = rng.below(length);
      for (int n = 0; n < length; ++n) {
        out[static_cast<size_t>(n)] += a * table[static_cast<size_t>(idx)];
        idx += step;
        if (idx >= length) idx -= length;
      }
    }
  }
  Voice v;
  v.pcm.assign(out.begin(), out.end());
  v.loopStart = 0;
  v.loopLength = static_cast<uint32_t>(length);
  // Tuned for the nominal period, not the loop length; the loop holds many such periods.
  v.tuning = tuneForPeriod(basePeriod);
  return v;
}

// Low-pass magnitude of a Butterworth-like slope of `order` pairs of poles.
double lowpass(double f, double fc, int poles = 2) {
  // 1/√(1 + r^(2·poles)) with r = f/fc. It gives about 0.707 at fc; with poles = 2 it gives 1/√17
  // ≈ 0.24 at 2·fc.
  const double r = f / fc;
  double p = 1;
  for (int i = 0; i < poles; ++i) p *= r;
  return 1.0 / m::sqrt(1.0 + p * p);
}

// Rounds off the rare peaks where many partials meet in phase: a soft clip at `crest` times
// the RMS level. Memoryless, so a looped tone stays looped; it lowers the peak for the same
// loudness, which the mix spends on level.
void tame(Voice& v, double crest) {
  // RMS over all frames. An empty or silent voice gives ceiling 0 and returns untouched.
  double e = 0;
  for (float x : v.pcm) e += double(x) * x;
  // With crest 2.5 and an RMS of 0.2, the ceiling is 0.5. A sample of 0.5 becomes 0.5·28/36 ≈
  // 0.39, and any sample beyond 1.5 becomes 0.5.
  const double ceiling = crest * m::sqrt(e / double(std::max<size_t>(1, v.pcm.size())));
  if (ceiling <= 0) return;
  // softClip is about linear well below 1 and reaches its ceiling of 1 at 3.
  for (float& x : v.pcm) x = static_cast<float>(ceiling * softClip(x / ceiling));
}

// A silent buffer of seconds·rate frames carrying the given tuning, for the one-shot drums to
// fill.
Voice oneShot(double seconds, double rate, const Tuning& t) {
  Voice v;
  v.pcm.assign(static_cast<size_t>(seconds * rate), 0.0f);
  v.tuning = t;
  return v;
}

}  // namespace

double Tuning::rateAt(int xmNote) const {
  // finetune is counted in 1/128 semitone, so 12·128 = 1536 per octave. With relativeNote 12 at
  // C-4 the rate is 16 726 Hz.
  return kBaseRate * pow2((xmNote - kC4 + relativeNote) / 12.0 + finetune / 1536.0);
}

Tuning tuneForPeriod(double period) {
  // Semitones from 8363 Hz at C-4 to the rate at which `period` frames sound C-4 (261.63 Hz).
  const double x = 12.0 * log2(440.0 * period / kBaseRate) - 9.0;
  Tuning t;
  t.relativeNote = static_cast<int>(m::floor(x + 0.5));
  t.finetune = std::clamp(static_cast<int>(m::floor((x - t.relativeNote) * 128.0 + 0.5)), -128, 127);
  return t;
}

Tuning tuneFixed(int relativeNote) {
  Tuning t;
  t.relativeNote = relativeNote;
  return t;
}

void normalize(Voice& v, double peak) {
  // Scales the voice so its largest absolute sample equals peak. A silent voice is left as it is.
  double mx = 0;
  for (float s : v.pcm) mx = std::max(mx, static_cast<double>(s < 0 ? -s : s));
  if (mx <= 0) return;
  const double g = peak / mx;
  for (float& s : v.pcm) s = static_cast<float>(s * g);
}

// ---- drums and effects ----------------------------------------------------------------------

Voice synthKick(const KitOptions& o) {
  const Tuning tu = tuneFixed(o.kickRelNote);
  // Each drum is rendered at the rate its tuning plays at C-4, so its Hz and seconds hold when
  // triggered at C-4.
  const double rate = tu.rateAt(kC4);
  // The deep kick: a lower, slower sweep that rings about twice as long, with half the click.
  const double low = o.deep ? 41.0 : 47.0, sweep = o.deep ? 0.045 : 0.030;
  const double decay = o.deep ? 0.30 : 0.17, click = o.deep ? 0.3 : 0.6;
  Voice v = oneShot(o.deep ? 0.62 : 0.36, rate, tu);
  Noise noise(o.seed * 7 + 1);
  Svf clickFilter;
  clickFilter.set(o.deep ? 3000 : 4500, 0.7, rate);
  Osc body;
  for (size_t n = 0; n < v.pcm.size(); ++n) {
    const double t = n / rate;
    // The pitch starts at low + 240 Hz (287 Hz for the normal kick) and falls toward low. A 4 ms
    // term adds a snap at the start.
    const double f = low + 150.0 * m::exp(-t / sweep) + 90.0 * m::exp(-t / 0.004);
    // Full level for 12 ms, then exponential decay.
    const double amp = t < 0.012 ? 1.0 : m::exp(-(t - 0.012) / decay);
    const double c = clickFilter.run(noise()).lp * m::exp(-t / 0.003);
    v.pcm[n] = static_cast<float>(softClip(1.7 * (body.sine(f, rate) * amp + click * c)));
  }
  fadeTail(v.pcm, rate, o.deep ? 0.06 : 0.03);
  normalize(v);
  return v;
}

// Shares drumRelNote tuning with the clap, hats and crash.
Voice synthSnare(const KitOptions& o) {
  const Tuning tu = tuneFixed(o.drumRelNote);
  const double rate = tu.rateAt(kC4);
  // The tight snare: a higher tuned body that holds a little longer, and shorter noise.
  const double f1 = o.deep ? 228 : 183, f2 = o.deep ? 412 : 332;
  const double bodyDecay = o.deep ? 0.075 : 0.055, noiseDecay = o.deep ? 0.065 : 0.10;
  Voice v = oneShot(o.deep ? 0.24 : 0.30, rate, tu);
  Noise noise(o.seed * 7 + 2);
  Svf hp, bp;
  hp.set(o.deep ? 1900 : 1400, 0.7, rate);
  bp.set(5200, 1.2, rate);
  Osc a, b;
  for (size_t n = 0; n < v.pcm.size(); ++n) {
    const double t = n / rate;
    // The body starts 45% sharp and settles within tens of milliseconds; 183 Hz begins near 265
    // Hz.
    const double drop = 1.0 + 0.45 * m::exp(-t / 0.012);
    const double body = (0.6 * a.sine(f1 * drop, rate) + 0.4 * b.sine(f2 * drop, rate)) *
                        m::exp(-t / bodyDecay);
    const double w = noise();
    // Two decays: a short crack at 12 ms over a longer rattle.
    const double nz = (hp.run(w).hp + 0.6 * bp.run(w).bp) *
                      (0.75 * m::exp(-t / noiseDecay) + 0.5 * m::exp(-t / 0.012));
    v.pcm[n] = static_cast<float>(softClip(1.3 * (0.62 * body + 0.7 * nz)));
  }
  fadeTail(v.pcm, rate, 0.04);
  normalize(v);
  return v;
}

Voice synthClap(const KitOptions& o) {
  const Tuning tu = tuneFixed(o.drumRelNote);
  const double rate = tu.rateAt(kC4);
  Voice v = oneShot(0.32, rate, tu);
  Noise noise(o.seed * 7 + 3);
  Svf bp, hp;
  bp.set(1150, 1.1, rate);
  hp.set(650, 0.7, rate);
  // Four noise bursts 10 to 11 ms apart, each decaying at 4.5 ms. A 95 ms tail then starts with
  // the last burst.
  static const double kBurst[4] = {0.0, 0.0105, 0.0205, 0.0315};
  static const double kLevel[4] = {0.75, 0.9, 0.8, 1.0};
  for (size_t n = 0; n < v.pcm.size(); ++n) {
    const double t = n / rate;
    double env = 0;
    for (int i = 0; i < 4; ++i)
      if (t >= kBurst[i]) env += kLevel[i] * m::exp(-(t - kBurst[i]) / 0.0045);
    if (t >= kBurst[3]) env += 0.55 * m::exp(-(t - kBurst[3]) / 0.095);
    const double w = noise();
    const double s = bp.run(w).bp * 1.6 + 0.35 * hp.run(w).hp;
    v.pcm[n] = static_cast<float>(softClip(1.2 * s * env));
  }
  fadeTail(v.pcm, rate, 0.04);
  normalize(v);
  return v;
}

Voice synthHat(const KitOptions& o, bool open) {
  const Tuning tu = tuneFixed(o.drumRelNote);
  const double rate = tu.rateAt(kC4);
  Voice v = oneShot(open ? 0.48 : 0.075, rate, tu);
  // Only the open hat may be stored as 8-bit; the closed hat always stays 16-bit.
  v.eightBit = open && o.noiseEightBit;
  Noise noise(o.seed * 7 + (open ? 5 : 4));
  Svf hp1, hp2, bp;
  hp1.set(7200, 0.7, rate);
  hp2.set(6400, 0.7, rate);
  bp.set(10500, 0.9, rate);
  Osc osc[6];
  for (size_t n = 0; n < v.pcm.size(); ++n) {
    const double t = n / rate;
    // The deep kit spreads the cymbal partials wider and adds more noise.
    const double src = o.deep ? metal(osc, 2.4, rate) + 1.2 * noise() : metal(osc, 1.75, rate) + 0.45 * noise();
    // Two high-passes in series give a steeper slope than one.
    const double s = hp2.run(hp1.run(src).hp).hp + 0.4 * bp.run(src).bp;
    const double closedDecay = o.deep ? 0.011 : 0.016;
    const double env = open ? (0.8 * m::exp(-t / 0.14) + 0.2 * m::exp(-t / 0.01))
                            : (0.7 * m::exp(-t / closedDecay) + 0.3 * m::exp(-t / 0.004));
    v.pcm[n] = static_cast<float>(s * env);
  }
  fadeTail(v.pcm, rate, open ? 0.08 : 0.015);
  normalize(v);
  return v;
}

Voice synthCrash(const KitOptions& o) {
  const Tuning tu = tuneFixed(o.drumRelNote);
  const double rate = tu.rateAt(kC4);
  Voice v = oneShot(o.crashSeconds, rate, tu);
  v.eightBit = o.noiseEightBit;
  Noise noise(o.seed * 7 + 6);
  Svf hp, bp, lo;
  hp.set(4200, 0.6, rate);
  bp.set(7600, 0.8, rate);
  lo.set(2600, 1.0, rate);
  Osc a[6], b[6];
  for (size_t n = 0; n < v.pcm.size(); ++n) {
    const double t = n / rate;
    const double src = metal(a, 2.3, rate) + 0.7 * metal(b, 3.17, rate) + 0.9 * noise();
    const double s = hp.run(src).hp + 0.5 * bp.run(src).bp + 0.25 * lo.run(src).bp;
    // The 1.5 ms rise avoids a click at the onset. The long decay scales with crashSeconds, so a
    // longer crash also rings longer.
    const double env = (1.0 - m::exp(-t / 0.0015)) *
                       (0.45 * m::exp(-t / 0.07) + 0.55 * m::exp(-t / (o.crashSeconds * 0.42)));
    v.pcm[n] = static_cast<float>(s * env);
  }
  fadeTail(v.pcm, rate, o.crashSeconds * 0.3);
  normalize(v);
  return v;
}

Voice synthTom(const KitOptions& o) {
  const Tuning tu = tuneFixed(o.kickRelNote);
  const double rate = tu.rateAt(kC4);
  Voice v = oneShot(0.42, rate, tu);
  Noise noise(o.seed * 7 + 7);
  Svf lp;
  lp.set(2500, 0.7, rate);
  Osc a;
  for (size_t n = 0; n < v.pcm.size(); ++n) {
    const double t = n / rate;
    // The pitch falls from about 152 Hz toward 98 Hz.
    const double f = 98.0 * (1.0 + 0.55 * m::exp(-t / 0.05));
    const double s = a.sine(f, rate) * m::exp(-t / 0.17) + 0.25 * lp.run(noise()).lp * m::exp(-t / 0.012);
    v.pcm[n] = static_cast<float>(softClip(1.4 * s));
  }
  fadeTail(v.pcm, rate, 0.05);
  normalize(v);
  return v;
}

Voice synthImpact(const KitOptions& o) {
  const Tuning tu = tuneFixed(0);
  const double rate = tu.rateAt(kC4);
  Voice v = oneShot(1.4, rate, tu);
  Noise noise(o.seed * 7 + 8);
  Svf rumble, burst;
  rumble.set(260, 0.8, rate);
  burst.set(2200, 0.7, rate);
  Osc a;
  for (size_t n = 0; n < v.pcm.size(); ++n) {
    const double t = n / rate;
    // A sine sweeping from 116 Hz toward 31 Hz, under low-passed rumble and a short burst.
    const double f = 31.0 + 85.0 * m::exp(-t / 0.11);
    const double w = noise();
    const double s = a.sine(f, rate) * m::exp(-t / 0.5) +
                     0.9 * rumble.run(w).lp * m::exp(-t / 0.3) +
                     0.5 * burst.run(w).lp * m::exp(-t / 0.018);
    v.pcm[n] = static_cast<float>(softClip(1.6 * s));
  }
  fadeTail(v.pcm, rate, 0.3);
  normalize(v);
  return v;
}

Voice synthNoiseLoop(const KitOptions& o) {
  const Tuning tu = tuneFixed(12);
  const double rate = tu.rateAt(kC4);
  // The first cross seconds precede the loop, and the loop runs loop seconds after them.
  const double cross = 0.12, loop = 0.55;
  Voice v = oneShot(cross + loop, rate, tu);
  v.eightBit = o.noiseEightBit;
  Noise noise(o.seed * 7 + 9);
  Svf bp, hp;
  bp.set(2400, 0.7, rate);
  hp.set(5000, 0.7, rate);
  for (size_t n = 0; n < v.pcm.size(); ++n) {
    const double w = noise();
    v.pcm[n] = static_cast<float>(bp.run(w).bp + 0.35 * hp.run(w).hp);
  }
  // Cross-fade the loop's end into the frames just before its start: the wrap is seamless.
  const size_t x = static_cast<size_t>(cross * rate);
  // Frames [start − x, start) run straight into start in the filtered noise. Blending the loop's
  // last x frames toward them means the wrap to start continues that noise. Normalizing afterwards
  // is a plain scale, so the join holds.
  const size_t start = x, end = v.pcm.size();
  for (size_t i = 0; i < x; ++i) {
    const double g = static_cast<double>(i) / static_cast<double>(x);
    const size_t at = end - x + i;
    v.pcm[at] = static_cast<float>(v.pcm[at] * (1.0 - g) + v.pcm[start - x + i] * g);
  }
  v.loopStart = static_cast<uint32_t>(start);
  v.loopLength = static_cast<uint32_t>(end - start);
  normalize(v);
  return v;
}

Voice synthBlip(const KitOptions& o) {
  // Tuned: a 32-frame period, designed to be played around C-6.
  constexpr int kPeriod = 32;
  const Tuning tu = tuneForPeriod(kPeriod);
  // Rendered at the rate that plays C-6. Reading n mod 32 keeps every period exactly 32 frames.
  const double rate = tu.rateAt(kC4 + 24);
  Voice v = oneShot(0.11, rate, tu);
  (void)o;
  for (size_t n = 0; n < v.pcm.size(); ++n) {
    const double t = n / rate;
    const double ph = m::kTwoPi * static_cast<double>(n % kPeriod) / kPeriod;
    const double s = m::sin(ph) + 0.3 * m::sin(3 * ph) + 0.12 * m::sin(5 * ph);
    // About 0.8 ms attack and 28 ms decay.
    const double env = (1.0 - m::exp(-t / 0.0008)) * m::exp(-t / 0.028);
    v.pcm[n] = static_cast<float>(s * env);
  }
  fadeTail(v.pcm, rate, 0.02);
  normalize(v);
  return v;
}

// ---- tonal voices ---------------------------------------------------------------------------

Voice synthBass(const KitOptions& o) {
  // Designed at C-2: 256 frames a period at about 16.7 kHz.
  constexpr int kPeriod = 256;
  const double rate = tuneForPeriod(kPeriod).rateAt(kC4 - 24);
  // f0 is the frequency of the 256-frame period at this rate, C-2.
  const double f0 = rate / kPeriod;
  const double b = o.brightness;
  Voice v = additiveTone(kPeriod, rate, 0.32, 110, [&](int h, double t) {
    // The cutoff opens at b·2960 Hz and falls toward b·260 Hz.
    const double fc = b * (260.0 + 2300.0 * m::exp(-t / 0.055) + 400.0 * m::exp(-t / 0.25));
    const double r = h * f0 / fc, q = 1.3;
    // The response of a resonant two-pole low-pass at harmonic h, squared below for a steeper
    // slope.
    const double one = 1.0 / m::sqrt((1 - r * r) * (1 - r * r) + (r / q) * (r / q));
    // Odd harmonics at full weight and even ones at 0.7, with a fundamental boosted ×1.5. The zero
    // phase seed keeps all harmonics in sine phase.
    const double shape = (h % 2 ? 1.0 : 0.7) / h * (h == 1 ? 1.5 : 1.0);
    return shape * one * one;
  }, 0);
  normalize(v);
  return v;
}

Voice synthPad(const KitOptions& o) {
  constexpr int kPeriod = 128;  // C-4 at about 33.5 kHz
  const double rate = tuneForPeriod(kPeriod).rateAt(kC4);
  // Rounded down to even so the sub-octave oscillator at k/2 still has a whole number of cycles in
  // the loop.
  const int k = o.padCycles & ~1;
  // The string pad: seven saws spread wider, darker, and an octave below instead of a square.
  const double fc = (o.deep ? 1500.0 : 2300.0) * o.brightness;
  const std::vector<Partial> oscs =
      o.deep ? std::vector<Partial>{{k - 3, 0.45, false}, {k - 2, 0.6, false}, {k - 1, 0.8, false},
                                    {k, 1.0, false}, {k + 1, 0.8, false}, {k + 2, 0.6, false},
                                    {k + 3, 0.45, false}, {k / 2, 0.35, false}}
             : std::vector<Partial>{{k - 2, 0.55, false}, {k - 1, 0.8, false}, {k, 1.0, false},
                                    {k + 1, 0.8, false}, {k + 2, 0.55, false}, {k / 2, 0.6, true}};
  // The loop holds k periods of 128 frames. The cycle counts around k detune against each other
  // and beat within it.
  Voice v = detunedLoop(kPeriod * k, kPeriod, rate, oscs, 9000.0,
                        [&](double f) { return lowpass(f, fc); }, o.seed * 31 + 1);
  tame(v, 2.5);
  normalize(v);
  return v;
}

Voice synthLead(const KitOptions& o) {
  constexpr int kPeriod = 64;  // C-5 at about 33.5 kHz
  const double rate = tuneForPeriod(kPeriod).rateAt(kC4 + 12);
  constexpr int k = 120;
  // The hollow lead: two squares a cycle apart and a quiet saw an octave up.
  const double fc = (o.deep ? 5200.0 : 4200.0) * o.brightness;
  const std::vector<Partial> oscs =
      o.deep ? std::vector<Partial>{{k, 1.0, true}, {k + 1, 0.8, true}, {2 * k - 1, 0.25, false}}
             : std::vector<Partial>{{k, 1.0, false}, {k + 1, 0.75, true}, {k - 1, 0.45, false}};
  Voice v = detunedLoop(kPeriod * k, kPeriod, rate, oscs, 10500.0,
                        [&](double f) { return lowpass(f, fc); }, o.seed * 31 + 2);
  tame(v, 2.5);
  normalize(v);
  return v;
}

Voice synthPluck(const KitOptions& o) {
  constexpr int kPeriod = 64;  // C-5
  const double rate = tuneForPeriod(kPeriod).rateAt(kC4 + 12);
  const double f0 = rate / kPeriod;
  // About 9000/523 ≈ 17 harmonics; additiveTone caps them again at 31.
  const int maxH = static_cast<int>(9000.0 / f0);
  Voice v = additiveTone(kPeriod, rate, 0.30, maxH, [&](int h, double t) {
    // Higher harmonics fade faster. With brightness 1, h = 3 decays at 14.5 per second against 2.5
    // for h = 1.
    const double decay = 2.5 + 6.0 * (h - 1) / o.brightness;
    return (h % 2 ? 1.0 : 0.6) / h * m::exp(-t * decay);
  }, o.seed * 31 + 3);
  normalize(v);
  return v;
}

Voice synthBell(const KitOptions& o) {
  constexpr int kPeriod = 64;  // C-5
  const double rate = tuneForPeriod(kPeriod).rateAt(kC4 + 12);
  struct P {
    int h;
    double a, d;
  };
  // Pairs of harmonic number, level and decay rate per second. Harmonics left out of the table get
  // zero amplitude. The maxHarmonic of 12 covers the highest entry, 10.
  static const P kParts[] = {{1, 1.0, 1.1}, {2, 0.42, 2.4}, {3, 0.22, 4.0}, {4, 0.12, 6.5},
                             {6, 0.06, 9.0}, {7, 0.24, 16.0}, {10, 0.09, 28.0}};
  Voice v = additiveTone(kPeriod, rate, 0.40, 12, [&](int h, double t) {
    for (const P& p : kParts)
      if (p.h == h) return p.a * m::exp(-t * p.d);
    return 0.0;
  }, o.seed * 31 + 4);
  normalize(v);
  return v;
}

Voice synthStab(const KitOptions& o) {
  constexpr int kPeriod = 128;  // C-4
  const double rate = tuneForPeriod(kPeriod).rateAt(kC4);
  constexpr int k = 60;
  const double fc = 3400.0 * o.brightness;
  Voice v = detunedLoop(kPeriod * k, kPeriod, rate,
                        {{k - 1, 0.9, false}, {k, 1.0, false}, {k + 1, 0.9, false},
                         {2 * k, 0.3, true}},
                        11000.0, [&](double f) { return lowpass(f, fc); }, o.seed * 31 + 5);
  tame(v, 2.5);
  normalize(v);
  return v;
}

Voice synthChoir(const KitOptions& o) {
  constexpr int kPeriod = 128;  // C-4
  const double rate = tuneForPeriod(kPeriod).rateAt(kC4);
  const int k = o.padCycles & ~1;
  struct F {
    double f, a, w;
  };
  static const F kFormants[] = {{730, 1.0, 0.22}, {1090, 0.6, 0.18}, {2440, 0.3, 0.12}};
  auto shape = [&](double f) {
    double s = 0.05;
    for (const F& x : kFormants) {
      // Each formant is a Gaussian bump in log-frequency whose width x.w is in octaves. At f = 730
      // Hz, d is 0 and the first formant adds its full 1.0.
      const double d = log2(f / x.f) / x.w;
      s += x.a * m::exp(-d * d);
    }
    // The 0.05 floor keeps harmonics between formants faintly present. The √(f/200) tilt lifts the
    // upper harmonics.
    return s * m::sqrt(f / 200.0);
  };
  Voice v = detunedLoop(kPeriod * k, kPeriod, rate,
                        {{k - 1, 0.8, false}, {k, 1.0, false}, {k + 1, 0.8, false}}, 6000.0,
                        shape, o.seed * 31 + 6);
  tame(v, 2.5);
  normalize(v);
  return v;
}

// ---- XM conversion --------------------------------------------------------------------------

xm::Sample toSample(const Voice& v, const std::string& name, int volume, int panning,
                    uint32_t ditherSeed) {
  xm::Sample s;
  // XM names hold 22 characters, so longer names are cut.
  s.name = name.substr(0, 22);
  if (v.eightBit) {
    m::Rng rng(ditherSeed + 1);
    s.pcm8.resize(v.pcm.size());
    for (size_t i = 0; i < v.pcm.size(); ++i) {
      // The difference of two uniforms gives triangular dither within ±1 step, added before
      // rounding to 8 bits.
      const double d = rng.uniform() - rng.uniform();
      s.pcm8[i] = static_cast<int8_t>(std::clamp(m::floor(v.pcm[i] * 127.0 + d + 0.5), -128.0, 127.0));
    }
  } else {
    s.pcm16.resize(v.pcm.size());
    for (size_t i = 0; i < v.pcm.size(); ++i)
      s.pcm16[i] = static_cast<int16_t>(std::clamp(m::floor(v.pcm[i] * 32767.0 + 0.5), -32768.0, 32767.0));
  }
  // Only voices with a loop get a forward loop; the one-shots are left unlooped.
  if (v.loopLength) {
    s.loop = xm::Loop::Forward;
    s.loopStart = v.loopStart;
    s.loopLength = v.loopLength;
  }
  // Clamped to the XM ranges: volume 0..64 and panning 0..255.
  s.volume = static_cast<uint8_t>(std::clamp(volume, 0, 64));
  s.panning = static_cast<uint8_t>(std::clamp(panning, 0, 255));
  s.relativeNote = static_cast<int8_t>(v.tuning.relativeNote);
  s.finetune = static_cast<int8_t>(v.tuning.finetune);
  return s;
}

xm::Envelope envelope(std::initializer_list<std::pair<int, int>> points, int sustain) {
  xm::Envelope e;
  e.enabled = true;
  for (auto [tick, value] : points)
    e.points.push_back({static_cast<uint16_t>(tick), static_cast<uint16_t>(value)});
  // A negative sustain index means the envelope has no sustain point.
  if (sustain >= 0) {
    e.sustain = true;
    e.sustainPoint = static_cast<uint8_t>(sustain);
  }
  return e;
}

xm::Instrument instrument(const std::string& name, xm::Sample sample, xm::Envelope volume,
                          int fadeout) {
  xm::Instrument in;
  in.name = name.substr(0, 22);
  in.samples.push_back(std::move(sample));
  in.volumeEnvelope = std::move(volume);
  // Clamped to 0..0xFFF before narrowing to 16 bits.
  in.fadeout = static_cast<uint16_t>(std::clamp(fadeout, 0, 0xFFF));
  return in;
}

}  // namespace mkdata::music
