// The 3D scene part's renderer on hand-built scenes (vertices placed directly in camera space):
// which faces it keeps, their order, the light, one small scene per shading against a stored
// hash, and the music cues of the frame loop.
#include "src/parts/scene_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "display/sdlptc_imageloader.h"
#include "engine/clip.h"
#include "engine/render.h"
#include "engine/rendertarget.h"
#include "engine/textures.h"
#include "tests/parts/passed.h"

namespace {

constexpr int W = 320, H = 200;

uint64_t fnv(const std::vector<uint32_t>& px) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t p : px)
    for (int i = 0; i < 4; ++i) h = (h ^ ((p >> (8 * i)) & 0xFF)) * 1099511628211ull;
  return h;
}

// A scene built by hand: objects of triangles whose corners sit at given camera-space points.
class HandScene {
 public:
  HandScene() {
    camera.perspX = 160.0f;  // 90 degrees across 320 pixels
    camera.perspY = 160.0f;
    for (int r = 0; r < 3; ++r) camera.matrix.m[r][r] = 1.0f;  // camera space is world space
  }
  ~HandScene() { std::free(scene.faceSortTable); }

  VudeMaterial& material(int32_t shading, const void* texture = nullptr) {
    materials.push_back(VudeMaterial{});
    materials.back().shading = shading;
    materials.back().textureMap.texture = static_cast<uint8_t*>(const_cast<void*>(texture));
    return materials.back();
  }
  VudeLight& light(VudeVector at) {
    lights.push_back(VudeLight{});
    lights.back().position = at;
    append(VUDE_LIGHT, &lights.back());
    return lights.back();
  }
  // One object of `tris` triangles (three corners each, with u, v and the normal of each corner).
  struct Corner {
    VudeVector p;
    float u = 0, v = 0;
    VudeVector n{0, 0, 1};
  };
  VudeObject& object(const std::vector<std::array<Corner, 3>>& tris, VudeMaterial* mat) {
    objects.push_back(VudeObject{});
    VudeObject& o = objects.back();
    vertexStore.emplace_back();
    faceStore.emplace_back();
    auto& vs = vertexStore.back();
    auto& fs = faceStore.back();
    for (const auto& t : tris)
      for (const Corner& c : t) {
        VudeVertex v{};
        v.pvert = c.p;
        v.u = c.u, v.v = c.v;
        v.pnorm = c.n;
        vs.push_back(v);
      }
    for (size_t i = 0; i < tris.size(); ++i) {
      VudeFace f{};
      f.a = int32_t(3 * i), f.b = int32_t(3 * i + 1), f.c = int32_t(3 * i + 2);
      f.pa = &vs[f.a], f.pb = &vs[f.b], f.pc = &vs[f.c];
      f.pmaterial = mat;
      fs.push_back(f);
    }
    o.vertexCount = int32_t(vs.size());
    o.faceCount = int32_t(fs.size());
    o.vertices = vs.data();
    o.faces = fs.data();
    append(VUDE_OBJECT, &o);
    return o;
  }
  // Projects and renders into a black 320x200 frame; returns the faces drawn.
  int render(std::vector<uint32_t>& frame, const uint32_t* environment = nullptr) {
    size_t faces = 0;
    for (const VudeObject& o : objects) faces += size_t(o.faceCount);
    std::free(scene.faceSortTable);
    scene.faceSortTable = static_cast<VudeSortEntry*>(std::calloc(faces + 1, sizeof(VudeSortEntry)));
    frame.assign(W * H, 0);
    renderTarget = reinterpret_cast<uint8_t*>(frame.data());
    screenPitch = W * 4;
    clipXMin = 0, clipYMin = 0, clipXMax = W, clipYMax = H;
    environmentImage = environment;
    projectVudeVertices(&scene, &camera);
    const int drawn = renderVudeScene(&scene, &camera);
    environmentImage = nullptr;
    return drawn;
  }

  VudeScene scene{};
  VudeCamera camera{};

