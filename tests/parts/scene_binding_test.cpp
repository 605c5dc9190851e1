// The scene binding: which materials get a slot and in what format, its failure messages, the
// texel scale of the texture coordinates and the face sort table. Scenes are built by hand here
// (no reader involved) over a small archive of TGA images written by the test.
#include "src/toolkit/hrclax.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "cfl/cfl.h"
#include "cfl/cflrh.h"
#include "diag/hrmemio.h"
#include "engine/textures.h"
#include "files/archive.h"

namespace {

// An uncompressed TGA, rows top first; depth 8 carries a 24-bit colour map.
std::vector<uint8_t> tga(int size, int depth, uint32_t (*pixel)(int x, int y), uint32_t (*entry)(int i) = nullptr) {
  // Writes an 18-byte TGA header. Byte 1 flags a colour map, and byte 2 picks type 1
  // (colour-mapped) or type 2 (true colour). Width and height are stored little-endian, so size
  // 256 gives bytes 0 and 1.
  std::vector<uint8_t> f(18, 0);
  const bool mapped = depth == 8;
  f[1] = mapped;
  f[2] = mapped ? 1 : 2;
  // The colour-map length is the little-endian pair at bytes 5 and 6, so byte 6 set to 1 with byte
  // 5 at 0 gives 256 entries.
  if (mapped) f[6] = 1, f[7] = 24;  // 256 entries of 24 bits
  f[12] = static_cast<uint8_t>(size), f[13] = static_cast<uint8_t>(size >> 8);
  f[14] = f[12], f[15] = f[13];
  f[16] = static_cast<uint8_t>(depth);
  // Descriptor bit 0x20 puts the origin at the top left, so the first row written is y = 0.
  f[17] = 0x20;
  // Each palette entry goes out low byte first, in the blue, green, red order of TGA.
  if (mapped)
    for (int i = 0; i < 256; ++i) f.insert(f.end(), {uint8_t(entry(i)), uint8_t(entry(i) >> 8), uint8_t(entry(i) >> 16)});
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const uint32_t p = pixel(x, y);
      // A mapped image stores only the low byte of the pixel, as its palette index.
      if (mapped) f.push_back(static_cast<uint8_t>(p));
      else f.insert(f.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
    }
  return f;
}

// Each channel holds a coordinate, so colourA(3, 5) is 0x030540 and a misplaced texel shows up as
// a wrong value.
uint32_t colourA(int x, int y) { return uint32_t(x) << 16 | uint32_t(y) << 8 | 0x40; }
uint32_t colourB(int x, int y) { return uint32_t(y) << 16 | uint32_t(x) << 8 | 0x80; }
// The index wraps at 256: (100, 10) gives 310 & 0xFF, which is 54.
uint32_t indexOf(int x, int y) { return uint32_t(x * 3 + y) & 0xFF; }
// Entry 10 is 0x0AF505.
uint32_t paletteEntry(int i) { return uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i / 2); }

class Binding : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps concurrent runs of the suite from sharing one archive file.
    path_ = "/tmp/scene_binding_test_" + std::to_string(getpid()) + ".dat";
    CFLWriter* w = CFLWriter::create(path_.c_str());
    ASSERT_NE(w, nullptr);
    const struct {
      const char* name;
      std::vector<uint8_t> data;
    } members[] = {
        {"tex\\a.tga", tga(256, 24, colourA)},
        {"tex\\b.tga", tga(256, 24, colourB)},
        {"tex\\small.tga", tga(128, 24, colourA)},
        {"tex\\pal.tga", tga(256, 8, indexOf, paletteEntry)},
    };
    for (const auto& m : members) {
      bool ok = false;
      w->add(m.name, m.data.data(), static_cast<uint32_t>(m.data.size()), cfl::kNone, &ok);
      ASSERT_TRUE(ok) << m.name;
    }
    ASSERT_TRUE(w->finish(cfl::kNone));
    ASSERT_TRUE(openArchive(path_.c_str()));
    // Both streams go to stdout so that bind() can capture the loader's failure messages.
    setErrorStream(stdout);
    setMessageStream(stdout);
  }
  static void TearDownTestSuite() { std::remove(path_.c_str()); }
  static std::string path_;

  // Every test may bind or build a sort table, so both are released after each one; the sort-table
  // test also checks that freeing twice does no harm.
  void TearDown() override {
    freeSceneTextures(&scene_);
    freeSceneSortTable(&scene_);
  }

  // World list building: records live in deques so their addresses stay put.
  void append(uint32_t type, void* data) {
    nodes_.push_back(VudeWorldNode{type, data, nullptr, scene_.worldLast});
    VudeWorldNode* n = &nodes_.back();
    (scene_.worldLast ? scene_.worldLast->next : scene_.worldFirst) = n;
    scene_.worldLast = n;
  }
  VudeMaterial& material(const char* name, int32_t shading, const char* file) {
    materials_.push_back(VudeMaterial{});
    VudeMaterial& m = materials_.back();
    m.name = const_cast<char*>(name);
    m.shading = shading;
    m.textureMap.filename = const_cast<char*>(file);
    append(VUDE_MATERIAL, &m);
    return m;
  }
  VudeObject& object(int vertices, int faces) {
    objects_.push_back(VudeObject{});
    VudeObject& o = objects_.back();
    // Each object's vertices and faces live in their own vector that is never resized, and the
    // deque keeps existing elements in place, so o.vertices and o.faces stay valid.
    vertexStore_.emplace_back(static_cast<size_t>(vertices), VudeVertex{});
    faceStore_.emplace_back(static_cast<size_t>(faces), VudeFace{});
    o.vertexCount = vertices;
    o.faceCount = faces;
    o.vertices = vertexStore_.back().data();
    o.faces = faceStore_.back().data();
    append(VUDE_OBJECT, &o);
    return o;
  }
  // Binds and returns the result with what it printed.
  int bind(std::string* out) {
    testing::internal::CaptureStdout();
    const int r = bindSceneTextures(&scene_);
    *out = testing::internal::GetCapturedStdout();
    return r;
  }

  VudeScene scene_{};
  std::deque<VudeWorldNode> nodes_;
  std::deque<VudeMaterial> materials_;
  std::deque<VudeObject> objects_;
  std::deque<std::vector<VudeVertex>> vertexStore_;
  std::deque<std::vector<VudeFace>> faceStore_;
};
std::string Binding::path_;

