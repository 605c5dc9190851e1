// Shared building blocks of the compositions.
#include "tools/mkdata/music/parts.h"

#include <algorithm>

namespace mkdata::music {

// Accents, grooves and gestures that the compositions stamp into a Score, all by writing cells
// through the Score's note, volume and effect setters or by editing cells directly. Most take a
// row span [from, to) and spread a volume across it by linear interpolation over `span`, which is
// at least 1 so that a span of one or two rows never divides by zero. Later calls overwrite
// earlier ones cell by cell, and ramp and groove's pickup look at what is already written, so the
// order of calls matters.
void crashHit(Score& s, int row, int crash, int impact) {
  s.note(row, cCrash, 60, kCrash, crash);
  if (impact > 0) s.note(row, cFx, 60, kImpact, impact);
}

void groove(Score& s, int from, int to, bool open, double gain) {
  drums(s, cKick, kKick, from, to, kFour, 60, gain);
  drums(s, cClap, kClap, from, to, kBack, 60, 0.85 * gain);
  drums(s, cHat, kHat, from, to, kHats, 60, 1.0 * gain);
  if (open) drums(s, cOpen, kOpenHat, from, to, kOpenOff, 60, 0.7 * gain);
  static const int kPickup[][2] = {{-6, 18}, {-4, 28}, {-3, 30}, {-2, 40}, {-1, 46}};
  // Starts at the order that contains `from` and visits each order whose successor starts no later
  // than `to`. Only odd orders get a pickup, placed just before the next order's first row, and
  // only if the last 8 snare rows there are empty, so a fill written earlier wins.
  for (int o = from / kRows; at(o + 1) <= to; ++o) {
    if (o % 2 == 0) continue;
    bool free = true;
    for (int r = at(o + 1) - 8; r < at(o + 1); ++r) free = free && s.free(r, cSnare);
    if (free)
      for (const auto& p : kPickup) s.note(at(o + 1) + p[0], cSnare, 60, kSnare, p[1]);
  }
}

void riser(Score& s, int channel, int from, int to, int semitones, int v0, int v1, int note) {
  s.note(from, channel, note, kRiser, v0);
  const int span = std::max(1, to - from - 1);
  // Linear frequency table: 1xx raises by xx/16 semitone on each of the 5 later ticks of a row.
  const int porta = std::clamp((semitones * 16 + 5 * span / 2) / (5 * span), 1, 255);
  for (int r = from; r < to; ++r) {
    if (r > from) s.volume(r, channel, v0 + (v1 - v0) * (r - from) / span);
    s.effect(r, channel, xm::kPortaUp, porta);
  }
  // This cuts the riser's tail at `to` but leaves any note that starts there alone.
  if (to < s.rows() && s.cell(to, channel).note == 0) s.volume(to, channel, 0);
}

void roll(Score& s, int channel, int instrument, int from, int to, int sixteenths,
          int thirtySeconds, int v0, int v1) {
  const int span = std::max(1, to - from - 1);
  for (int r = from; r < to; ++r) {
    // Before `sixteenths`, only every other row counted from `from` is hit; from `sixteenths` on,
    // every row is hit.
    const bool hit = r >= sixteenths || (r - from) % 2 == 0;
    if (!hit) continue;
    s.note(r, channel, 60, instrument, v0 + (v1 - v0) * (r - from) / span);
    if (r >= thirtySeconds) s.effect(r, channel, xm::kExtended, 0x93);
  }
}

void ramp(Score& s, int channel, int from, int to, int v0, int v1, int step) {
  const int span = std::max(1, to - from - 1);
  // The cell's volume is 0 only when nothing has been written to its volume column, so values
  // already written by notes stay.
  for (int r = from; r < to; r += step)
    if (s.cell(r, channel).volume == 0) s.volume(r, channel, v0 + (v1 - v0) * (r - from) / span);
}

void pump(Score& s, const std::vector<int>& channels, int from, int to, int volume) {
  static const double kShape[4] = {0.55, 0.78, 0.92, 1.0};
  for (int r = from; r < to; ++r)
    for (int ch : channels) {
      xm::Cell& c = s.cell(r, ch);
      if (c.note == xm::kKeyOff) continue;
      // For example, volume 40 gives 22, 31, 37, 40 on rows 0, 1, 2, 3 mod 4. Every cell gets a
      // volume, including empty ones, so a note that is already ringing follows the dip.
      c.volume = xm::volumeColumn(static_cast<int>(volume * kShape[r % 4] + 0.5));
    }
}

void silence(Score& s, int row, const std::vector<int>& channels) {
  for (int ch : channels) {
    xm::Cell& c = s.cell(row, ch);
    c.note = 0;
    c.instrument = 0;
    c.volume = xm::volumeColumn(0);
  }
}

void release(Score& s, int row, const std::vector<int>& channels) {
  for (int ch : channels) s.keyOff(row, ch);
}

void tomFill(Score& s, int channel, int end, int rows, int every, int volume) {
  // The index is capped at 7, so hits past the eighth all repeat the lowest pitch. For example,
  // rows 8 and every 2 hit end-8, end-6, end-4 and end-2 with 67, 65, 62 and 60.
  static const int kPitch[] = {67, 65, 62, 60, 57, 55, 53, 50};
  int i = 0;
  for (int r = end - rows; r < end; r += every, ++i)
    s.note(r, channel, kPitch[std::min(i, 7)], kTom, volume);
}

}  // namespace mkdata::music
