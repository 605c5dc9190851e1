/*
 * Checks the transform module against exact numbers: angle tables of 1024 steps per turn,
 * rotations by index or degrees on world, rest or normal triples, translation and scaling, moving
 * between rest frame and world, vertex normals, aiming an observer with lookAt, and projecting
 * scenes and particle sets. The fixture refills the tables before each test, since rotations,
 * lookAt and projection read them. Vertices come from at(), so a triple a call must not touch
 * still equals the input.
 */
#include "engine/transform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "diag/hrmemio.h"
#include "engine/render.h"
#include "tests/engine/engine_fixtures.h"

namespace {

struct Transform : testing::Test {
  void SetUp() override { initAngleTables(); }
};

// World, rest and normal triples all get the point; every other field stays zero.
worldVertex at(float x, float y, float z) {
  worldVertex v{};
  v.x = v.rx = x;
  v.y = v.ry = y;
  v.z = v.rz = z;
  v.nx = x, v.ny = y, v.nz = z;
  return v;
}

// 256 is a quarter turn, 512 a half, 768 three quarters; one step is 360/1024 = 0.3515625 degrees.
// Entries must equal the double sine rounded to f32, and 1018 = 1024 - 6 mirrors index 6.
TEST_F(Transform, AngleTables) {
  EXPECT_EQ(cosTable[0], 1.0f);
  EXPECT_EQ(sinTable[0], 0.0f);
  EXPECT_EQ(sinTable[256], 1.0f);
  EXPECT_EQ(cosTable[512], -1.0f);
  EXPECT_EQ(sinTable[768], -1.0f);
  EXPECT_EQ(sinTable[1], static_cast<float>(std::sin(0.3515625 * M_PI / 180.0)));
  EXPECT_EQ(cosTable[1018], cosTable[6]);
  EXPECT_EQ(sinTable[1018], -sinTable[6]);
}

// Quarter and half turns about each axis, by table index and in degrees, on positions and normals.
TEST_F(Transform, RotationsTurnTheRightWay) {
  using Rotate = void (*)(worldVertex*, int, int, int);
  using RotateDeg = void (*)(worldVertex*, int, int, double);
  using RotateN = void (*)(worldVertex*, int, int);
  struct Case {
    const char* name;
    Rotate byIndex;
    RotateDeg byDegrees;
    RotateN normals;
    int angle;
    float in[3], out[3];
  } cases[] = {
      {"z 256", rotateVerticesZ, rotateVerticesZDeg, rotateNormalsZ, 256, {1, 0, 0}, {0, 1, 0}},
      {"z 512", rotateVerticesZ, rotateVerticesZDeg, rotateNormalsZ, 512, {3, 4, 5}, {-3, -4, 5}},
      {"x 256", rotateVerticesX, rotateVerticesXDeg, rotateNormalsX, 256, {0, 1, 0}, {0, 0, 1}},
      {"y 256", rotateVerticesY, rotateVerticesYDeg, rotateNormalsY, 256, {0, 0, 1}, {1, 0, 0}},
      {"y -256", rotateVerticesY, rotateVerticesYDeg, rotateNormalsY, 768, {0, 0, 1}, {-1, 0, 0}},
      {"x 0", rotateVerticesX, rotateVerticesXDeg, rotateNormalsX, 0, {7, -8, 9}, {7, -8, 9}},
  };
  // For "z 256", (1,0,0) goes to (0,1,0) and the degrees call gets 256 * 360 / 1024 = 90.0; index
  // 768 acts as -256.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    worldVertex v[2] = {at(c.in[0], c.in[1], c.in[2]), at(c.in[0], c.in[1], c.in[2])};
    c.byIndex(&v[0], SELECT_WORLD, 1, c.angle);
    c.byDegrees(&v[1], SELECT_REST, 1, c.angle * (360.0 / 1024.0));
    c.normals(&v[0], 1, c.angle);
    // Each triple is read as three floats from its first field, so x, y, z (and the r and n
    // triples) must stay adjacent in worldVertex.
    const float* got[3] = {&v[0].x, &v[1].rx, &v[0].nx};
    for (const float* g : got) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(g[k], c.out[k], 1e-6f) << k;
    }
    // The other position stayed where it was.
    EXPECT_EQ(v[0].rx, c.in[0]);
    // v[1] was turned only in its rest triple, so its world and normal triples keep the input.
    EXPECT_EQ(v[1].x, c.in[0]);
    EXPECT_EQ(v[1].nx, c.in[0]);
  }
  // Index 0 leaves positions bit for bit.
  worldVertex v = at(0.1f, 1e-30f, -3.3f);
  // Index 0 must keep exact bits, even for 1e-30.
  rotateVerticesZ(&v, SELECT_WORLD, 1, 0);
  EXPECT_EQ(v.x, 0.1f);
  EXPECT_EQ(v.y, 1e-30f);
}

