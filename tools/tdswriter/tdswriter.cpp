// 3D Studio chunk writer: nested chunks with patched lengths, little-endian values.
#include "tools/tdswriter/tdswriter.h"

#include <cstring>

namespace tds {

// Records the header's offset and writes the id with a zero length; a chunk begun at offset 0 has
// its length field at bytes 2 to 5.
Writer& Writer::begin(uint16_t id) {
  m_open.push_back(m_data.size());
  u16(id);
  u32(0);
  return *this;
}

// With no chunk open, it only clears m_ok and leaves the data untouched.
Writer& Writer::end() {
  if (m_open.empty()) {
    m_ok = false;
    return *this;
  }
  const size_t start = m_open.back();
  m_open.pop_back();
  // The length runs from the header's start to the current end: a chunk holding one u32 gets 6 + 4
  // = 10.
  patchU32(start + 2, uint32_t(m_data.size() - start));
  return *this;
}

Writer& Writer::u8(uint8_t v) {
  m_data.push_back(v);
  return *this;
}

Writer& Writer::u16(uint16_t v) {
  m_data.push_back(uint8_t(v));
  m_data.push_back(uint8_t(v >> 8));
  return *this;
}

Writer& Writer::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) m_data.push_back(uint8_t(v >> (8 * i)));
  return *this;
}

// The float's bit pattern is copied and written through u32, so it goes out little-endian like the
// integers.
Writer& Writer::f32(float v) {
  uint32_t bits;
  memcpy(&bits, &v, 4);
  return u32(bits);
}

Writer& Writer::str(const std::string& s) {
  m_data.insert(m_data.end(), s.begin(), s.end());
  m_data.push_back(0);
  return *this;
}

Writer& Writer::bytes(const void* data, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  m_data.insert(m_data.end(), p, p + count);
  return *this;
}

// An offset whose four bytes would pass the end clears m_ok and writes nothing.
void Writer::patchU32(size_t offset, uint32_t v) {
  if (offset + 4 > m_data.size()) {
    m_ok = false;
    return;
  }
  for (int i = 0; i < 4; ++i) m_data[offset + size_t(i)] = uint8_t(v >> (8 * i));
}

void Writer::patchU16(size_t offset, uint16_t v) {
  if (offset + 2 > m_data.size()) {
    m_ok = false;
    return;
  }
  m_data[offset] = uint8_t(v);
  m_data[offset + 1] = uint8_t(v >> 8);
}

Writer& Writer::beginFile(uint32_t fileVersion, uint32_t meshVersion) {
  // 0x4d4d header (0..5), version chunk (6..15), 0x3d3d header (16..21), mesh version chunk
  // header (22..27): the mesh version's low byte is byte 28.
  begin(kMain);
  begin(kVersion).u32(fileVersion).end();
  begin(kEditor);
  begin(kMeshVersion).u32(meshVersion).end();
  return *this;
}

Writer& Writer::trackHeader(uint16_t flags, uint16_t keyCount) {
  u16(flags);
  for (int i = 0; i < 8; ++i) u8(0);
  u16(keyCount);
  return u16(0);
}

// With derived flags, tension 0.5 and bias 0.2 set bits 0 and 2, giving flags 5, and two floats
// follow. With explicit flags, each set bit writes one float: bits 0 to 4 take the parameters and
// higher bits take 0.0.
Writer& Writer::keyHeader(uint32_t frame, const Spline& spline) {
  u32(frame);
  const float params[5] = {spline.tension, spline.continuity, spline.bias, spline.easeTo,
                           spline.easeFrom};
  uint16_t flags = 0;
  // An explicit value is cut to its low 16 bits.
  if (spline.flags >= 0) {
    flags = uint16_t(spline.flags);
  } else {
    for (int i = 0; i < 5; ++i)
      if (params[i] != 0.0f) flags = uint16_t(flags | (1u << i));
  }
  u16(flags);
  for (int bit = 0; bit < 16; ++bit) {
    if (!(flags & (1u << bit))) continue;
    f32(bit < 5 ? params[bit] : 0.0f);
  }
  return *this;
}

Writer& Writer::nodeHeader(const std::string& name, uint16_t flags, uint16_t parent) {
  str(name);
  u16(flags);
  u16(0);
  return u16(parent);
}

}  // namespace tds
