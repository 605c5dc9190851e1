// Writer of extended modules (XM, format version 0x0104).
//
// A Module is plain data: fill in the song, its patterns and its instruments, then call
// writeXm. The writer checks every limit of the format first and writes nothing but an error
// text when something is out of range, so a generator that builds music from code finds its
// mistakes at once instead of in a tracker.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace xm {

// Notes: 1 = C-0 ... 96 = B-7 (49 = C-4), 0 = nothing, 97 = key off.
constexpr uint8_t kNoNote = 0;
constexpr uint8_t kKeyOff = 97;
constexpr uint8_t note(int octave, int semitone) {
  return static_cast<uint8_t>(1 + octave * 12 + semitone);
}

// Effects as the format numbers them: 0x0-0xF as in the tracker's letters 0-F, then
// G = 16 (global volume), H = 17, K = 20, L = 21, P = 25, R = 27, T = 29, X = 33.
enum Effect : uint8_t {
  kArpeggio = 0x0, kPortaUp = 0x1, kPortaDown = 0x2, kTonePorta = 0x3, kVibrato = 0x4,
  kTonePortaVolSlide = 0x5, kVibratoVolSlide = 0x6, kTremolo = 0x7, kSetPanning = 0x8,
  kSampleOffset = 0x9, kVolumeSlide = 0xA, kPositionJump = 0xB, kSetVolume = 0xC,
  kPatternBreak = 0xD, kExtended = 0xE, kSetSpeedTempo = 0xF, kSetGlobalVolume = 16,
  kGlobalVolumeSlide = 17, kKeyOffEffect = 20, kSetEnvelopePos = 21, kPanningSlide = 25,
  kRetrigger = 27, kTremor = 29, kExtraFinePorta = 33,
};

// Volume column: 0 = nothing, 0x10 + v (v 0..64) sets the volume; the other ranges
// (0x60.. slides, 0xC0 panning, ...) are written as given.
constexpr uint8_t volumeColumn(int v) { return static_cast<uint8_t>(0x10 + v); }

struct Cell {
  uint8_t note = kNoNote;
  uint8_t instrument = 0;  // 1-based; 0 = none
  uint8_t volume = 0;      // volume column byte
  uint8_t effect = 0;
  uint8_t param = 0;
  bool empty() const { return !note && !instrument && !volume && !effect && !param; }
};

struct Pattern {
  int rows = 0;      // 1..256
  int channels = 0;  // must equal the module's channel count
  std::vector<Cell> cells;  // rows x channels, row-major

  Pattern() = default;
  Pattern(int rowCount, int channelCount)
      : rows(rowCount), channels(channelCount),
        cells(static_cast<size_t>(rowCount > 0 ? rowCount : 0) *
              static_cast<size_t>(channelCount > 0 ? channelCount : 0)) {}
  // Unchecked, for composing; writeXm checks the sizes.
  Cell& at(int row, int channel) {
    return cells[static_cast<size_t>(row) * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
  }
  const Cell& at(int row, int channel) const {
    return cells[static_cast<size_t>(row) * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
  }
};

struct EnvelopePoint {
  uint16_t tick = 0;   // ticks from note start, increasing
  uint16_t value = 0;  // 0..64 (volume; panning 32 = centre)
};

struct Envelope {
  bool enabled = false;
  std::vector<EnvelopePoint> points;  // up to 12 (at least 1 when enabled)
  bool sustain = false;
  uint8_t sustainPoint = 0;
  bool loop = false;
  uint8_t loopStart = 0, loopEnd = 0;
};

enum class Loop : uint8_t { None = 0, Forward = 1, PingPong = 2 };

struct Sample {
  std::string name;
  // Exactly one of the two holds the PCM (mono, signed); the other stays empty.
  std::vector<int8_t> pcm8;
  std::vector<int16_t> pcm16;
  Loop loop = Loop::None;
  uint32_t loopStart = 0;   // in sample frames
  uint32_t loopLength = 0;  // in sample frames; > 0 when looping
  uint8_t volume = 64;      // 0..64
  int8_t finetune = 0;      // -128..127 (1/128 semitone)
  uint8_t panning = 128;    // 0..255
  int8_t relativeNote = 0;  // semitones; 0 plays C-4 at 8363 Hz

  bool is16Bit() const { return !pcm16.empty(); }
  size_t frames() const { return is16Bit() ? pcm16.size() : pcm8.size(); }
};

struct Instrument {
  std::string name;
  std::vector<Sample> samples;      // 0..16
  std::array<uint8_t, 96> keymap{}; // sample index (0-based) for each note 1..96
  Envelope volumeEnvelope, panningEnvelope;
  uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
  uint16_t fadeout = 0;  // volume fade-out per tick after key off (0..0xFFF)
};

struct Module {
  std::string name;                         // up to 20 characters
  std::string tracker = "xmwriter";         // up to 20 characters
  int channels = 8;                         // 1..32
  int speed = 6;                            // ticks per row, 1..31
  int tempo = 125;                          // BPM, 32..255
  int restart = 0;                          // order the song loops back to
  bool linearFrequencies = true;
  std::vector<uint8_t> orders;              // 1..256 pattern numbers
  std::vector<Pattern> patterns;            // 1..256
  std::vector<Instrument> instruments;      // 0..128

  // Appends an empty pattern of this module's width and returns its number.
  int addPattern(int rows) {
    patterns.emplace_back(rows, channels);
    return static_cast<int>(patterns.size()) - 1;
  }
};

// Serialises the module. Returns false (and a reason in *error when given) if any field is
// out of the format's range; `out` is then left empty.
bool writeXm(const Module& module, std::vector<uint8_t>& out, std::string* error = nullptr);

// writeXm into a file.
bool writeXmFile(const Module& module, const std::string& path, std::string* error = nullptr);

}  // namespace xm