 private:
  void append(uint32_t type, void* data) {
    nodes.push_back(VudeWorldNode{type, data, nullptr, scene.worldLast});
    (scene.worldLast ? scene.worldLast->next : scene.worldFirst) = &nodes.back();
    scene.worldLast = &nodes.back();
  }
  std::deque<VudeWorldNode> nodes;
  std::deque<VudeMaterial> materials;
  std::deque<VudeLight> lights;
  std::deque<VudeObject> objects;
  std::deque<std::vector<VudeVertex>> vertexStore;
  std::deque<std::vector<VudeFace>> faceStore;
};

using Tri = std::array<HandScene::Corner, 3>;

// A triangle facing the eye at depth z, counter-clockwise on screen: it spans x and y from -s to
// s at that depth (one pixel per 0.1 unit at depth 16).
Tri facing(float z, float s = 1.0f) {
  return Tri{{{{-s, -s, z}, 0, 0}, {{s, -s, z}, 255, 0}, {{-s, s, z}, 0, 255}}};
}

std::vector<uint32_t> solid(uint32_t colour) { return std::vector<uint32_t>(STRIP_TEXTURE_TEXELS, colour); }

int count(const std::vector<uint32_t>& frame, uint32_t colour) {
  int n = 0;
  for (uint32_t p : frame) n += (p & 0xFFFFFF) == colour;
  return n;
}

