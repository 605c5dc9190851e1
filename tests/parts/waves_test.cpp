#include "src/parts/waves.h"

#include "diag/hrmemio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

TEST(Waves, GridShapeAndFirstHeights) {
  wavesScene* scene = wavesNewScene(3);
  ASSERT_NE(scene, nullptr);
  wavesObject* grid = makeWaveGrid(scene, 32, 32, 0.8f);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->vertexCount, 1024);
  EXPECT_EQ(grid->faceCount, 1922);
  EXPECT_EQ(scene->count, 1);
  // Set-up heights and texture coordinates.
  const wavesVertex& v = grid->vertices[3 * 32 + 5];
  EXPECT_FLOAT_EQ(v.z, static_cast<float>(std::sin(5 * 8.0 * M_PI / 32) * std::cos(3.0) * 0.8f));
  EXPECT_FLOAT_EQ(v.u, (32 + 5) / 32.0f * 256.0f);
  EXPECT_FLOAT_EQ(v.v, (32 - 3) / 32.0f * 256.0f);
  EXPECT_EQ(grid->faces[0].a, 0);
  EXPECT_EQ(grid->faces[0].b, 33);
  EXPECT_EQ(grid->faces[0].c, 1);
  EXPECT_EQ(grid->faces[1].b, 32);

  const float a = 10.0f;
  wavePhase1 = wavePhase2 = 0;
  animateWaves(grid, a);
  EXPECT_EQ(wavePhase1, 19);
  EXPECT_EQ(wavePhase2, 32);
  EXPECT_FLOAT_EQ(grid->vertices[0].z, a * std::cos(19 * 2 * M_PI / 1024) * std::sin(32 * 2 * M_PI / 1024));
  EXPECT_FLOAT_EQ(grid->vertices[7 * 32 + 9].z, a * waveCOS[(19 + 128 * 7) % 1024] * waveSIN[(32 + 123 * 9) % 1024]);
  EXPECT_FLOAT_EQ(grid->vertices[0].x, 0.0f);  // only z moves
  wavesFreeScene(scene);
}

TEST(Waves, SkySphereMesh) {
  const wavesMeshData& m = wavesSkySphere();
  EXPECT_EQ(m.vertexCount, 130);
  EXPECT_EQ(m.faceCount, 256);
  std::set<int> used;
  for (int i = 0; i < m.vertexCount; ++i) {
    const wavesMeshVertex& v = m.vertices[i];
    double d = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    EXPECT_GE(d, 98.7);
    EXPECT_LE(d, 100.0);
  }
  for (int f = 0; f < m.faceCount; ++f)
    for (int k = 0; k < 3; ++k) {
      ASSERT_LT(m.faces[f][k], m.vertexCount);
      used.insert(m.faces[f][k]);
    }
  EXPECT_EQ(static_cast<int>(used.size()), 130);
  // The apex of the tetrahedron is there, with v at the top of the texture.
  bool apex = false;
  for (int i = 0; i < m.vertexCount; ++i)
    if (m.vertices[i].x == 0 && m.vertices[i].y == 0 && m.vertices[i].z == 100) apex = m.vertices[i].v == 65535;  // 256 texels, the most 8.8 holds
  EXPECT_TRUE(apex);
}

TEST(Waves, SkyFacesAreSeenFromInside) {
  // From the eye of the part, inside the sphere, every face in view passes the back-face test.
  wavesInitAngleTables();
  wavesScene* scene = wavesNewScene(1);
  wavesObject* sky = wavesAddMesh(scene, wavesSkySphere(), 0);
  ASSERT_NE(sky, nullptr);
  wavesScale(sky->vertices, 0, sky->vertexCount, 100.0f, 100.0f, 100.0f);
  scene->observer = wavesMakeObserver(0.0, 0.0, -370.0, 1.0, 1.0);
  const float targets[3][3] = {{0, 0, 0}, {1000, 0, -370}, {0, -1000, -370}};
  for (const auto& t : targets) {
    wavesLookAt(scene->observer, t[0], t[1], t[2]);
    wavesProjectScene(scene, 320, 200, 1.0f, 1.0f);
    int inView = 0;
    for (int f = 0; f < sky->faceCount; ++f) {
      const wavesFace& fc = sky->faces[f];
      const wavesVertex &a = sky->vertices[fc.a], &b = sky->vertices[fc.b], &c = sky->vertices[fc.c];
      if (!(a.visible && b.visible && c.visible)) continue;
      ++inView;
      EXPECT_GE((c.sx - b.sx) * (a.sy - b.sy) - (a.sx - b.sx) * (c.sy - b.sy), 0.0f) << f;
    }
    EXPECT_GT(inView, 50);
  }
  wavesFreeScene(scene);
}

TEST(Waves, HalfDegreeRotationsAndLookAt) {
  wavesInitAngleTables();
  wavesVertex v{};
  v.x = 1.0f;
  wavesRotateZ(&v, 0, 1, 180);  // 90 degrees
  EXPECT_NEAR(v.x, 0.0f, 1e-6);
  EXPECT_NEAR(v.y, 1.0f, 1e-6);
  wavesRotateZ(&v, 0, 1, -180);  // a negative index counts from 720
  EXPECT_NEAR(v.x, 1.0f, 1e-6);
  EXPECT_NEAR(v.y, 0.0f, 1e-6);

  wavesObserver* obs = wavesMakeObserver(0.0, 0.0, -370.0, 1.0, 1.0);
  ASSERT_NE(obs, nullptr);
  EXPECT_FLOAT_EQ(obs->axes->forward.z, -369.0f);
  wavesScene scene{};
  wavesObject* objects[1];
  wavesVertex points[1]{};
  wavesObject o{};
  o.vertexCount = 1;
  o.vertices = points;
  objects[0] = &o;
  scene.count = 1;
  scene.objects = objects;
  scene.observer = obs;
  wavesProjectScene(&scene, 320, 200, 1.0f, 1.0f);
  EXPECT_EQ(points[0].visible, 1u);
  EXPECT_FLOAT_EQ(points[0].sx, 160.0f);
  EXPECT_FLOAT_EQ(points[0].sy, 100.0f);
  checkedFree(obs->axes, "test", __LINE__);
  checkedFree(obs, "test", __LINE__);
}

}  // namespace
