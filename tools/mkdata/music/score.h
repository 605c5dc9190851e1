// Writing music as code: a score that spans the whole song (rows counted from the start, 64 to an
// order), chords, and the generators that turn chords and short text lines into pattern cells.
#pragma once

#include <string>
#include <vector>

#include "files/syncs.h"
#include "tools/xmwriter/xmwriter.h"

namespace mkdata::music {

constexpr int kRows = 64;  // rows per pattern; one order = one pattern of 64 rows
constexpr int kBar = 16;   // rows per bar (sixteenth notes)

// Absolute row of (order, row).
constexpr int at(int order, int row = 0) { return order * kRows + row; }
// Absolute row of a sync point of the show (the compositions place their accents there).
constexpr int at(const syncs::Point& point) { return at(point.order, point.row); }

// Pitches are MIDI numbers (C4 = 60, A4 = 440 Hz); the XM note is 11 lower (C-4 = 49).
int pitch(const std::string& name);  // "C4", "Bb3", "F#5"
constexpr int xmNote(int pitch) { return pitch - 11; }

struct Chord {
  int root = 0;            // pitch class 0..11 (C = 0)
  std::vector<int> tones;  // pitch classes of the chord, root first
  int bass = 0;            // pitch class of the bass note (root unless a slash chord)
};
// "Dm", "Bb", "F#m7", "Cmaj7", "Asus4", "Gsus2", "E7", "Dm9", "C/E", "Bdim", "Fadd9".
Chord chord(const std::string& symbol);

// The chord in force at every row.
class Harmony {
 public:
  explicit Harmony(int rows) : m_chords(static_cast<size_t>(rows)), m_set(static_cast<size_t>(rows)) {}
  // Chords one after another from `from`, each `length` rows, repeated until `to`.
  void progression(int from, int to, const std::vector<std::string>& symbols, int length = kBar);
  const Chord& at(int row) const { return m_chords[static_cast<size_t>(row)]; }
  bool changesAt(int row) const;
  bool has(int row) const { return m_set[static_cast<size_t>(row)]; }

 private:
  std::vector<Chord> m_chords;
  std::vector<bool> m_set;
};

class Score {
 public:
  Score(int channels, int orders);

  int channels() const { return m_channels; }
  int rows() const { return static_cast<int>(m_cells.size()) / m_channels; }
  xm::Cell& cell(int row, int channel);
  const xm::Cell& cell(int row, int channel) const;

  // A note (pitch as MIDI number) with instrument and volume (0..64; < 0 leaves the column).
  void note(int row, int channel, int pitch, int instrument, int volume = -1);
  void keyOff(int row, int channel);
  void volume(int row, int channel, int volume);
  void effect(int row, int channel, int effect, int param);
  bool free(int row, int channel) const;

  // The mixing desk: a level in dB for every volume the channel's cells set (the volume
  // column, or the sample's own volume where a note has none; clamped at 64) and a panning
  // (0..255) for every note that carries no effect of its own. Applied when the song is cut
  // into patterns, so a composition writes its parts at their written levels and is mixed once.
  void mix(int channel, double db, int panning = -1);
  // The master fader: `db` more for every volume set in rows [from, to), on top of the desk.
  void ride(int from, int to, double db);

  // Cuts the song into 64-row patterns, sharing identical ones; `module`'s instruments give
  // the samples' own volumes for the desk.
  void toModule(xm::Module& module) const;

 private:
  int m_channels;
  std::vector<xm::Cell> m_cells;
  std::vector<double> m_gain;    // per channel, linear
  std::vector<int> m_panning;    // per channel, -1: none
  std::vector<double> m_ride;    // per row, linear
  xm::Cell mixed(const xm::Cell& c, int row, int channel, const xm::Module& module) const;
};

// Drum line: `steps` is one character per row, repeated from `from` to `to`:
// 'X' 64, 'x' 50, 'o' 36, ',' 22 (volume), '.' nothing. `note` is the pitch to play.
void drums(Score& s, int channel, int instrument, int from, int to, const std::string& steps,
           int note = 60, double gain = 1.0);

// A line of text, one token per row from `from`: a pitch ("A4", "Bb5"), "." (nothing),
// "-" (key off), "^" (note cut). A pitch may carry a volume: "A4:40".
// Returns the row after the line. `transpose` shifts every pitch by semitones.
int melody(Score& s, int channel, int instrument, int from, const std::string& text, int volume,
           int transpose = 0);

// Sustained chords in voices `channels` (one note each), voice-led within [low, high]; a voice
// is struck again only when its pitch changes (or on every chord when `restrike`).
// `pans` (optional) gives each voice a panning (0..255) set with every note it strikes.
void pads(Score& s, const Harmony& h, const std::vector<int>& channels, int instrument, int from,
          int to, int volume, int low = 57, int high = 76, bool restrike = false,
          const std::vector<int>& pans = {});

// Bass line over the harmony: one character per row, repeated: 'R' root, 'r' root softer,
// 'O' octave up, 'o' octave up softer, '5' fifth, 'b' the chord's bass note, '-' key off,
// '.' nothing. `octave` is the MIDI octave of the root (2 = C2..B2).
void bassLine(Score& s, const Harmony& h, int channel, int instrument, int from, int to,
              const std::string& steps, int octave, int volume);

// Arpeggio over the chord tones: `steps` holds one index per row (0-9: the n-th chord tone
// upwards from the chord's lowest tone at or above `low`, '.' nothing).
void arpeggio(Score& s, const Harmony& h, int channel, int instrument, int from, int to,
              const std::string& steps, int low, int volume, int accentEvery = 0);

// Copies the notes of `src` in [from, to) to `dst`, `delay` rows later, at `gain` of their
// volume: an echo, as trackers do it.
void echo(Score& s, int src, int dst, int from, int to, int delay, double gain, int panning = -1);

}  // namespace mkdata::music