// The products must be formed wider than f32 and rounded once; the point makes plain f32
// arithmetic differ, so EXPECT_NE tells the two apart.
TEST_F(Transform, RotationRoundsOnceFromExtendedProducts) {
  // A point where rounding each f32 product before the difference gives another result.
  const float x = 0x1.5ab64ap+15f, y = 0x1.18deaap+18f;
  worldVertex v = at(x, y, 0.0f);
  rotateVerticesZ(&v, SELECT_WORLD, 1, 3);
  const float cf = cosTable[3], sf = sinTable[3];
  const long double c = cf, s = sf;
  EXPECT_EQ(v.x, static_cast<float>(c * x - s * y));
  EXPECT_NE(v.x, cf * x - sf * y);
  EXPECT_EQ(v.y, static_cast<float>(s * x + c * y));
}

// makeAxes(0, 1, 2, 3) puts right at x = 1, up at y = 2, forward at z = 3. Scaling acts about the
// world origin: (0+10)*2 = 20, (1+10)*2 = 22, (2+20)*1 = 22, (3+30)*0.5 = 16.5.
TEST_F(Transform, TranslateScaleAndAxisPoints) {
  worldAxes* axes = makeAxes(0, 1, 2, 3);
  translateVertices(axes->points, SELECT_WORLD, 4, 10, 20, 30);
  scaleVertices(axes->points, SELECT_WORLD, 4, 2, 1, 0.5f);
  EXPECT_EQ(axes->origin.x, 20.0f);
  EXPECT_EQ(axes->right.x, 22.0f);
  EXPECT_EQ(axes->up.y, 22.0f);
  EXPECT_EQ(axes->forward.z, 16.5f);
  EXPECT_EQ(axes->forward.rz, 3.0f);  // rest positions untouched
  checkedFree(axes, "test", __LINE__);
}

// Unit axes moved by (100, 200, 300): worldFromRest adds the offset, 1 + 100 = 101, and
// restFromWorld subtracts it, 0 - 100 = -100, leaving u and normals alone.
TEST_F(Transform, WorldFromRestAndBack) {
  worldObject object{};
  worldVertex v[2] = {at(1, 2, 3), at(-1, -2, -3)};
  v[0].u = 5, v[0].nx = 0.25f;
  object.vertexCount = 2;
  object.vertices = v;
  object.axes = makeAxes(0, 1, 1, 1);
  translateVertices(object.axes->points, SELECT_WORLD, 4, 100, 200, 300);
  worldFromRest(&object);
  EXPECT_EQ(v[0].x, 101.0f);
  EXPECT_EQ(v[1].z, 297.0f);
  v[1].x = 0;
  restFromWorld(&object);
  EXPECT_EQ(v[1].rx, -100.0f);
  EXPECT_EQ(v[0].rz, 3.0f);
  EXPECT_EQ(v[0].u, 5.0f);
  EXPECT_EQ(v[0].nx, 0.25f);
  // Scale then offset: u = 5 * 2 + 1 = 11, v = 0 * 3 - 1 = -1.
  scaleOffsetTexCoords(&object, 2, 3, 1, -1);
  EXPECT_EQ(v[0].u, 11.0f);
  EXPECT_EQ(v[0].v, -1.0f);
  checkedFree(object.axes, "test", __LINE__);
}

// The expectations match each face adding its unit normal (b - a) x (c - b) to its vertices, each
// sum then normalised.
TEST_F(Transform, VertexNormals) {
  // Two faces of a roof meeting at the ridge (vertices 1, 2), a zero-area face on vertices 3 and
  // 5 only, and vertex 4 used by nothing.
  worldVertex all[7] = {at(0, 0, 0), at(1, 1, 0), at(1, 1, 1), at(5, 5, 5),
                        at(9, 9, 9), at(5, 5, 5), at(2, 0, 0)};
  worldFace faces[] = {{0, 1, 2, 0}, {6, 2, 1, 0}, {3, 5, 3, 0}};
  worldObject object{};
  object.vertexCount = 7;
  object.faceCount = 3;
  object.vertices = all;
  object.faces = faces;
  computeObjectNormals(&object);
  const float r = static_cast<float>(1 / std::sqrt(2.0));
  // Face 0: (1,1,0) x (0,0,1) = (1,-1,0); face 1: (-1,1,1) x (0,0,-1) = (-1,-1,0).
  EXPECT_NEAR(all[0].nx, r, 1e-7f);
  EXPECT_NEAR(all[0].ny, -r, 1e-7f);
  EXPECT_NEAR(all[6].nx, -r, 1e-7f);
  // The ridge averages both: straight down.
  EXPECT_NEAR(all[1].nx, 0.0f, 1e-7f);
  EXPECT_NEAR(all[1].ny, -1.0f, 1e-7f);
  EXPECT_EQ(all[2].nz, 0.0f);
  // at() set these normals to 5 or 9, so zeros show the degenerate face gives no direction (not
  // NaN) and an unused vertex is cleared.
  for (int i : {3, 4, 5}) {
    EXPECT_EQ(all[i].nx, 0.0f) << i;
    EXPECT_EQ(all[i].ny, 0.0f) << i;
    EXPECT_EQ(all[i].nz, 0.0f) << i;
  }
}

