#include "engine/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "diag/hrmemio.h"
#include "tests/engine/engine_fixtures.h"

namespace {

using enginetest::Frame;
using enginetest::OwnedMesh;

// A square facing an observer on the -z axis, centred on the mesh position, faces a, b, c
// clockwise on screen (front faces).
OwnedMesh makeSquare(int16_t half, int16_t x, int16_t y, int16_t z) {
  OwnedMesh m;
  const int16_t h = half;
  m.vertices = {{static_cast<int16_t>(-h), h, 0, 0, 0},
                {h, h, 0, 0xFFFF, 0},
                {h, static_cast<int16_t>(-h), 0, 0xFFFF, 0xFFFF},
                {static_cast<int16_t>(-h), static_cast<int16_t>(-h), 0, 0, 0xFFFF}};
  m.faces = {{0, 1, 2}, {0, 2, 3}};
  m.position[0] = x, m.position[1] = y, m.position[2] = z;
  return m;
}

// A scene of the given meshes seen from (0, 0, -100) towards the origin, with normals and a sort
// table, projected for 320x200.
struct TestScene {
  std::vector<OwnedMesh> meshes;
  worldScene* scene = nullptr;

  explicit TestScene(std::vector<OwnedMesh> list, int extra = 0, float eyeZ = -100)
      : meshes(std::move(list)) {
    initAngleTables();
    resetMeshObjectCounter();
    enginetest::standardWindow();
    std::vector<const worldMeshData*> data;
    for (OwnedMesh& m : meshes) data.push_back(m.finish());
    worldMeshList ml{static_cast<int32_t>(data.size()), data.data()};
    scene = newScene(static_cast<int32_t>(data.size()));
    setSceneObserver(scene, makeObserver(0, 0, eyeZ, 1.33, 1.0));
    addMeshObjects(scene, &ml);
    // Building leaves world positions at the mesh coordinates and moves only the frame (rest =
    // mesh - position); move the frames by the position once more and place the objects.
    for (int i = 0; i < scene->count; ++i) {
      const int16_t* p = meshes[i].position;
      translateVertices(scene->objects[i]->axes->points, SELECT_WORLD, 4, p[0], p[1], p[2]);
    }
    worldFromRestScene(scene);
    newFaceSortTable(scene, extra);
    computeSceneNormals(scene);
  }
  ~TestScene() { freeScene(scene); }
  worldObject& object(int i) { return *scene->objects[i]; }
  void project() { projectSceneWithParticles(scene, 320, 200, 1, 1); }
};

int countColour(const Frame& f, uint32_t colour) {
  int n = 0;
  for (uint32_t p : f.pixels) n += (p & 0xFFFFFF) == colour;
  return n;
}

TEST(RenderSort, ComparatorRoundsTheDifference) {
  const struct {
    float a, b;
    int sign;
  } cases[] = {
      {10.0f, 10.4f, 0},  {10.4f, 10.0f, 0},  {10.0f, 10.6f, 1},   {10.6f, 10.0f, -1},
      {10.0f, 10.5f, 0},  {10.0f, 11.5f, 1},  {3e9f, 0.0f, -1},     {0.0f, 3e9f, 1},
      {1e30f, -1e30f, -1}, {NAN, 1.0f, 0},
  };
  for (const auto& c : cases) {
    face_sort_entry a{}, b{};
    a.key = c.a;
    b.key = c.b;
    const int r = compareSortEntries(a, b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

struct Render : testing::Test {
  Frame frame;
  std::vector<uint32_t> red = enginetest::makeSolid(0xFF0000), blue = enginetest::makeSolid(0x0000FF);
  void SetUp() override {
    frame.target();
    lightPosition[0] = lightPosition[1] = lightPosition[2] = 0.0f;
    particleSets[0] = particleSets[1] = nullptr;
  }
};

TEST_F(Render, NearerFacesArePaintedLast) {
  // The near square comes first in the scene; sorting must still paint it over the far one.
  TestScene s({makeSquare(10, 5, 0, -20), makeSquare(20, 0, 0, 40)});
  s.object(0).shadingMode = SHADE_TEXTURE;
  s.object(0).texture = blue.data();
  s.object(1).shadingMode = SHADE_TEXTURE;
  s.object(1).texture = red.data();
  s.project();
  renderScene(s.scene, RENDER_VARIANT_A);
  EXPECT_EQ(frame.at(160, 100), 0x0000FFu);
  const int blueCount = countColour(frame, 0x0000FF), redCount = countColour(frame, 0xFF0000);
  EXPECT_GT(blueCount, 0);
  EXPECT_GT(redCount, 0);
  EXPECT_EQ(blueCount + redCount + countColour(frame, 0), 64000);
  // The same scene with the near square in mode 1: it is sorted but leaves the far one whole.
  s.object(0).shadingMode = SHADE_NONE;
  frame.pixels.assign(64000, 0);
  renderScene(s.scene, RENDER_VARIANT_A);
  EXPECT_EQ(frame.at(160, 100), 0xFF0000u);
  EXPECT_EQ(countColour(frame, 0x0000FF), 0);
  EXPECT_GT(countColour(frame, 0xFF0000), redCount);
}

TEST_F(Render, SkippedFaces) {
  struct Case {
    const char* name;
    RenderVariant variant;
    uint32_t mode;
    bool behind;    // one vertex behind the eye
    bool turned;    // faces wound the other way (back faces)
    bool drawsFront, drawsBack;
  } cases[] = {
      {"front, A", RENDER_VARIANT_A, SHADE_TEXTURE, false, false, true, false},
      {"back, A", RENDER_VARIANT_A, SHADE_TEXTURE, false, true, false, false},
      {"back, C", RENDER_VARIANT_C, SHADE_TEXTURE, false, true, false, false},
      {"vertex behind, A", RENDER_VARIANT_A, SHADE_TEXTURE, true, false, false, false},
      {"vertex behind, B", RENDER_VARIANT_B, SHADE_TEXTURE, true, false, false, false},
      {"mode 1", RENDER_VARIANT_A, SHADE_NONE, false, false, false, false},
      {"mode 7", RENDER_VARIANT_A, 7, false, false, false, false},
      {"front, B", RENDER_VARIANT_B, SHADE_TEXTURE, false, false, true, false},
      {"back, B", RENDER_VARIANT_B, SHADE_TEXTURE, false, true, false, true},
      {"back, B, env", RENDER_VARIANT_B, SHADE_ENV_TEXTURE, false, true, false, true},
      {"back, B, mode 3", RENDER_VARIANT_B, SHADE_GOURAUD, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedMesh m = makeSquare(30, 0, 0, 0);
    if (c.turned) {
      for (worldMeshFace& f : m.faces) std::swap(f.a, f.c);
    }
    if (c.behind) m.vertices[2].z = -150;
    TestScene s({m});
    s.object(0).shadingMode = c.mode;
    s.object(0).texture = blue.data();
    s.project();
    Frame front, back;
    frontImage = front.bytes();
    backImage = back.bytes();
    frame.pixels.assign(64000, 0x123456);
    uint8_t* const target = c.variant == RENDER_VARIANT_B ? front.bytes() : frame.bytes();
    renderTarget = target;
    renderScene(s.scene, c.variant);
    EXPECT_EQ(renderTarget, target) << c.name << ": the target is left as it was found";
    const Frame& seenFront = c.variant == RENDER_VARIANT_B ? front : frame;
    const uint32_t background = c.variant == RENDER_VARIANT_B ? 0 : 0x123456;
    EXPECT_EQ(seenFront.at(160, 100) != background, c.drawsFront);
    EXPECT_EQ(back.at(160, 100) != 0, c.drawsBack);
    if (c.variant != RENDER_VARIANT_B) {
      const int untouched = c.drawsFront ? 64000 - countColour(frame, 0x0000FF) : 64000;
      EXPECT_EQ(countColour(frame, 0x123456), untouched);
    }
    frame.target();
  }
}

TEST_F(Render, ZeroWindingIsCollectedButDrawsNothing) {
  // Face 0 is edge-on (its screen winding is exactly 0), face 1 a back face, face 2 a front face
  // behind the eye plane.
  OwnedMesh m;
  m.vertices = {{-10, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {0, 10, 0, 0, 0},
                {0, 0, -200, 0, 0}};
  m.faces = {{0, 1, 2}, {2, 3, 0}, {0, 3, 4}};
  TestScene s({m});
  s.object(0).shadingMode = SHADE_TEXTURE;
  s.object(0).texture = blue.data();
  s.project();
  renderScene(s.scene, RENDER_VARIANT_A);
  EXPECT_EQ(countColour(frame, 0), 64000);
  const face_sort_entry* e = s.scene->sortTable->entries;
  EXPECT_EQ(e[0].face, &s.object(0).faces[0]);
  EXPECT_EQ(e[0].object, &s.object(0));
  EXPECT_EQ(e[1].face, nullptr);  // nothing else was collected
}

TEST_F(Render, VariantBDrawsBothSidesOfAClosedObject) {
  TestScene s({enginetest::makeOctahedron(40)});
  s.object(0).shadingMode = SHADE_TEXTURE;
  std::vector<uint32_t> checker = enginetest::makeStripChecker();
  s.object(0).texture = checker.data();
  s.project();
  Frame front, back;
  frontImage = front.bytes();
  backImage = back.bytes();
  renderScene(s.scene, RENDER_VARIANT_B);
  // Both images show the whole silhouette: every pixel is covered by a front and a back face.
  int frontPixels = 64000 - countColour(front, 0), backPixels = 64000 - countColour(back, 0);
  EXPECT_GT(frontPixels, 2000);
  EXPECT_NEAR(frontPixels, backPixels, frontPixels / 50);
  EXPECT_NE(front.pixels, back.pixels);
}

TEST_F(Render, GouraudFollowsTheLight) {
  // The light (at the origin) is in front of the near square and behind the far one's back.
  TestScene s({makeSquare(20, -40, 0, -30), makeSquare(20, 40, 0, 30)});
  for (int i = 0; i < 2; ++i) s.object(i).shadingMode = SHADE_GOURAUD;
  s.project();
  frame.pixels.assign(64000, 0xFF00FF);
  renderScene(s.scene, RENDER_VARIANT_A);
  // Near square (left of centre) faces away from the light: drawn, and black.
  const uint32_t dark = frame.at(110, 100) & 0xFFFFFF;
  EXPECT_EQ(dark, 0u);
  // Far square faces the light: grey, brighter on the side nearer the light.
  const uint32_t nearer = frame.at(180, 100) & 0xFFFFFF, farther = frame.at(200, 100) & 0xFFFFFF;
  EXPECT_EQ(nearer, (nearer & 0xFF) * 0x010101u);
  EXPECT_EQ(farther, (farther & 0xFF) * 0x010101u);
  EXPECT_GT(nearer & 0xFF, 150u);
  EXPECT_GT(nearer & 0xFF, farther & 0xFF);
  EXPECT_GT(farther & 0xFF, 50u);
}

TEST_F(Render, EnvironmentFromTheScreenImage) {
  // A square facing the camera has normal (0, 0, -1): mode 5 samples the image near (160, 0) in
  // variant A (u = 160 + 160 ny, v = 100 + 100 nz) and (160, 10) in B and C.
  std::vector<uint32_t> env(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) env[y * 320 + x] = uint32_t(x) << 8 | uint32_t(y);
  environmentImage = env.data();
  TestScene s({makeSquare(20, 0, 0, 0)});
  s.object(0).shadingMode = SHADE_ENV_SCREEN;
  s.project();
  renderScene(s.scene, RENDER_VARIANT_A);
  const uint32_t a = frame.at(160, 100);
  EXPECT_NEAR(int(a >> 8 & 0xFF), 160, 1);
  EXPECT_LE(int(a & 0xFF), 1);
  frame.pixels.assign(64000, 0);
  renderScene(s.scene, RENDER_VARIANT_C);
  const uint32_t c = frame.at(160, 100);
  EXPECT_NEAR(int(c >> 8 & 0xFF), 160, 1);
  EXPECT_NEAR(int(c & 0xFF), 10, 1);
  environmentImage = nullptr;
}

struct Dots : Render {
  worldSaturnRingDot dot;
  void SetUp() override {
    Render::SetUp();
    for (int r = 0; r < 3; ++r)
      for (int i = 0; i < 8; ++i) trailRamps[r][i] = uint32_t(r + 1) << 16 | uint32_t(i + 1);
  }
  void step(float x, float y, uint32_t colour) {
    dot.sx = x, dot.sy = y, dot.colour = colour;
    drawSaturnRingDot(&dot);
  }
  static uint32_t ramp(int r, int i) { return uint32_t(r + 1) << 16 | uint32_t(i + 1); }
};

TEST_F(Dots, TrailRampsAndOrder) {
  step(10.4f, 20.6f, DOT_MIDDLE);
  EXPECT_EQ(dot.trailIndex, 1);
  EXPECT_EQ(dot.trail[1].x, 10);
  EXPECT_EQ(dot.trail[1].y, 21);
  EXPECT_EQ(dot.trail[1].colour, DOT_MIDDLE);
  EXPECT_EQ(frame.at(10, 21), ramp(RAMP_MIDDLE, 0));  // newest, entry 0; the empty trail is at (0, 0)
  // Not moved a whole pixel: the second newest lands on it with entry 7.
  step(10.2f, 21.3f, DOT_MIDDLE);
  EXPECT_EQ(frame.at(10, 21), ramp(RAMP_MIDDLE, 7));
  // Moving on: each point keeps the ramp of the colour it had.
  step(30, 40, DOT_FAR);
  step(31, 40, DOT_NEAR);
  step(32, 40, 0x777777);  // any other colour picks the near ramp
  EXPECT_EQ(frame.at(32, 40), ramp(RAMP_NEAR, 0));
  EXPECT_EQ(frame.at(31, 40), ramp(RAMP_NEAR, 7));
  EXPECT_EQ(frame.at(30, 40), ramp(RAMP_FAR, 6));
  EXPECT_EQ(frame.at(10, 21), ramp(RAMP_MIDDLE, 5));  // of the two oldest, the later drawn wins
  for (int k = 0; k < 8; ++k) step(100, 100, DOT_FAR);  // the ring wraps round
  EXPECT_EQ(dot.trailIndex, 5 & 7);
  EXPECT_EQ(frame.at(100, 100), ramp(RAMP_FAR, 7));
}

TEST_F(Dots, NewestOnTheBorderDrawsNothing) {
  step(50, 50, DOT_NEAR);
  const std::vector<uint32_t> before = frame.pixels;
  const float border[][2] = {{0, 50}, {319, 50}, {50, 0}, {50, 199}, {-3, 50}, {50, 1e9f}, {NAN, 50}};
  for (const auto& p : border) {
    step(p[0], p[1], DOT_NEAR);
    EXPECT_EQ(frame.pixels, before) << p[0] << ", " << p[1];
  }
  EXPECT_EQ(dot.trail[dot.trailIndex].x, -1);  // recorded (off screen)
  EXPECT_EQ(dot.trail[(dot.trailIndex + 1) & 7].x, 50);
  // Back inside: the trail points on the border are skipped, the inside ones drawn.
  step(60, 60, DOT_NEAR);
  EXPECT_EQ(frame.at(60, 60), ramp(RAMP_NEAR, 0));
  EXPECT_EQ(frame.at(319, 50), 0u);
  EXPECT_EQ(frame.at(50, 0), 0u);
}

TEST_F(Render, ParticlesAreSortedWithTheFaces) {
  // One dot in front of a square and one behind it.
  auto* dots = new ("test", __LINE__, "dots") worldSaturnRingDot[PARTICLES_PER_SET];
  for (int i = 0; i < PARTICLES_PER_SET; ++i) dots[i].z = -500;  // behind the eye
  dots[0].x = -5, dots[0].z = -50;
  dots[1].x = 5, dots[1].z = 50;
  particleSets[0] = dots;
  for (auto& ramp : trailRamps)
    for (uint32_t& c : ramp) c = 0x00FF00;
  TestScene s({makeSquare(30, 0, 0, 0)}, 2 * PARTICLES_PER_SET);
  s.object(0).shadingMode = SHADE_TEXTURE;
  s.object(0).texture = blue.data();
  s.project();
  renderScene(s.scene, RENDER_VARIANT_C);
  const int x0 = static_cast<int>(std::lrint(dots[0].sx)), x1 = static_cast<int>(std::lrint(dots[1].sx));
  EXPECT_EQ(frame.at(x0, 100), 0x00FF00u);  // in front: over the square
  EXPECT_EQ(frame.at(x1, 100), 0x0000FFu);  // behind: painted over
  EXPECT_EQ(dots[2].trailIndex, 0);         // invisible dots are not touched
  // Variant A ignores the particles.
  frame.pixels.assign(64000, 0);
  renderScene(s.scene, RENDER_VARIANT_A);
  EXPECT_EQ(countColour(frame, 0x00FF00), 0);
  particleSets[0] = nullptr;
  delete[] dots;
}

}  // namespace
