// The 3D Studio file's vocabulary: chunk ids, the flag words of key, track, node and face
// records. One home for the reader (vude/read3ds.cpp), the writer (tools/tdswriter) and their
// tests, so an id is typed once.
//
// A file is a tree of chunks: a u16 id, a u32 length that counts the 6 header bytes and every
// nested chunk, then the contents; integers and floats are little-endian.
#pragma once

#include <cstdint>

namespace tds {

enum ChunkId : uint16_t {
  // Colours and percentages, found under the containers that say what they colour or measure.
  kColorF = 0x0010, kColor24 = 0x0011, kPercent = 0x0030,
  // The main chunk holds the file version, the 3D editor chunk and the keyframer chunk; the
  // editor chunk holds the mesh version and every named object and material.
  kVersion = 0x0002, kMain = 0x4d4d, kEditor = 0x3d3d, kMeshVersion = 0x3d3e,
  // Top-level chunks of a material library and of a project file; walked like the main chunk.
  kMaterialLibrary = 0x3daa, kProject = 0xc23d,
  kMasterScale = 0x0100, kBackground = 0x1200, kAmbientLight = 0x2100,
  kNamedObject = 0x4000, kTriMesh = 0x4100, kVertices = 0x4110, kVertexFlags = 0x4111,
  kFaces = 0x4120, kFaceMaterial = 0x4130, kMapCoords = 0x4140, kSmoothGroups = 0x4150,
  kLocalAxes = 0x4160, kMeshColor = 0x4165, kMapInfo = 0x4170,
  kLight = 0x4600, kSpotLight = 0x4610, kLightInner = 0x4659, kLightOuter = 0x465a,
  kCamera = 0x4700, kCameraRanges = 0x4720,
  // A container under a named object that the world pass walks into (it has no record of its
  // own), and the viewport layout, read past.
  kObjectGroup = 0x4f00, kViewportLayout = 0x7001,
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

// The byte of a file laid out the usual way (main header, file version chunk, editor header,
// mesh version header) that holds the mesh version's low byte.
inline constexpr int kUsualMeshVersionOffset = 28;

// Spline flags of a key header: one f32 follows for every set bit, in bit order. Bits 5 to 15
// are not named; their floats are read and dropped.
enum SplineFlag : uint16_t {
  kTension = 1, kContinuity = 2, kBias = 4, kEaseTo = 8, kEaseFrom = 16,
};

// Track header flags (the low two bits): 2 repeat, 3 loop.
enum TrackFlag : uint16_t { kTrackNone = 0, kTrackRepeat = 2, kTrackLoop = 3 };

// Node header flags: the node's object is hidden in the modeler's display.
enum NodeFlag : uint16_t { kNodeDisplayHidden = 0x0800 };

// Face flags word: the two bits the reader keeps.
enum FaceFlag : uint16_t { kFaceFlag8 = 8, kFaceFlag16 = 16 };

// The parent node id of a node header that has no parent.
inline constexpr uint16_t kNoParentNode = 0xffff;

}  // namespace tds