TEST_F(Binding, EdgeCasesOfTheMaterialTable) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, const char*>> materials;  // shading, file
    int result;
    bool buffer;
    std::string message;
  };
  const Case cases[] = {
      {"metal only needs no buffer", {{VUDE_SHADE_METAL, nullptr}}, 1, false, ""},
      {"gouraud without texture", {{VUDE_SHADE_GOURAUD, nullptr}}, 1, true, ""},
      {"flat without texture fails silently", {{VUDE_SHADE_FLAT, nullptr}}, 0, true, ""},
      {"phong without texture fails silently", {{VUDE_SHADE_PHONG, nullptr}}, 0, true, ""},
      {"128x128 texture", {{VUDE_SHADE_FLAT, "small.tga"}}, 0, true,
       "\nFile 'Tex\\small.tga' in M0: bad texture size(should be 256x256)!"},
      {"gouraud texture of 24 bits", {{VUDE_SHADE_GOURAUD, "a.tga"}}, 0, true,
       "\nTexture 'Tex\\a.tga' in gouraud material M0 should have only 256 colors!"},
      {"missing image", {{VUDE_SHADE_METAL, nullptr}, {VUDE_SHADE_PHONG, "none.tga"}}, 0, true,
       "\nCouldn't load texture file: 'Tex\\none.tga' from material M1!"},
      {"unknown shading is left alone", {{7, "a.tga"}}, 1, true, ""},
  };
  static const char* const names[] = {"M0", "M1"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty scene and material list. objects_ is not cleared, but no case
    // adds objects.
    scene_ = VudeScene{};
    nodes_.clear();
    materials_.clear();
    // No case has more than two materials, which is all that names covers.
    for (size_t i = 0; i < c.materials.size(); ++i) material(names[i], c.materials[i].first, c.materials[i].second);
    std::string out;
    EXPECT_EQ(bind(&out), c.result);
    EXPECT_EQ(out, c.message);
    // A scene of metal materials alone needs no texture buffer; any other shading makes bind
    // allocate one, even when it fails.
    EXPECT_EQ(scene_.textureBuffer != nullptr, c.buffer);
    // Materials other than flat and phong must never receive a texture pointer, whether binding
    // succeeds or fails.
    for (const VudeMaterial& m : materials_) {
      if (m.shading != VUDE_SHADE_FLAT && m.shading != VUDE_SHADE_PHONG) {
        EXPECT_EQ(m.textureMap.texture, nullptr);
      }
    }
    freeSceneTextures(&scene_);
  }
}

