// The score and its generators.
#include "tools/mkdata/music/score.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "tools/mkdata/mkdata.h"
#include "tools/mkdata/mkmath.h"

namespace mkdata::music {

namespace {

// Parses note names and chord symbols, and builds XM pattern data from them. Harmony gives each
// row a chord. Score is a row-major grid of xm cells, rows by channels, with a gain and panning
// per channel and a gain ride per row. Those gains are applied only when toModule copies cells
// out, so mix and ride may be called at any time before export. The generators (drums, melody,
// pads, bass, arpeggio, echo) write into a Score through its setters; most setters drop rows past
// the end without complaint, while negative rows or bad channels go through cell() and fail.
int pitchClass(char letter) {
  switch (letter) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return -1;
  }
}

// Callers rely on this never returning, so they can go on using the value they have just checked.
[[noreturn]] void bad(const char* what, const std::string& text) {
  fail("", std::string("bad ") + what + " '" + text + "' in a composition");
}

// Any other character, such as '.', gives 0, which drums() treats as no hit.
int volumeOf(char c) {
  switch (c) {
    case 'X': return 64;
    case 'x': return 50;
    case 'o': return 36;
    case ',': return 22;
    default: return 0;
  }
}

// Keeps results in 0..11 for negative input as well; for example, Cb gives -1, which becomes 11.
int mod12(int v) { return ((v % 12) + 12) % 12; }

std::vector<std::string> tokens(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

}  // namespace

// Reads a letter, an optional '#' or 'b', then an octave from 0 to 8 that must make up the rest of
// the string. The result is (octave + 1) * 12 + class, so "A4" gives 69 and "C#3" gives 49.
int pitch(const std::string& name) {
  if (name.size() < 2) bad("pitch", name);
  int pc = pitchClass(name[0]);
  if (pc < 0) bad("pitch", name);
  size_t i = 1;
  if (name[i] == '#') pc += 1, ++i;
  else if (name[i] == 'b') pc -= 1, ++i;
  if (i >= name.size()) bad("pitch", name);
  char* end = nullptr;
  const long octave = std::strtol(name.c_str() + i, &end, 10);
  if (*end || octave < 0 || octave > 8) bad("pitch", name);
  return static_cast<int>((octave + 1) * 12 + pc);
}

// A symbol is a root letter, an optional accidental, a quality from the list below and an optional
// "/bass". Tones keep the interval order, not sorted order, so add9 and m9 put the ninth last. For
// example, "Am7/G" gives root 9, tones {9, 0, 4, 7} and bass 7.
Chord chord(const std::string& symbol) {
  std::string s = symbol, bassPart;
  if (auto slash = s.find('/'); slash != std::string::npos) {
    bassPart = s.substr(slash + 1);
    s.resize(slash);
  }
  if (s.empty() || pitchClass(s[0]) < 0) bad("chord", symbol);
  int root = pitchClass(s[0]);
  size_t i = 1;
  if (i < s.size() && s[i] == '#') root += 1, ++i;
  else if (i < s.size() && s[i] == 'b') root -= 1, ++i;
  const std::string q = s.substr(i);
  std::vector<int> iv;
  if (q.empty()) iv = {0, 4, 7};
  else if (q == "m") iv = {0, 3, 7};
  else if (q == "7") iv = {0, 4, 7, 10};
  else if (q == "m7") iv = {0, 3, 7, 10};
  else if (q == "maj7") iv = {0, 4, 7, 11};
  else if (q == "sus2") iv = {0, 2, 7};
  else if (q == "sus4") iv = {0, 5, 7};
  else if (q == "7sus4") iv = {0, 5, 7, 10};
  else if (q == "dim") iv = {0, 3, 6};
  else if (q == "add9") iv = {0, 4, 7, 2};
  else if (q == "madd9") iv = {0, 3, 7, 2};
  else if (q == "m9") iv = {0, 3, 7, 10, 2};
  else if (q == "6") iv = {0, 4, 7, 9};
  else if (q == "m6") iv = {0, 3, 7, 9};
  else bad("chord", symbol);
  Chord c;
  c.root = mod12(root);
  for (int v : iv) c.tones.push_back(mod12(root + v));
  c.bass = c.root;
  // Only the bass part's letter and accidental are read; any later characters are ignored.
  if (!bassPart.empty()) {
    int b = pitchClass(bassPart[0]);
    if (b < 0) bad("chord", symbol);
    if (bassPart.size() > 1 && bassPart[1] == '#') ++b;
    if (bassPart.size() > 1 && bassPart[1] == 'b') --b;
    c.bass = mod12(b);
  }
  return c;
}

// Each symbol lasts `length` rows, and the list repeats. For example, from 0 with length 16 and
// two symbols gives rows 0-15 the first chord, 16-31 the second and 32 the first again. Rows
// beyond the harmony's size are skipped.
void Harmony::progression(int from, int to, const std::vector<std::string>& symbols, int length) {
  std::vector<Chord> chords;
  for (const auto& sym : symbols) chords.push_back(chord(sym));
  for (int r = from; r < to && r < static_cast<int>(m_chords.size()); ++r) {
    m_chords[static_cast<size_t>(r)] = chords[static_cast<size_t>((r - from) / length) % chords.size()];
    m_set[static_cast<size_t>(r)] = true;
  }
}

// A chord repeated on the next row does not count as a change, so pads() does not strike it again.
// Tones are compared in their stored order.
bool Harmony::changesAt(int row) const {
  if (!has(row)) return false;
  if (row == 0 || !has(row - 1)) return true;
  const Chord& a = at(row - 1);
  const Chord& b = at(row);
  return a.tones != b.tones || a.bass != b.bass;
}

// Pan -1 means the channel's panning is left alone; gains and rides start at unity.
Score::Score(int channels, int orders)
    : m_channels(channels), m_cells(static_cast<size_t>(channels) * at(orders)),
      m_gain(static_cast<size_t>(channels), 1.0), m_panning(static_cast<size_t>(channels), -1),
      m_ride(static_cast<size_t>(at(orders)), 1.0) {}

// Rides multiply, so overlapping rides add up in dB; for example, -6 dB scales by about 0.5. The
// range is clipped to the score.
void Score::ride(int from, int to, double db) {
  const double g = m::pow(10.0, db / 20.0);
  for (int r = std::max(0, from); r < std::min(to, rows()); ++r) m_ride[static_cast<size_t>(r)] *= g;
}

// Unlike ride, this replaces the channel's gain rather than stacking it.
void Score::mix(int channel, double db, int panning) {
  if (channel < 0 || channel >= m_channels) bad("channel", std::to_string(channel));
  m_gain[static_cast<size_t>(channel)] = m::pow(10.0, db / 20.0);
  m_panning[static_cast<size_t>(channel)] = panning < 0 ? -1 : std::min(panning, 255);
}

// Volume column values 0x10..0x50 carry volumes 0..64; with g = 0.5, 0x50 becomes volume 32. A
// struck note with no volume column takes its first sample's default volume, so the gain still
// applies to it. Panning is written only where the effect slot is empty, so effects already
// written take priority.
xm::Cell Score::mixed(const xm::Cell& in, int row, int channel, const xm::Module& module) const {
  xm::Cell c = in;
  const double g = m_gain[static_cast<size_t>(channel)] * m_ride[static_cast<size_t>(row)];
  const bool struck = c.note >= 1 && c.note <= 96 && c.instrument >= 1 &&
                      c.instrument <= static_cast<int>(module.instruments.size());
  auto scaled = [&](int v) { return std::clamp(static_cast<int>(m::floor(v * g + 0.5)), 0, 64); };
  if (g != 1.0) {
    if (c.volume >= 0x10 && c.volume <= 0x50) {
      c.volume = xm::volumeColumn(scaled(c.volume - 0x10));
    } else if (struck && c.volume == 0) {
      const auto& samples = module.instruments[static_cast<size_t>(c.instrument - 1)].samples;
      if (!samples.empty()) c.volume = xm::volumeColumn(scaled(samples[0].volume));
    }
    if (c.effect == xm::kSetVolume) c.param = static_cast<uint8_t>(scaled(c.param));
  }
  const int pan = m_panning[static_cast<size_t>(channel)];
  if (pan >= 0 && struck && c.effect == 0 && c.param == 0) {
    c.effect = xm::kSetPanning;
    c.param = static_cast<uint8_t>(pan);
  }
  return c;
}

xm::Cell& Score::cell(int row, int channel) {
  if (row < 0 || row >= rows() || channel < 0 || channel >= m_channels) bad("cell", std::to_string(row));
  // Row-major: row r starts at r * channels.
  return m_cells[static_cast<size_t>(row) * m_channels + channel];
}
const xm::Cell& Score::cell(int row, int channel) const {
  if (row < 0 || row >= rows() || channel < 0 || channel >= m_channels) bad("cell", std::to_string(row));
  return m_cells[static_cast<size_t>(row) * m_channels + channel];
}

// Rows past the end are dropped, but a negative row fails in cell(). A negative `vol` leaves the
// volume column as it is, and the cell's effect is never touched here.
void Score::note(int row, int channel, int p, int instrument, int vol) {
  if (row >= rows()) return;
  xm::Cell& c = cell(row, channel);
  const int n = xmNote(p);
  if (n < 1 || n > 96) bad("note", std::to_string(p));
  c.note = static_cast<uint8_t>(n);
  c.instrument = static_cast<uint8_t>(instrument);
  if (vol >= 0) c.volume = xm::volumeColumn(std::clamp(vol, 0, 64));
}

void Score::keyOff(int row, int channel) {
  if (row >= rows()) return;
  xm::Cell& c = cell(row, channel);
  // Only note and instrument change, so a volume or effect in the cell stays.
  c.note = xm::kKeyOff;
  c.instrument = 0;
}

void Score::volume(int row, int channel, int vol) {
  if (row >= rows()) return;
  cell(row, channel).volume = xm::volumeColumn(std::clamp(vol, 0, 64));
}

void Score::effect(int row, int channel, int fx, int param) {
  if (row >= rows()) return;
  xm::Cell& c = cell(row, channel);
  c.effect = static_cast<uint8_t>(fx);
  c.param = static_cast<uint8_t>(param);
}

// Rows past the end count as not free, so echo() and groove() write nothing there.
bool Score::free(int row, int channel) const { return row < rows() && cell(row, channel).empty(); }

// Makes one order per kRows rows. An order whose mixed cells equal an earlier pattern reuses that
// pattern's index, so repeated sections cost one pattern. module.instruments must already be
// filled, because mixed() reads sample volumes from it.
void Score::toModule(xm::Module& module) const {
  module.channels = m_channels;
  module.patterns.clear();
  module.orders.clear();
  const int orders = rows() / kRows;
  for (int o = 0; o < orders; ++o) {
    xm::Pattern p(kRows, m_channels);
    for (int r = 0; r < kRows; ++r)
      for (int ch = 0; ch < m_channels; ++ch) p.at(r, ch) = mixed(cell(at(o, r), ch), at(o, r), ch, module);
    int found = -1;
    for (size_t i = 0; i < module.patterns.size() && found < 0; ++i) {
      const auto& q = module.patterns[i].cells;
      bool same = true;
      // All patterns are kRows by m_channels, so their cell vectors line up index for index.
      for (size_t k = 0; k < q.size() && same; ++k) {
        const xm::Cell &a = q[k], &b = p.cells[k];
        same = a.note == b.note && a.instrument == b.instrument && a.volume == b.volume &&
               a.effect == b.effect && a.param == b.param;
      }
      if (same) found = static_cast<int>(i);
    }
    if (found < 0) {
      module.patterns.push_back(std::move(p));
      found = static_cast<int>(module.patterns.size()) - 1;
    }
    module.orders.push_back(static_cast<uint8_t>(found));
  }
}

void drums(Score& s, int channel, int instrument, int from, int to, const std::string& steps,
           int note, double gain) {
  if (steps.empty()) return;
  for (int r = from; r < to; ++r) {
    // The steps wrap and are counted from `from`. For example, kFour hits rows 0, 4, 8 and 12 of
    // each 16; 'X' at gain 0.85 gives 64 * 0.85 + 0.5 = 54.9, which is truncated to 54.
    const int v = volumeOf(steps[static_cast<size_t>(r - from) % steps.size()]);
    if (v) s.note(r, channel, note, instrument, static_cast<int>(v * gain + 0.5));
  }
}

// One whitespace-separated token per row: "." holds, "-" keys off, "^" adds a set-volume 0 effect,
// and "C4:40" plays a note at volume 40. Returns the row after the last token, so calls can be
// chained.
int melody(Score& s, int channel, int instrument, int from, const std::string& text, int vol,
           int transpose) {
  int r = from;
  for (const std::string& t : tokens(text)) {
    if (t == ".") {
    } else if (t == "-") {
      s.keyOff(r, channel);
    } else if (t == "^") {
      s.effect(r, channel, xm::kSetVolume, 0);
    } else {
      std::string name = t;
      int v = vol;
      if (auto colon = t.find(':'); colon != std::string::npos) {
        name = t.substr(0, colon);
        v = std::atoi(t.c_str() + colon + 1);
      }
      s.note(r, channel, pitch(name) + transpose, instrument, v);
    }
    ++r;
  }
  return r;
}

namespace {

// The chord tones a voicing of `voices` notes keeps: fifths go first, then the root.
std::vector<int> keptTones(const Chord& c, size_t voices) {
  // For example, Cm9 (0, 3, 7, 10, 2) with 3 voices drops 7 and then 0, which leaves 3, 10, 2;
  // with 2 voices the last is also popped, which leaves 3, 10.
  std::vector<int> t = c.tones;
  auto drop = [&](int interval) {
    if (t.size() <= voices) return;
    const int pc = mod12(c.root + interval);
    auto it = std::find(t.begin(), t.end(), pc);
    if (it != t.end()) t.erase(it);
  };
  drop(7);
  drop(0);
  while (t.size() > voices) t.pop_back();
  return t;
}

// The voicing nearest to `prev` (sum of moves) with one voice per kept tone (doubling the
// first when there are more voices than tones), ascending, within [low, high].
std::vector<int> voiceLead(const Chord& c, const std::vector<int>& prev, int low, int high) {
  const size_t n = prev.size();
  std::vector<int> want = keptTones(c, n);
  while (want.size() < n) want.push_back(want[want.size() % std::max<size_t>(1, want.size())]);
  std::vector<int> cand;
  for (int p = low; p <= high; ++p)
    if (std::find(want.begin(), want.end(), mod12(p)) != want.end()) cand.push_back(p);
  std::vector<int> best, cur;
  long bestCost = -1;
  // Depth-first over ascending choices that use each wanted tone the right number of times.
  std::vector<int> need(12, 0);
  for (int pc : want) ++need[static_cast<size_t>(pc)];
  // Candidates are tried in ascending order from `start`, so each voicing is built low to high,
  // and `need` limits how often each pitch class is used. The search is exhaustive, so its cost
  // grows quickly with the width of [low, high].
  std::function<void(size_t)> rec = [&](size_t start) {
    if (cur.size() == n) {
      long cost = 0;
      for (size_t i = 0; i < n; ++i) cost += std::labs(cur[i] - prev[i]);
      // Keep voices apart: a second between neighbours muddies a pad.
      for (size_t i = 1; i < n; ++i)
        if (cur[i] - cur[i - 1] < 3) cost += 6;
      // The comparison is strict, so among equal costs the first voicing found in search order is
      // kept.
      if (bestCost < 0 || cost < bestCost) bestCost = cost, best = cur;
      return;
    }
    for (size_t i = start; i < cand.size(); ++i) {
      int& k = need[static_cast<size_t>(mod12(cand[i]))];
      if (!k) continue;
      --k;
      cur.push_back(cand[i]);
      rec(i + 1);
      cur.pop_back();
      ++k;
    }
  };
  rec(0);
  // This happens when [low, high] holds too few pitches of the wanted classes.
  if (best.empty()) bad("voicing for chord root", std::to_string(c.root));
  return best;
}

}  // namespace

void pads(Score& s, const Harmony& h, const std::vector<int>& channels, int instrument, int from,
          int to, int vol, int low, int high, bool restrike, const std::vector<int>& pans) {
  const size_t n = channels.size();
  std::vector<int> cur(n);
  // Spreads the starting voices evenly inside the range; for example, 48..72 with three channels
  // gives 54, 60 and 66.
  for (size_t i = 0; i < n; ++i) cur[i] = low + static_cast<int>((high - low) * (i + 1) / (n + 1));
  bool first = true;
  for (int r = from; r < to; ++r) {
    // Voicing changes only on the first harmonised row and where the chord changes.
    if (!h.has(r) || !(first || h.changesAt(r))) continue;
    std::vector<int> next = voiceLead(h.at(r), cur, low, high);
    for (size_t i = 0; i < n; ++i)
      if (first || restrike || next[i] != cur[i]) {
        s.note(r, channels[i], next[i], instrument, vol);
        if (i < pans.size()) s.effect(r, channels[i], xm::kSetPanning, pans[i]);
      }
    cur = next;
    first = false;
  }
}

void bassLine(Score& s, const Harmony& h, int channel, int instrument, int from, int to,
              const std::string& steps, int octave, int vol) {
  for (int r = from; r < to; ++r) {
    if (!h.has(r)) continue;
    const char c = steps[static_cast<size_t>(r - from) % steps.size()];
    const Chord& ch = h.at(r);
    // For example, octave 2 with root C gives 36. For 'b', a slash bass more than six semitones
    // above the root drops an octave, so C/B gives 35 rather than 47.
    const int root = (octave + 1) * 12 + ch.root;
    switch (c) {
      case 'R': s.note(r, channel, root, instrument, vol); break;
      case 'r': s.note(r, channel, root, instrument, vol * 3 / 4); break;
      case 'O': s.note(r, channel, root + 12, instrument, vol); break;
      case 'o': s.note(r, channel, root + 12, instrument, vol * 3 / 4); break;
      case '5': s.note(r, channel, root + 7, instrument, vol * 7 / 8); break;
      case 'b': {
        int b = (octave + 1) * 12 + ch.bass;
        if (b > root + 6) b -= 12;
        s.note(r, channel, b, instrument, vol);
        break;
      }
      case '-': s.keyOff(r, channel); break;
      default: break;
    }
  }
}

void arpeggio(Score& s, const Harmony& h, int channel, int instrument, int from, int to,
              const std::string& steps, int low, int vol, int accentEvery) {
  for (int r = from; r < to; ++r) {
    if (!h.has(r)) continue;
    const char c = steps[static_cast<size_t>(r - from) % steps.size()];
    if (c < '0' || c > '9') continue;
    std::vector<int> notes;
    // Collects the first ten chord pitches at or above `low`, and the digit picks one; for
    // example, C major from 48 gives 48, 52, 55, 60, ..., so '3' plays 60.
    for (int p = low; notes.size() < 10; ++p)
      if (std::find(h.at(r).tones.begin(), h.at(r).tones.end(), mod12(p)) != h.at(r).tones.end())
        notes.push_back(p);
    int v = vol;
    // The accent adds 10 to the volume, capped at 64.
    if (accentEvery > 0 && (r - from) % accentEvery == 0) v = std::min(64, vol + 10);
    s.note(r, channel, notes[static_cast<size_t>(c - '0')], instrument, v);
  }
}

void echo(Score& s, int src, int dst, int from, int to, int delay, double gain, int panning) {
  for (int r = from; r < to; ++r) {
    // Copied by value, because cell(d, dst) below may return a reference into the same storage.
    const xm::Cell c = s.cell(r, src);
    const int d = r + delay;
    // Rows that already hold something on `dst` keep it, so written parts take priority over
    // echoes.
    if (d >= s.rows() || !s.free(d, dst)) continue;
    if (c.note == xm::kKeyOff) {
      s.keyOff(d, dst);
    } else if (c.note) {
      xm::Cell& e = s.cell(d, dst);
      e.note = c.note;
      e.instrument = c.instrument;
      // A source note without a volume column echoes from 48; for example, volume 40 with gain 0.5
      // gives 20.
      const int v = c.volume >= 0x10 && c.volume <= 0x50 ? c.volume - 0x10 : 48;
      e.volume = xm::volumeColumn(static_cast<int>(v * gain + 0.5));
      if (panning >= 0) {
        e.effect = xm::kSetPanning;
        e.param = static_cast<uint8_t>(panning);
      }
    }
  }
}

}  // namespace mkdata::music
