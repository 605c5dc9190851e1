// Writer of 3D Studio mesh files, chunk by chunk.
//
// A file is a tree of chunks: a u16 id, a u32 length that counts the 6 header bytes and
// everything nested inside, then the contents. begin() opens a chunk with a placeholder length,
// end() patches it; chunks nest freely. Integers and floats are little-endian; strings are
// written with their zero byte. Values are written exactly as given: the writer does not
// exchange axes (the file's vertical axis is z).
//
// The helpers below the primitives write the records that a modeler's file carries (the header
// that puts the mesh version at byte 28, track and key headers) so callers need not repeat the
// layouts. The writer checks nothing about which chunks may nest; it is equally at home writing
// damaged files for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vude/chunks.h"  // the chunk ids and flag words, shared with the reader

namespace tds {

// Spline parameters of one key; the flags word is made from the ones that are not zero unless
// `flags` is set explicitly (then exactly those bits are written, extras as 0.0).
struct Spline {
  float tension = 0, continuity = 0, bias = 0, easeTo = 0, easeFrom = 0;
  int flags = -1;  // -1: derive from the non-zero parameters
};

class Writer {
 public:
  // Opens a chunk. Its length is patched by the matching end().
  Writer& begin(uint16_t id);
  // Closes the innermost open chunk. Unbalanced calls are recorded (see ok()).
  Writer& end();
  // A chunk without contents.
  Writer& empty(uint16_t id) { return begin(id).end(); }

  Writer& u8(uint8_t v);
  Writer& u16(uint16_t v);
  Writer& u32(uint32_t v);
  Writer& f32(float v);
  Writer& vec(float x, float y, float z) { return f32(x).f32(y).f32(z); }
  Writer& str(const std::string& s);  // with its zero byte
  Writer& bytes(const void* data, size_t count);

  size_t size() const { return m_data.size(); }
  int depth() const { return int(m_open.size()); }
  // False after an end() without a begin(); also false while chunks are open.
  bool ok() const { return m_ok && m_open.empty(); }
  // The bytes written so far (open chunks keep a zero length until they are closed).
  const std::vector<uint8_t>& data() const { return m_data; }
  std::vector<uint8_t>& data() { return m_data; }
  // Overwrites four bytes at an offset (for damaged-file tests).
  void patchU32(size_t offset, uint32_t v);
  void patchU16(size_t offset, uint16_t v);

  // ---- Records --------------------------------------------------------------------------
  // Opens the main chunk, writes the file version chunk, opens the editor chunk and writes the
  // mesh version chunk, so the mesh version's low byte lands at byte 28. Close with end() twice
  // around the keyframer: endEditor(), then optionally a keyframer, then end().
  Writer& beginFile(uint32_t fileVersion = 3, uint32_t meshVersion = 3);
  Writer& endEditor() { return end(); }

  // Colour chunks.
  Writer& colorF(float r, float g, float b) { return begin(kColorF).vec(r, g, b).end(); }
  Writer& color24(uint8_t r, uint8_t g, uint8_t b) {
    return begin(kColor24).u8(r).u8(g).u8(b).end();
  }
  // A percentage chunk (u16 whole percent).
  Writer& percent(uint16_t v) { return begin(kPercent).u16(v).end(); }

  // Track header: u16 flags, 8 unused bytes, u16 key count, 2 unused bytes.
  Writer& trackHeader(uint16_t flags, uint16_t keyCount);
  // Key header: u32 frame, u16 spline flags, the parameters those flags name.
  Writer& keyHeader(uint32_t frame, const Spline& spline = Spline());
  // Node header: name, u16 flags, u16 unused, u16 parent node id (0xffff for none).
  Writer& nodeHeader(const std::string& name, uint16_t flags, uint16_t parent);

 private:
  std::vector<uint8_t> m_data;
  std::vector<size_t> m_open;  // offsets of the open chunks' headers
  bool m_ok = true;
};

}  // namespace tds
