// Small 3D Studio files built chunk by chunk for the scene library's tests, and a fixture that
// loads them from memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/binfile.h"
#include "tools/tdswriter/tdswriter.h"
#include "vude/vude.h"

namespace scenes {

struct V3 {
  float x, y, z;  // file coordinates (z up)
};
struct Tri {
  uint16_t a, b, c, flags;
};

// A named mesh object: vertices, faces, and optionally mapping coordinates.
inline void object(tds::Writer& w, const std::string& name, const std::vector<V3>& verts,
                   const std::vector<Tri>& faces,
                   const std::vector<std::pair<float, float>>& uv = {},
                   const std::string& material = "") {
  w.begin(tds::kNamedObject).str(name);
  w.begin(tds::kTriMesh);
  w.begin(tds::kVertices).u16(uint16_t(verts.size()));
  for (const V3& v : verts) w.vec(v.x, v.y, v.z);
  w.end();
  if (!uv.empty()) {
    w.begin(tds::kMapCoords).u16(uint16_t(uv.size()));
    for (auto [u, v] : uv) w.f32(u).f32(v);
    w.end();
  }
  if (!faces.empty()) {
    w.begin(tds::kFaces).u16(uint16_t(faces.size()));
    for (const Tri& f : faces) w.u16(f.a).u16(f.b).u16(f.c).u16(f.flags);
    if (!material.empty()) {
      w.begin(tds::kFaceMaterial).str(material).u16(uint16_t(faces.size()));
      for (size_t i = 0; i < faces.size(); ++i) w.u16(uint16_t(i));
      w.end();
    }
    w.end();
  }
  w.end().end();
}

inline void camera(tds::Writer& w, const std::string& name, V3 pos, V3 target, float roll,
                   float lens) {
  w.begin(tds::kNamedObject).str(name);
  w.begin(tds::kCamera)
      .vec(pos.x, pos.y, pos.z)
      .vec(target.x, target.y, target.z)
      .f32(roll)
      .f32(lens);
  w.begin(tds::kCameraRanges).f32(1).f32(1000).end();  // not in the table: skipped with the camera
  w.end().end();
}

inline void omni(tds::Writer& w, const std::string& name, V3 pos, float r, float g, float b) {
  w.begin(tds::kNamedObject).str(name);
  w.begin(tds::kLight).vec(pos.x, pos.y, pos.z).colorF(r, g, b).end();
  w.end();
}

inline void material(tds::Writer& w, const std::string& name, uint16_t shading,
                     const std::string& texture = "") {
  w.begin(tds::kMaterial);
  w.begin(tds::kMatName).str(name).end();
  w.begin(tds::kMatDiffuse).color24(255, 0, 51).end();
  w.begin(tds::kMatShading).u16(shading).end();
  if (!texture.empty()) {
    w.begin(tds::kTextureMap).percent(100);
    w.begin(tds::kMapFile).str(texture).end();
    w.end();
  }
  w.end();
}

// One key of a track: frame, up to four values, spline parameters.
struct Key {
  uint32_t frame;
  float v[4];
  tds::Spline spline = {};
};

// A track chunk with vector (3 values), float (1) or rotation (4) keys.
inline void track(tds::Writer& w, uint16_t id, uint16_t flags, const std::vector<Key>& keys,
                  int values) {
  w.begin(id).trackHeader(flags, uint16_t(keys.size()));
  for (const Key& k : keys) {
    w.keyHeader(k.frame, k.spline);
    for (int i = 0; i < values; ++i) w.f32(k.v[i]);
  }
  w.end();
}

inline void hideTrack(tds::Writer& w, const std::vector<uint16_t>& frames) {
  w.begin(tds::kHideTrack).trackHeader(0, uint16_t(frames.size()));
  for (uint16_t f : frames) w.u16(f).u32(0);
  w.end();
}

// Opens a keyframer node chunk of a kind with its header; id < 0 writes no node id chunk.
inline void beginNode(tds::Writer& w, uint16_t kind, const std::string& name, int id = -1,
                      uint16_t parent = 0xffff, uint16_t flags = 0) {
  w.begin(kind);
  if (id >= 0) w.begin(tds::kNodeId).u16(uint16_t(id)).end();
  w.begin(tds::kNodeHeader).nodeHeader(name, flags, parent).end();
}

inline void frames(tds::Writer& w, uint32_t start, uint32_t end) {
  w.begin(tds::kFrames).u32(start).u32(end).end();
}

inline std::vector<V3> triangle() { return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}; }

}  // namespace scenes

// Loads scenes from memory; the library's module state is set up and torn down per test.
class VudeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VudeSetup(flags());
    ASSERT_EQ(VudeNewScene(&scene), VUDE_OK);
  }
  void TearDown() override {
    VudeDeleteScene(scene);
    VudeSetPrintStream(nullptr);
    VudeShutdown();
  }
  virtual uint32_t flags() const {
    return VUDE_HIERARCHY | VUDE_NORMALS | VUDE_MORPH | VUDE_TRANSFORM;
  }

  int world(const std::vector<uint8_t>& bytes, VudeScene* into = nullptr) {
    std::vector<uint8_t> copy = bytes;
    mbinfile f;
    f.open(copy.data(), int32_t(copy.size()));
    return VudeReadWorld(&f, into ? into : scene);
  }
  int motion(const std::vector<uint8_t>& bytes, VudeScene* into = nullptr) {
    std::vector<uint8_t> copy = bytes;
    mbinfile f;
    f.open(copy.data(), int32_t(copy.size()));
    return VudeReadMotion(&f, into ? into : scene);
  }
  // Both passes; the first failing code.
  int load(const std::vector<uint8_t>& bytes) {
    const int code = world(bytes);
    return code != VUDE_OK ? code : motion(bytes);
  }
  // The world record of a name in the loaded scene (selected first).
  template <class T>
  T* find(const char* name) {
    VudeSelectScene(scene);
    VudeWorldNode* node = nullptr;
    if (VudeFindByName(name, &node) != VUDE_OK || !node) return nullptr;
    return static_cast<T*>(node->data);
  }
  int countWorld(uint32_t type) const {
    int n = 0;
    for (VudeWorldNode* node = scene->worldFirst; node; node = node->next) n += node->type == type;
    return n;
  }
  VudeKeyNode* keyNode(int index) const {
    VudeKeyNode* n = scene->keyFirst;
    while (n && index--) n = n->next;
    return n;
  }

  VudeScene* scene = nullptr;
};

// Collects what the library prints.
class Capture {
 public:
  Capture() {
    m_file = open_memstream(&m_buffer, &m_size);
    VudeSetPrintStream(m_file);
  }
  ~Capture() {
    VudeSetPrintStream(nullptr);
    if (m_file) fclose(m_file);
    free(m_buffer);
  }
  std::string text() {
    fflush(m_file);
    return std::string(m_buffer, m_size);
  }

 private:
  FILE* m_file = nullptr;
  char* m_buffer = nullptr;
  size_t m_size = 0;
};