TEST(SceneRender, WhichFacesAreKept) {
  const auto red = solid(0xFF0000);
  struct Case {
    const char* what;
    Tri tri;
    uint32_t objectFlags;
    int drawn;
  };
  Tri behind = facing(16);
  behind[1].p.z = -4;
  Tri atOne = facing(16);
  atOne[2].p.z = 1.0f;  // exactly at the near depth: not visible
  Tri justInFront = facing(16);
  justInFront[2].p.z = 1.001f;
  Tri reversed = facing(16);
  std::swap(reversed[1], reversed[2]);
  Tri flat = facing(16);
  flat[2].p = {0, -1, 16};  // on the line through the other two: winding exactly 0
  const Case cases[] = {
      {"facing the eye", facing(16), 0, 1},
      {"a corner behind the eye", behind, 0, 0},
      {"a corner at depth exactly 1", atOne, 0, 0},
      {"a corner just in front of depth 1", justInFront, 0, 1},
      {"wound the wrong way", reversed, 0, 0},
      {"zero winding is passed on", flat, 0, 1},
      {"hidden object", facing(16), VUDE_OBJ_HIDDEN, 0},
      {"display-hidden object", facing(16), VUDE_OBJ_DISPLAY_HIDDEN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandScene hs;
    VudeMaterial& mat = hs.material(VUDE_SHADE_FLAT, red.data());
    hs.object({c.tri}, &mat).flags = c.objectFlags;
    std::vector<uint32_t> frame;
    EXPECT_EQ(hs.render(frame), c.drawn);
    if (c.drawn == 0) {
      EXPECT_EQ(count(frame, 0xFF0000), 0);
    }
  }
  // A face facing the eye covers the pixels its projection does: 20 x 20 pixels, half of them.
  HandScene hs;
  VudeMaterial& mat = hs.material(VUDE_SHADE_FLAT, red.data());
  hs.object({facing(16)}, &mat);
  std::vector<uint32_t> frame;
  hs.render(frame);
  EXPECT_NEAR(count(frame, 0xFF0000), 200, 20);
  EXPECT_EQ(frame[100 * W + 155], 0xFF0000u);  // inside, left of the centre
  EXPECT_EQ(frame[95 * W + 165], 0x000000u);   // beyond the hypotenuse
}

TEST(SceneRender, FarFacesAreDrawnBeforeNearOnes) {
  const auto nearColour = solid(0x00FF00), farColour = solid(0x0000FF);
  HandScene hs;
  VudeMaterial& nearMat = hs.material(VUDE_SHADE_FLAT, nearColour.data());
  VudeMaterial& farMat = hs.material(VUDE_SHADE_FLAT, farColour.data());
  // The near face comes first in the world list, and lies off the axis; the far one is larger
  // so that it covers the same pixels.
  Tri nearTri = facing(16);
  for (auto& c : nearTri) c.p.x += 3;
  Tri farTri = facing(32, 3);
  for (auto& c : farTri) c.p.x += 6;
  hs.object({nearTri}, &nearMat);
  hs.object({farTri}, &farMat);
  std::vector<uint32_t> frame;
  ASSERT_EQ(hs.render(frame), 2);
  EXPECT_EQ(frame[103 * W + 185], 0x00FF00u);  // both cover it; the near one wins
  EXPECT_GT(count(frame, 0x0000FF), 0);
  EXPECT_GT(hs.scene.faceSortTable[0].key, hs.scene.faceSortTable[1].key);
}

TEST(SceneRender, SortKeyAndOrder) {
  VudeVertex a{}, b{}, c{};
  a.pvert = {3, 4, 0};   // 5 from the eye
  b.pvert = {0, 0, 10};  // 10
  c.pvert = {0, -6, 8};  // 10
  VudeFace f{};
  f.pa = &a, f.pb = &b, f.pc = &c;
  EXPECT_FLOAT_EQ(vudeSortKey(f), 25000.0f);

  const VudeSortEntry lo{100.0f, nullptr}, close{100.4f, nullptr}, hi{100.6f, nullptr};
  EXPECT_EQ(compareVudeSortEntries(lo, close), 0);  // closer than half a unit
  EXPECT_GT(compareVudeSortEntries(lo, hi), 0);     // the larger key goes first
  EXPECT_LT(compareVudeSortEntries(hi, lo), 0);
}

TEST(SceneRender, GouraudLightFollowsTheOutwardNormal) {
  HandScene hs;
  VudeVertex v{};
  v.pvert = {0, 0, 10};
  v.pnorm = {0, 0, 1};  // the library's normal points into the mesh: this surface faces the eye
  EXPECT_FLOAT_EQ(vudeLightIntensity(v, hs.camera, {0, 0, 0}), 1.0f);   // light at the eye
  EXPECT_FLOAT_EQ(vudeLightIntensity(v, hs.camera, {0, 0, 20}), 0.0f);  // light behind it
  EXPECT_NEAR(vudeLightIntensity(v, hs.camera, {10, 0, 0}), 0.7071f, 1e-4);
  // The normal is in world orientation: a camera turned half round sees it the other way.
  hs.camera.matrix.m[0][0] = -1, hs.camera.matrix.m[2][2] = -1;
  EXPECT_FLOAT_EQ(vudeLightIntensity(v, hs.camera, {0, 0, 0}), 0.0f);
}

// One scene per shading. The hashes were stored after looking at the frames (set
// SCENE_RENDER_DUMP=DIR to write them as PNG files).
TEST(SceneRender, EachShadingPicksItsRasterizer) {
  std::vector<uint32_t> checker(STRIP_TEXTURE_TEXELS);
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x)
      checker[stripIndex(x, y)] = ((x / 32 + y / 32) & 1) ? 0xE0C040 : 0x3050A0;
  std::vector<uint8_t> shaded(SHADED_TEXTURE_BYTES + 65536);
  uint8_t* st = shaded.data() + (65536 - reinterpret_cast<uintptr_t>(shaded.data()) % 65536) % 65536;
  std::vector<uint32_t> palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i) << 16 | uint32_t(128) << 8 | uint32_t(255 - i);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) st[y * 256 + x] = uint8_t((x / 16 + y / 16) * 16);
  buildShadeTable(palette.data(), reinterpret_cast<uint32_t*>(st + 65536));
  std::vector<uint32_t> environment(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) environment[y * W + x] = uint32_t(x * 255 / W) << 16 | uint32_t(y * 255 / H) << 8 | 0x40;

  // A quad of two triangles facing the eye, its corner normals tilted outwards like a dome's.
  auto quad = [](float z) {
    auto corner = [z](float x, float y, float u, float v) {
      const float len = std::sqrt(x * x + y * y + 16.0f);
      return HandScene::Corner{{x, y, z}, u, v, {-x / len, -y / len, 4.0f / len}};
    };
    return std::vector<Tri>{{corner(-3, -2, 0, 0), corner(3, -2, 384, 0), corner(3, 2, 384, 256)},
                            {corner(-3, -2, 0, 0), corner(3, 2, 384, 256), corner(-3, 2, 0, 256)}};
  };
  struct Case {
    const char* name;
    int32_t shading;
    const void* texture;
    uint64_t hash;
  };
  const Case cases[] = {
      {"flat", VUDE_SHADE_FLAT, checker.data(), 0x1219e46ca15c4483ull},
      {"gouraud_texture", VUDE_SHADE_GOURAUD, st, 0x868e1fe3ebeef8caull},
      {"gouraud", VUDE_SHADE_GOURAUD, nullptr, 0xab81c0a6b22628a8ull},
      {"phong", VUDE_SHADE_PHONG, checker.data(), 0xb5ae0f479a1a0383ull},
      {"metal", VUDE_SHADE_METAL, nullptr, 0xc61ba064f45ea643ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandScene hs;
    hs.light({-8, 6, 0});
    VudeMaterial& mat = hs.material(c.shading, c.texture);
    hs.object(quad(6), &mat);
    std::vector<uint32_t> frame;
    EXPECT_EQ(hs.render(frame, environment.data()), 2);
    if (const char* dir = std::getenv("SCENE_RENDER_DUMP")) {
      _qelSurface s;
      s.createFrom(frame.data(), W, H, W * 4, _qelFormat(FORMAT_XRGB8888));
      s.saveBMP((std::string(dir) + "/" + c.name + ".bmp").c_str());
    }
    EXPECT_EQ(fnv(frame), c.hash) << std::hex << fnv(frame);
  }
}

