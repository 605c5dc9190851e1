/*
 * Turns a Module into the bytes of an XM file. writeXm clears the output and runs check over every
 * limit that the format's fixed-width fields impose, stopping at the first violation with a
 * message; only then does it append the header, the 256-entry order table, each pattern in packed
 * form and each instrument with its sample headers and delta-coded sample data. All writing goes
 * through Out, which appends little-endian values to the caller's vector. writeXmFile builds the
 * whole buffer in memory before it creates the file, so a module that fails the check leaves no
 * file behind.
 */
#include "tools/xmwriter/xmwriter.h"

#include <cstdio>
#include <cstring>

namespace xm {
namespace {

constexpr size_t kInstrumentHeaderSize = 263;  // what trackers write, reserved bytes included
// Each sample header written below adds up to this: three u32 fields (12), six single bytes (6)
// and a 22-byte name.
constexpr size_t kSampleHeaderSize = 40;

// Out appends to the vector it was given by reference, so that vector must outlive it; every
// integer goes out low byte first.
class Out {
 public:
  explicit Out(std::vector<uint8_t>& bytes) : b_(bytes) {}
  void u8(uint8_t v) { b_.push_back(v); }
  void u16(uint16_t v) {
    b_.push_back(static_cast<uint8_t>(v));
    b_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Fixed-size text field, padded with zeros (names are checked to fit beforehand).
  void text(const std::string& s, size_t size) {
    for (size_t i = 0; i < size; ++i) b_.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
  void zeros(size_t n) { b_.insert(b_.end(), n, 0); }
  size_t size() const { return b_.size(); }
  // Overwrites a value already written, so `at` must be an offset recorded earlier from size(), as
  // writePattern does for its size field.
  void patchU16(size_t at, uint16_t v) {
    b_[at] = static_cast<uint8_t>(v);
    b_[at + 1] = static_cast<uint8_t>(v >> 8);
  }

 private:
  std::vector<uint8_t>& b_;
};

// Formats at most two ints into a 160-byte buffer, which cuts longer text short, and always
// returns false so that callers can write `return fail(...)`; with a null error pointer it only
// returns false.
bool fail(std::string* error, const char* fmt, int a = 0, int b = 0) {
  if (error) {
    char buf[160];
    snprintf(buf, sizeof buf, fmt, a, b);
    *error = buf;
  }
  return false;
}

// The format string is built with %% so that `which` is embedded now and the two %d remain for
// fail. Envelopes may have at most 12 points, values up to 64 and strictly rising ticks, and
// sustain and loop indices must lie inside the point list: with 3 points, loopEnd 3 is refused.
bool checkEnvelope(const Envelope& e, int instrument, const char* which, std::string* error) {
  char fmt[128];
  if (e.points.size() > 12) {
    snprintf(fmt, sizeof fmt, "instrument %%d: %s envelope has %%d points (at most 12)", which);
    return fail(error, fmt, instrument, static_cast<int>(e.points.size()));
  }
  if (e.enabled && e.points.empty()) {
    snprintf(fmt, sizeof fmt, "instrument %%d: %s envelope enabled without points", which);
    return fail(error, fmt, instrument);
  }
  for (size_t i = 0; i < e.points.size(); ++i) {
    if (e.points[i].value > 64 || (i > 0 && e.points[i].tick <= e.points[i - 1].tick)) {
      snprintf(fmt, sizeof fmt,
               "instrument %%d: %s envelope point %%d out of range or not after the previous", which);
      return fail(error, fmt, instrument, static_cast<int>(i));
    }
  }
  const size_t n = e.points.size();
  if ((e.sustain && e.sustainPoint >= n) ||
      (e.loop && (e.loopStart > e.loopEnd || e.loopEnd >= n))) {
    snprintf(fmt, sizeof fmt, "instrument %%d: %s envelope sustain or loop point out of range", which);
    return fail(error, fmt, instrument);
  }
  return true;
}

// Ranges are checked in the order header, order list, patterns, then instruments, and the first
// failure wins.
bool check(const Module& m, std::string* error) {
  if (m.name.size() > 20 || m.tracker.size() > 20)
    return fail(error, "module or tracker name longer than 20 characters");
  if (m.channels < 1 || m.channels > 32) return fail(error, "channel count %d (1..32)", m.channels);
  if (m.speed < 1 || m.speed > 31) return fail(error, "speed %d (1..31)", m.speed);
  if (m.tempo < 32 || m.tempo > 255) return fail(error, "tempo %d (32..255)", m.tempo);
  if (m.orders.empty() || m.orders.size() > 256)
    return fail(error, "order count %d (1..256)", static_cast<int>(m.orders.size()));
  if (m.patterns.empty() || m.patterns.size() > 256)
    return fail(error, "pattern count %d (1..256)", static_cast<int>(m.patterns.size()));
  if (m.restart < 0 || static_cast<size_t>(m.restart) >= m.orders.size())
    return fail(error, "restart position %d past the order list", m.restart);
  for (size_t i = 0; i < m.orders.size(); ++i)
    if (m.orders[i] >= m.patterns.size())
      return fail(error, "order %d names pattern %d, which does not exist", static_cast<int>(i),
                  m.orders[i]);
  if (m.instruments.size() > 128)
    return fail(error, "instrument count %d (at most 128)", static_cast<int>(m.instruments.size()));

  for (size_t p = 0; p < m.patterns.size(); ++p) {
    const Pattern& pat = m.patterns[p];
    const int pi = static_cast<int>(p);
    if (pat.rows < 1 || pat.rows > 256) return fail(error, "pattern %d has %d rows (1..256)", pi, pat.rows);
    // The cell count must be exactly rows times channels, so a pattern 64 rows by 4 channels needs
    // 256 cells.
    if (pat.channels != m.channels ||
        pat.cells.size() != static_cast<size_t>(pat.rows) * static_cast<size_t>(m.channels))
      return fail(error, "pattern %d is not %d channels wide", pi, m.channels);
    for (const Cell& c : pat.cells) {
      if (c.note > kKeyOff) return fail(error, "pattern %d: note %d (0..97)", pi, c.note);
      // A cell's instrument counts from 1, with 0 meaning none, so the value may equal the
      // instrument count.
      if (c.instrument > m.instruments.size())
        return fail(error, "pattern %d: instrument %d does not exist", pi, c.instrument);
      if (c.effect > 35) return fail(error, "pattern %d: effect %d (0..35)", pi, c.effect);
    }
  }

  for (size_t i = 0; i < m.instruments.size(); ++i) {
    const Instrument& ins = m.instruments[i];
    const int ii = static_cast<int>(i) + 1;
    if (ins.name.size() > 22) return fail(error, "instrument %d: name longer than 22 characters", ii);
    if (ins.samples.size() > 16)
      return fail(error, "instrument %d: %d samples (at most 16)", ii, static_cast<int>(ins.samples.size()));
    if (ins.fadeout > 0xFFF) return fail(error, "instrument %d: fade-out %d (0..4095)", ii, ins.fadeout);
    // Keymap entries are only checked when the instrument has samples; with none, any entry
    // passes.
    for (uint8_t k : ins.keymap)
      if (!ins.samples.empty() && k >= ins.samples.size())
        return fail(error, "instrument %d: keymap names sample %d, which does not exist", ii, k);
    if (!checkEnvelope(ins.volumeEnvelope, ii, "volume", error) ||
        !checkEnvelope(ins.panningEnvelope, ii, "panning", error))
      return false;
    for (size_t s = 0; s < ins.samples.size(); ++s) {
      const Sample& smp = ins.samples[s];
      const int si = static_cast<int>(s);
      if (!smp.pcm8.empty() && !smp.pcm16.empty())
        return fail(error, "instrument %d sample %d holds both 8- and 16-bit data", ii, si);
      if (smp.name.size() > 22) return fail(error, "instrument %d sample %d: name longer than 22", ii, si);
      if (smp.volume > 64) return fail(error, "instrument %d sample %d: volume above 64", ii, si);
      const uint64_t frames = smp.frames();
      // The byte length, which is double the frame count for 16-bit data, must fit in 31 bits.
      if (frames * (smp.is16Bit() ? 2 : 1) > 0x7FFFFFFFull)
        return fail(error, "instrument %d sample %d is too long", ii, si);
      // The sum is taken in 64 bits. A loop starting at frame 100 with length 50 on a 120-frame
      // sample ends at 150 and is refused, and so is a zero length.
      if (smp.loop != Loop::None &&
          (smp.loopLength == 0 || uint64_t{smp.loopStart} + smp.loopLength > frames))
        return fail(error, "instrument %d sample %d: loop outside the sample", ii, si);
    }
  }
  return true;
}

// The 9-byte pattern header is u32 length, packing byte, u16 rows and u16 packed size; that size
// is written as 0 and patched once the cells are out.
void writePattern(Out& o, const Pattern& pat) {
  o.u32(9);  // header length
  o.u8(0);   // packing type
  o.u16(static_cast<uint16_t>(pat.rows));
  const size_t sizeAt = o.size();
  o.u16(0);
  const size_t start = o.size();
  for (const Cell& c : pat.cells) {
    // A packed cell is 0x80 plus this mask, followed only by its non-zero fields: a cell holding
    // just note 49 becomes 0x81, 49, two bytes instead of five, and an empty cell becomes the
    // single byte 0x80.
    const uint8_t mask = (c.note ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volume ? 4 : 0) |
                         (c.effect ? 8 : 0) | (c.param ? 16 : 0);
    if (mask == 31) {  // a full cell is shorter unpacked
      o.u8(c.note);
      o.u8(c.instrument);
      o.u8(c.volume);
      o.u8(c.effect);
      o.u8(c.param);
      continue;
    }
    o.u8(0x80 | mask);
    if (c.note) o.u8(c.note);
    if (c.instrument) o.u8(c.instrument);
    if (c.volume) o.u8(c.volume);
    if (c.effect) o.u8(c.effect);
    if (c.param) o.u8(c.param);
  }
  // At most 256 rows x 32 channels x 5 bytes, so the size always fits 16 bits.
  o.patchU16(sizeAt, static_cast<uint16_t>(o.size() - start));
}

// Bit 0 is enabled, bit 1 sustain, bit 2 loop.
uint8_t envelopeFlags(const Envelope& e) {
  return (e.enabled ? 1 : 0) | (e.sustain ? 2 : 0) | (e.loop ? 4 : 0);
}

// Always 12 tick/value pairs, 48 bytes, with the unused slots zero, because the header's layout is
// fixed.
void writeEnvelopePoints(Out& o, const Envelope& e) {
  for (size_t i = 0; i < 12; ++i) {
    o.u16(i < e.points.size() ? e.points[i].tick : 0);
    o.u16(i < e.points.size() ? e.points[i].value : 0);
  }
}

void writeInstrument(Out& o, const Instrument& ins) {
  const size_t start = o.size();
  o.u32(kInstrumentHeaderSize);
  o.text(ins.name, 22);
  o.u8(0);  // type
  o.u16(static_cast<uint16_t>(ins.samples.size()));
  o.u32(kSampleHeaderSize);
  for (uint8_t k : ins.keymap) o.u8(k);
  writeEnvelopePoints(o, ins.volumeEnvelope);
  writeEnvelopePoints(o, ins.panningEnvelope);
  // check has limited each envelope to 12 points, so the counts fit a byte.
  o.u8(static_cast<uint8_t>(ins.volumeEnvelope.points.size()));
  o.u8(static_cast<uint8_t>(ins.panningEnvelope.points.size()));
  o.u8(ins.volumeEnvelope.sustainPoint);
  o.u8(ins.volumeEnvelope.loopStart);
  o.u8(ins.volumeEnvelope.loopEnd);
  o.u8(ins.panningEnvelope.sustainPoint);
  o.u8(ins.panningEnvelope.loopStart);
  o.u8(ins.panningEnvelope.loopEnd);
  o.u8(envelopeFlags(ins.volumeEnvelope));
  o.u8(envelopeFlags(ins.panningEnvelope));
  o.u8(ins.vibratoType);
  o.u8(ins.vibratoSweep);
  o.u8(ins.vibratoDepth);
  o.u8(ins.vibratoRate);
  o.u16(ins.fadeout);
  // Pads the header with zeros up to kInstrumentHeaderSize, counted from its own length field.
  o.zeros(kInstrumentHeaderSize - (o.size() - start));

  for (const Sample& s : ins.samples) {
    const uint32_t unit = s.is16Bit() ? 2 : 1;  // lengths and loops are stored in bytes
    const bool looped = s.loop != Loop::None;
    // check has already kept this byte length within 0x7FFFFFFF.
    o.u32(static_cast<uint32_t>(s.frames()) * unit);
    o.u32(looped ? s.loopStart * unit : 0);
    o.u32(looped ? s.loopLength * unit : 0);
    o.u8(s.volume);
    // Finetune and relative note are signed and are stored as their two's-complement byte.
    o.u8(static_cast<uint8_t>(s.finetune));
    // The type byte holds the loop kind in its low bits, and 0x10 marks 16-bit data.
    o.u8(static_cast<uint8_t>(static_cast<uint8_t>(s.loop) | (s.is16Bit() ? 0x10 : 0)));
    o.u8(s.panning);
    o.u8(static_cast<uint8_t>(s.relativeNote));
    o.u8(0);
    o.text(s.name, 22);
  }
  // Sample data follows all headers, each sample delta coded.
  for (const Sample& s : ins.samples) {
    // Each value is stored as its difference from the one before, wrapping: 8-bit values 10 then 7
    // are written as 10 and 253.
    if (s.is16Bit()) {
      uint16_t prev = 0;
      for (int16_t v : s.pcm16) {
        const uint16_t cur = static_cast<uint16_t>(v);
        o.u16(static_cast<uint16_t>(cur - prev));
        prev = cur;
      }
    } else {
      uint8_t prev = 0;
      for (int8_t v : s.pcm8) {
        const uint8_t cur = static_cast<uint8_t>(v);
        o.u8(static_cast<uint8_t>(cur - prev));
        prev = cur;
      }
    }
  }
}

}  // namespace

// The error text is only filled when error is not null, and out stays empty when the check fails.
bool writeXm(const Module& m, std::vector<uint8_t>& out, std::string* error) {
  out.clear();
  if (!check(m, error)) return false;
  Out o(out);
  // The 17-byte id, a 20-byte name, byte 0x1A, a 20-byte tracker name and version 0x0104 make up
  // the fixed start of the file.
  o.text("Extended Module: ", 17);
  o.text(m.name, 20);
  o.u8(0x1A);
  o.text(m.tracker, 20);
  o.u16(0x0104);
  o.u32(276);  // header size, counted from this field: 20 bytes of fields + 256 orders
  o.u16(static_cast<uint16_t>(m.orders.size()));
  o.u16(static_cast<uint16_t>(m.restart));
  o.u16(static_cast<uint16_t>(m.channels));
  o.u16(static_cast<uint16_t>(m.patterns.size()));
  o.u16(static_cast<uint16_t>(m.instruments.size()));
  o.u16(m.linearFrequencies ? 1 : 0);
  o.u16(static_cast<uint16_t>(m.speed));
  o.u16(static_cast<uint16_t>(m.tempo));
  // The order table is always 256 bytes, with unused entries zero, which matches the 276 written
  // above.
  for (size_t i = 0; i < 256; ++i) o.u8(i < m.orders.size() ? m.orders[i] : 0);
  for (const Pattern& p : m.patterns) writePattern(o, p);
  for (const Instrument& ins : m.instruments) writeInstrument(o, ins);
  return true;
}

// Nothing is created when writeXm fails. A short fwrite or a failing fclose is reported as a write
// error.
bool writeXmFile(const Module& m, const std::string& path, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!writeXm(m, bytes, error)) return false;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot create " + path;
    return false;
  }
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (fclose(f) != 0 || !ok) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace xm
