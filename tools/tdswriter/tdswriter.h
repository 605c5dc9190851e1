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

namespace tds {

// Chunk ids used by the helpers and by callers that build scenes.
enum ChunkId : uint16_t {
  kColorF = 0x0010, kColor24 = 0x0011, kPercent = 0x0030,
  kVersion = 0x0002, kMain = 0x4d4d, kEditor = 0x3d3d, kMeshVersion = 0x3d3e,
  kMasterScale = 0x0100, kBackground = 0x1200, kAmbientLight = 0x2100,
  kNamedObject = 0x4000, kTriMesh = 0x4100, kVertices = 0x4110, kVertexFlags = 0x4111,
  kFaces = 0x4120, kFaceMaterial = 0x4130, kMapCoords = 0x4140, kSmoothGroups = 0x4150,
  kLocalAxes = 0x4160, kMeshColor = 0x4165, kMapInfo = 0x4170,
  kLight = 0x4600, kSpotLight = 0x4610, kLightInner = 0x4659, kLightOuter = 0x465a,
  kCamera = 0x4700, kCameraRanges = 0x4720,
  kMaterial = 0xafff, kMatName = 0xa000, kMatAmbient = 0xa010, kMatDiffuse = 0xa020,
  kMatSpecular = 0xa030, kMatShininess = 0xa040, kMatShinStrength = 0xa041,
  kMatTransparency = 0xa050, kMatTransFalloff = 0xa052, kMatReflectBlur = 0xa053,
  kMatTwoSided = 0xa081, kMatTransAdd = 0xa083, kMatSelfIllum = 0xa084, kMatWire = 0xa085,
  kMatFlag16 = 0xa088, kMatFlag32 = 0xa08a, kMatSoften = 0xa08c, kMatShading = 0xa100,
  kTextureMap = 0xa200, kReflectionMap = 0xa220, kBumpMap = 0xa230, kMapFile = 0xa300,
  kMapTiling = 0xa351, kMapUScale = 0xa354, kMapVScale = 0xa356, kMapUOffset = 0xa358,
  kMapVOffset = 0xa35a, kMapAngle = 0xa35c,
  kKeyframer = 0xb000, kAmbientNode = 0xb001, kObjectNode = 0xb002, kCameraNode = 0xb003,
  kTargetNode = 0xb004, kLightNode = 0xb005, kLightTargetNode = 0xb006, kSpotNode = 0xb007,
  kFrames = 0xb008, kCurrentFrame = 0xb009, kKfHeader = 0xb00a,
  kNodeHeader = 0xb010, kInstanceName = 0xb011, kPivot = 0xb013, kBoundBox = 0xb014,
  kPositionTrack = 0xb020, kRotationTrack = 0xb021, kScaleTrack = 0xb022, kFovTrack = 0xb023,
  kRollTrack = 0xb024, kColorTrack = 0xb025, kMorphTrack = 0xb026, kHideTrack = 0xb029,
  kNodeId = 0xb030,
};

// Spline flags of a key header: one f32 follows for every set bit, in bit order.
enum SplineFlag : uint16_t {
  kTension = 1, kContinuity = 2, kBias = 4, kEaseTo = 8, kEaseFrom = 16,
};

// Track header flags: 2 repeat, 3 loop.
enum TrackFlag : uint16_t { kTrackNone = 0, kTrackRepeat = 2, kTrackLoop = 3 };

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
