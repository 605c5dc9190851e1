// Instrument synthesis for the music modules: drums from shaped noise and swept sines, tonal
// voices from additive harmonics with integer periods so every loop joins without a click.
//
// All arithmetic goes through mkmath.h so the samples are the same bytes on every machine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/xmwriter/xmwriter.h"

namespace mkdata::music {

// Tuning of a sample: the XM relative note and finetune, and the playback rate they give at a
// note (linear frequency table: C-4 with no tuning plays 8363 Hz).
struct Tuning {
  int relativeNote = 0;
  int finetune = 0;
  double rateAt(int xmNote) const;
};

// A sample whose tone repeats every `period` frames, tuned so that the pattern note plays its
// true pitch (A-4 = 440 Hz).
Tuning tuneForPeriod(double period);
// An untuned sample (drums): `relativeNote` semitones above 8363 Hz at C-4.
Tuning tuneFixed(int relativeNote);

constexpr int kC4 = 49;  // XM note C-4

// One synthesised sample in floating point, before it becomes 8- or 16-bit PCM.
struct Voice {
  std::vector<float> pcm;
  uint32_t loopStart = 0, loopLength = 0;  // loopLength 0: no loop
  Tuning tuning;
  bool eightBit = false;
};

// Scales the voice to a peak of `peak` (of full scale).
void normalize(Voice& v, double peak = 0.95);

// The sound-design knobs of one module's kit. The defaults are the lighter first module.
struct KitOptions {
  int drumRelNote = 24;     // drums play at 8363 * 2^(rel/12) Hz at C-4
  int kickRelNote = 12;
  double crashSeconds = 1.2;
  bool noiseEightBit = true;  // cymbals, open hat and riser as 8-bit
  int padCycles = 150;        // pad loop length in periods of its base note
  double brightness = 1.0;    // scales filter cut-offs of the tonal voices
  // The second module's own sound: a deeper, longer kick with a soft click, a tight snare with
  // a tuned body (its backbeat), brighter and noisier hats, a hollow square lead and a warm
  // string pad of many slowly beating saws.
  bool deep = false;
  uint32_t seed = 1;
};

// Drums and effects.
Voice synthKick(const KitOptions& o);
Voice synthSnare(const KitOptions& o);
Voice synthClap(const KitOptions& o);
Voice synthHat(const KitOptions& o, bool open);
Voice synthCrash(const KitOptions& o);
Voice synthTom(const KitOptions& o);
Voice synthImpact(const KitOptions& o);
Voice synthNoiseLoop(const KitOptions& o);  // the riser: pitched up with portamento in patterns
Voice synthBlip(const KitOptions& o);

// Tonal voices.
Voice synthBass(const KitOptions& o);
Voice synthPad(const KitOptions& o);
Voice synthLead(const KitOptions& o);
Voice synthPluck(const KitOptions& o);
Voice synthBell(const KitOptions& o);
Voice synthStab(const KitOptions& o);
Voice synthChoir(const KitOptions& o);

// Turns a voice into an XM sample (rounding; 8-bit voices get a small triangular dither).
xm::Sample toSample(const Voice& v, const std::string& name, int volume, int panning,
                    uint32_t ditherSeed);

// Volume envelope from (tick, value) pairs; sustain at point `sustain` when >= 0.
xm::Envelope envelope(std::initializer_list<std::pair<int, int>> points, int sustain = -1);

// One instrument around one sample that plays on every note.
xm::Instrument instrument(const std::string& name, xm::Sample sample, xm::Envelope volume = {},
                          int fadeout = 0);

}  // namespace mkdata::music