TEST(SceneCues, FlashesCountDownInParallelAndNeverReturn) {
  using namespace syncs;
  SceneFlashes flashes;
  Passed passed{{sceneFlash1, sceneFlash2}};
  int flashed = 0;
  for (uint32_t f = 0; f < 20; ++f) flashed += sceneCues(flashes, passed, f).flash;
  EXPECT_EQ(flashed, 6);  // both together: six frames, not twelve
  EXPECT_EQ(flashes.left[0], 0);
  EXPECT_EQ(flashes.left[1], 0);
  passed.points.push_back(sceneFlash3);
  flashed = 0;
  for (uint32_t f = 0; f < 20; ++f) flashed += sceneCues(flashes, passed, f).flash;
  EXPECT_EQ(flashed, 6);  // only the new one
  EXPECT_EQ(flashes.left[2], 0);
  EXPECT_EQ(flashes.left[3], 6);
}

TEST(SceneCues, EmblemsBlinkByTheFrameCounter) {
  using namespace syncs;
  SceneFlashes flashes;
  struct Case {
    std::vector<Point> passed;
    uint32_t frame;
    bool a, c, end;
  };
  const Case cases[] = {
      {{}, 8, false, false, false},
      {{sceneFlash2}, 7, false, false, false},  // slow: bit 3
      {{sceneFlash2}, 8, true, false, false},
      {{sceneFlash2, sceneFast}, 8, false, false, false},  // fast: odd frames
      {{sceneFlash2, sceneFast}, 9, true, false, false},
      {{sceneFlash2, sceneFast, sceneFlash3}, 17, false, false, false},  // A stops; C needs bit 3
      {{sceneFlash2, sceneFast, sceneFlash3}, 15, false, true, false},
      {{sceneFlash2, sceneFast, sceneFlash3, sceneFlash4}, 15, false, false, false},
      {{sceneEnd}, 0, false, false, true},
  };
  for (const Case& c : cases) {
    const SceneCues cues = sceneCues(flashes, Passed{c.passed}, c.frame);
    EXPECT_EQ(cues.emblemA, c.a) << c.frame;
    EXPECT_EQ(cues.emblemC, c.c) << c.frame;
    EXPECT_EQ(cues.end, c.end) << c.frame;
  }
}

}  // namespace
