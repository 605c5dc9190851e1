// The binfile base: the rights-free defaults and everything built on read/write/seek/setSize.
#include "files/binfile.h"

#include <cstddef>

binfile::~binfile() = default;

// Mode 0 means no rights, and a closed file reports position 0 and size 0.
void binfile::close() {
  m_mode = 0;
  m_position = 0;
  m_size = 0;
}

// The base has no rights: reads and writes move nothing, while seek and setSize leave position and
// size as they are.
int32_t binfile::read(void*, int32_t) { return 0; }
int32_t binfile::write(const void*, int32_t) { return 0; }
int32_t binfile::seek(int32_t) { return m_position; }
int32_t binfile::setSize(int32_t) { return m_size; }

bool binfile::readExact(void* buffer, int32_t count) { return read(buffer, count) == count; }

bool binfile::writeExact(const void* buffer, int32_t count) {
  return write(buffer, count) == count;
}

int32_t binfile::skip(int32_t delta) {
  // Saturate instead of wrapping; seek clamps to the file anyway.
  const int64_t target = int64_t(m_position) + delta;
  // Example: at position 10, skip(-20) asks seek for -10. Only overflow of the 32-bit sum is
  // handled here; the range is left to seek.
  return seek(target > INT32_MAX ? INT32_MAX : target < INT32_MIN ? INT32_MIN : int32_t(target));
}

int32_t binfile::seekFromEnd(int32_t delta) {
  // Counted from the current size: seekFromEnd(-4) on a 100-byte file seeks to 96.
  const int64_t target = int64_t(m_size) + delta;
  return seek(target > INT32_MAX ? INT32_MAX : target < INT32_MIN ? INT32_MIN : int32_t(target));
}

namespace {

template <typename T>
T fromLE(const uint8_t* b) {
  T v = 0;
  // Byte i lands at bits 8i and up, so bytes 0x34, 0x12 give 0x1234 whatever the host's byte
  // order.
  for (size_t i = 0; i < sizeof(T); ++i) v |= T(T(b[i]) << (8 * i));
  return v;
}

template <typename T>
void toLE(uint8_t* b, T v) {
  for (size_t i = 0; i < sizeof(T); ++i) b[i] = uint8_t(v >> (8 * i));
}

}  // namespace

// Unread bytes stay 0, so a short read gives the bytes that arrived as the low part.
uint8_t binfile::readU8() {
  bool ok;
  // The plain forms drop ok, so a caller that must tell a real 0 from a failed read needs the
  // checked forms.
  return readU8(ok);
}
uint16_t binfile::readU16() {
  bool ok;
  return readU16(ok);
}
uint32_t binfile::readU32() {
  bool ok;
  return readU32(ok);
}

uint8_t binfile::readU8(bool& ok) {
  uint8_t b[1] = {};
  ok = readExact(b, 1);
  return b[0];
}
uint16_t binfile::readU16(bool& ok) {
  uint8_t b[2] = {};
  ok = readExact(b, 2);
  return fromLE<uint16_t>(b);
}
uint32_t binfile::readU32(bool& ok) {
  uint8_t b[4] = {};
  ok = readExact(b, 4);
  return fromLE<uint32_t>(b);
}

binfile& binfile::writeU8(uint8_t v) {
  bool ok;
  // Failure is dropped so that writes can be chained: writeU16(1).writeU16(2) writes 01 00 02 00.
  writeU8(v, ok);
  return *this;
}
binfile& binfile::writeU16(uint16_t v) {
  bool ok;
  writeU16(v, ok);
  return *this;
}
binfile& binfile::writeU32(uint32_t v) {
  bool ok;
  writeU32(v, ok);
  return *this;
}

bool binfile::writeU8(uint8_t v, bool& ok) { return ok = writeExact(&v, 1); }
bool binfile::writeU16(uint16_t v, bool& ok) {
  uint8_t b[2];
  toLE(b, v);
  return ok = writeExact(b, 2);
}
bool binfile::writeU32(uint32_t v, bool& ok) {
  uint8_t b[4];
  toLE(b, v);
  return ok = writeExact(b, 4);
}