// Unit directions from the eye; right is scaled by makeObserver's fourth argument and up by its
// fifth.
struct LookAtCase {
  const char* name;
  float eye[3], target[3];
  float forward[3], right[3], up[3];  // axis vectors expected, before scaling by hw and hh
};

// In every case right = up x forward, e.g. along x: (0,1,0) x (1,0,0) = (0,0,-1).
TEST_F(Transform, LookAt) {
  const LookAtCase cases[] = {
      {"ahead", {0, 0, -10}, {0, 0, 5}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"straight up", {1, 2, 3}, {1, 9, 3}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {"straight down", {1, 2, 3}, {1, -9, 3}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {"along x", {0, 0, 0}, {4, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
  };
  for (const LookAtCase& c : cases) {
    SCOPED_TRACE(c.name);
    worldObserver* o = makeObserver(0, 0, -1, 1.33, 0.5);
    worldAxes& a = *o->axes;
    // All four points sit on the eye, so lookAt must rebuild the frame from eye and target alone.
    for (worldVertex& p : a.points) p.x = c.eye[0], p.y = c.eye[1], p.z = c.eye[2];
    lookAt(o, nullptr, c.target[0], c.target[1], c.target[2]);
    const float scale[3] = {1.0f, 1.33f, 0.5f};
    const float* want[3] = {c.forward, c.right, c.up};
    const worldVertex* got[3] = {&a.forward, &a.right, &a.up};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(got[k]->x - c.eye[0], want[k][0] * scale[k], 1e-6f) << k;
      EXPECT_NEAR(got[k]->y - c.eye[1], want[k][1] * scale[k], 1e-6f) << k;
      EXPECT_NEAR(got[k]->z - c.eye[2], want[k][2] * scale[k], 1e-6f) << k;
    }
    checkedFree(o->axes, "test", __LINE__);
    checkedFree(o, "test", __LINE__);
  }
}

// The target frame's origin (1, 1, 1) is aimed at, so forward runs along (-239, -329, 201);
// forward and up must have length 1, right 1.33, all mutually orthogonal.
TEST_F(Transform, LookAtFrameIsOrthogonalAndTargetAtEyeChangesNothing) {
  worldObserver* o = makeObserver(240, 330, -200, 1.33, 1.0);
  worldAxes target{};
  target.origin = at(1, 1, 1);
  lookAt(o, &target, 99, 99, 99);  // the frame wins over the loose point
  const worldAxes& a = *o->axes;
  const double f[3] = {a.forward.x - a.origin.x, a.forward.y - a.origin.y, a.forward.z - a.origin.z};
  const double r[3] = {a.right.x - a.origin.x, a.right.y - a.origin.y, a.right.z - a.origin.z};
  const double u[3] = {a.up.x - a.origin.x, a.up.y - a.origin.y, a.up.z - a.origin.z};
  auto dot = [](const double* p, const double* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
  EXPECT_NEAR(dot(f, f), 1.0, 1e-4);
  EXPECT_NEAR(dot(r, r), 1.33 * 1.33, 1e-4);
  EXPECT_NEAR(dot(u, u), 1.0, 1e-4);
  EXPECT_NEAR(dot(f, r), 0.0, 1e-4);
  EXPECT_NEAR(dot(f, u), 0.0, 1e-4);
  EXPECT_NEAR(dot(r, u), 0.0, 1e-4);
  EXPECT_GT(u[1], 0.0);  // up stays up
  // Forward points at (1, 1, 1).
  EXPECT_GT(f[2], 0.0);
  EXPECT_NEAR(f[0] / f[2], -239.0 / 201.0, 1e-3);  // f32 points near 330
  EXPECT_NEAR(f[1] / f[2], -329.0 / 201.0, 1e-3);

  // Aiming at the eye itself gives a zero direction; x and z must not change.
  const worldAxes before = a;
  lookAt(o, nullptr, 240, 330, -200);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(before.points[k].x, a.points[k].x);
    EXPECT_EQ(before.points[k].z, a.points[k].z);
  }
  checkedFree(o->axes, "test", __LINE__);
  checkedFree(o, "test", __LINE__);
}

// A scene with one object of the given world points and an observer at the origin looking +z.
struct ProjectionScene {
  worldScene* scene = newScene(1);
  worldObject* object = allocObject();
  explicit ProjectionScene(std::initializer_list<worldVertex> points) {
    // Starting at (0, 0, -1) aimed at the origin, then moved by (0, 0, 1): eye at the origin,
    // forward +z.
    setSceneObserver(scene, makeObserver(0, 0, -1, 1.33, 1.0));
    lookAt(scene->observer, nullptr, 0, 0, 0);
    translateVertices(scene->observer->axes->points, SELECT_WORLD, 4, 0, 0, 1);
    object->axes = makeAxes(0, 1, 1, 1);
    object->vertexCount = static_cast<uint16_t>(points.size());
    object->vertices = allocVertices(points.size());
    int i = 0;
    for (const worldVertex& p : points) object->vertices[i++] = p;
    scene->objects[scene->count++] = object;
  }
  ~ProjectionScene() { freeScene(scene); }
};

// Screen centre (160, 100): x/z = 1.33, the half width, lands on sx = 320; y/z = 1 on sy = 0, so y
// grows downward; (-2.66, -1, 2) gives (0, 150).
TEST_F(Transform, ProjectScene) {
  // Preset screen values show that points at z = 0 or behind lose visible but keep sx and sy.
  worldVertex stale = at(0, 0, 0);
  stale.sx = -5, stale.sy = -6, stale.visible = 1;
  worldVertex behind = stale;
  behind.z = -3;
  ProjectionScene s({at(0, 0, 7), at(1.33f * 4, 0, 4), at(0, 4, 4), at(-1.33f * 2, -1, 2), stale,
                     behind});
  projectScene(s.scene, 320, 200, 1, 1);
  const worldVertex* v = s.object->vertices;
  struct {
    float sx, sy;
  } expected[] = {{160, 100}, {320, 100}, {160, 0}, {0, 150}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].visible, 1) << i;
    EXPECT_NEAR(v[i].sx, expected[i].sx, 1e-4f) << i;
    EXPECT_NEAR(v[i].sy, expected[i].sy, 1e-4f) << i;
  }
  EXPECT_EQ(v[0].sx, 160.0f);  // straight ahead is exact
  EXPECT_EQ(v[0].sy, 100.0f);
  // In the eye plane and behind: invisible, screen position left as it was.
  for (int i : {4, 5}) {
    EXPECT_EQ(v[i].visible, 0) << i;
    EXPECT_EQ(v[i].sx, -5.0f) << i;
    EXPECT_EQ(v[i].sy, -6.0f) << i;
  }
  // Zoom scales about the centre; odd sizes halve by truncation.
  projectScene(s.scene, 321, 201, 2, 0.5f);
  // Matches centre (160, 100) with span 160.5 * 2 across and 100.5 * 0.5 down: 160 + 321 and 100 -
  // 50.25.
  EXPECT_NEAR(v[1].sx, 160 + 321.0f, 1e-3f);
  EXPECT_NEAR(v[2].sy, 100 - 50.25f, 1e-3f);
}

// Eye at the origin, so depth is z: above 500 DOT_FAR, above 350 DOT_MIDDLE, else DOT_NEAR; behind
// the eye keeps its colour and is invisible.
TEST_F(Transform, ParticleColourFollowsDistance) {
  ProjectionScene s({at(0, 0, 1)});
  worldSaturnRingDot* dots = new ("test", __LINE__, "dots") worldSaturnRingDot[PARTICLES_PER_SET];
  const struct {
    float z;
    uint32_t colour;
  } cases[] = {{500.5f, DOT_FAR}, {500.0f, DOT_MIDDLE}, {350.5f, DOT_MIDDLE},
               {350.0f, DOT_NEAR}, {1.0f, DOT_NEAR},    {-600.0f, 0x123456}};
  // Every dot gets depth 1000; the last one turning DOT_FAR shows the whole set is coloured.
  for (int i = 0; i < PARTICLES_PER_SET; ++i) dots[i].z = 1000.0f;
  for (int i = 0; i < 6; ++i) {
    dots[i].z = cases[i].z;
    dots[i].colour = 0x123456;
  }
  // particleSets is shared: empty slot 0 must be skipped, and slot 1 is cleared before delete[] so
  // nothing reads freed dots.
  particleSets[0] = nullptr;
  particleSets[1] = dots;
  projectSceneWithParticles(s.scene, 320, 200, 1, 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dots[i].colour, cases[i].colour) << cases[i].z;
  EXPECT_EQ(dots[0].visible, 1);
  EXPECT_EQ(dots[0].sx, 160.0f);
  EXPECT_EQ(dots[5].visible, 0);
  EXPECT_EQ(dots[PARTICLES_PER_SET - 1].colour, DOT_FAR);
  EXPECT_EQ(s.object->vertices[0].visible, 1);  // the objects were projected too
  particleSets[1] = nullptr;
  delete[] dots;
}

}  // namespace