TEST_F(Binding, TexturesFillAlignedConsecutiveSlotsInTheirFormats) {
  // An empty gouraud slot first: it still takes its place in the buffer.
  VudeMaterial& plain = material("plain", VUDE_SHADE_GOURAUD, nullptr);
  // The upper-case name must still find a.tga in the archive.
  VudeMaterial& flat = material("flat", VUDE_SHADE_FLAT, "A.TGA");  // the loader lower-cases
  VudeMaterial& mirror = material("mirror", VUDE_SHADE_METAL, "b.tga");
  VudeMaterial& phong = material("phong", VUDE_SHADE_PHONG, "b.tga");
  VudeMaterial& shaded = material("shaded", VUDE_SHADE_GOURAUD, "pal.tga");
  std::string out;
  ASSERT_EQ(bind(&out), 1);
  EXPECT_EQ(out, "");

  uint8_t* slots = sceneTextureSlots(&scene_);
  ASSERT_NE(slots, nullptr);
  // Slots start on a STRIP_TEXTURE_SLOT boundary inside the buffer, which may lie past its start.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(slots) % STRIP_TEXTURE_SLOT, 0u);
  EXPECT_GE(slots, scene_.textureBuffer);
  // The textureless gouraud material keeps slot 0 without a pointer, and metal takes no slot. That
  // leaves flat, phong and shaded in slots 1 to 3.
  EXPECT_EQ(plain.textureMap.texture, nullptr);
  EXPECT_EQ(mirror.textureMap.texture, nullptr);
  EXPECT_EQ(flat.textureMap.texture, slots + 1 * STRIP_TEXTURE_SLOT);
  EXPECT_EQ(phong.textureMap.texture, slots + 2 * STRIP_TEXTURE_SLOT);
  EXPECT_EQ(shaded.textureMap.texture, slots + 3 * STRIP_TEXTURE_SLOT);
  // The four slots lie inside the block of five.
  EXPECT_LE(slots + 4 * STRIP_TEXTURE_SLOT, scene_.textureBuffer + 5 * STRIP_TEXTURE_SLOT);
  EXPECT_EQ(flat.textureMap.width, 256);
  EXPECT_EQ(flat.textureMap.height, 256);
  EXPECT_EQ(flat.textureMap.bitsPerPixel, 24);
  EXPECT_EQ(shaded.textureMap.bitsPerPixel, 8);

  int wrong = 0;
  const auto* a = reinterpret_cast<const uint32_t*>(flat.textureMap.texture);
  const auto* b = reinterpret_cast<const uint32_t*>(phong.textureMap.texture);
  const uint8_t* s = shaded.textureMap.texture;
  // In an 8-bit slot the shade table follows the 65536 row-major index bytes.
  const auto* table = reinterpret_cast<const uint32_t*>(s + 65536);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // 24-bit texels are stored in strip order, so they are read through stripIndex, and the top
      // byte is masked off before comparing.
      wrong += (a[stripIndex(x, y)] & 0xFFFFFF) != colourA(x, y);
      wrong += (b[stripIndex(x, y)] & 0xFFFFFF) != colourB(x, y);
      wrong += s[y * 256 + x] != indexOf(x, y);  // shaded textures stay row-major
    }
  EXPECT_EQ(wrong, 0);
  // Shade level 32 is the palette colour itself (engine/textures.h).
  for (int t : {0, 17, 255}) EXPECT_EQ(table[t * 64 + 32] & 0xFFFFFF, paletteEntry(t)) << t;
}

// Binding a textured scene scales every u and v by 256. For example, 0.5 becomes 128, 2.0 becomes
// 512, -1 becomes -256 and 0.25 becomes 64.
TEST_F(Binding, TextureCoordinatesBecomeTexels) {
  material("flat", VUDE_SHADE_FLAT, "a.tga");
  VudeObject& o = object(2, 1);
  o.vertices[0].u = 0.5f, o.vertices[0].v = 2.0f;
  o.vertices[1].u = -1.0f, o.vertices[1].v = 0.25f;
  std::string out;
  ASSERT_EQ(bind(&out), 1);
  EXPECT_FLOAT_EQ(o.vertices[0].u, 128.0f);
  EXPECT_FLOAT_EQ(o.vertices[0].v, 512.0f);
  EXPECT_FLOAT_EQ(o.vertices[1].u, -256.0f);
  EXPECT_FLOAT_EQ(o.vertices[1].v, 64.0f);

  // Without any loaded texture nothing reads them, and they stay.
  freeSceneTextures(&scene_);
  // The scene and node list are rebuilt. The old object stays in objects_ but is no longer
  // reachable from the world list.
  scene_ = VudeScene{};
  nodes_.clear();
  material("plain", VUDE_SHADE_GOURAUD, nullptr);
  VudeObject& p = object(1, 0);
  p.vertices[0].u = 0.5f;
  // A gouraud material without a texture still binds successfully, yet the coordinates stay at
  // 0.5.
  ASSERT_EQ(bind(&out), 1);
  EXPECT_FLOAT_EQ(p.vertices[0].u, 0.5f);
}

TEST_F(Binding, SortTableHasAZeroedEntryPerFaceOfEveryObject) {
  // The face count is 5 + 0 + 7 = 12, and the empty object adds none.
  object(3, 5);
  object(0, 0);
  object(4, 7);
  // A material node in the list contributes no faces to the count.
  material("m", VUDE_SHADE_METAL, nullptr);
  EXPECT_EQ(sceneFaceCount(&scene_), 12u);
  // newSceneSortTable sizes the table from that count, and every entry must start with a zero key
  // and no face.
  ASSERT_TRUE(newSceneSortTable(&scene_));
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(scene_.faceSortTable[i].key, 0.0f);
    EXPECT_EQ(scene_.faceSortTable[i].face, nullptr);
  }
  freeSceneSortTable(&scene_);
  // After freeing, the pointer is reset to null, which is what makes the second call below
  // harmless.
  EXPECT_EQ(scene_.faceSortTable, nullptr);
  freeSceneSortTable(&scene_);  // twice is harmless
}

}  // namespace
