/*
 * Checks scene building: initVertex, makeAxes and makeObserver, addMeshObjects turning mesh lists
 * into objects with frames and rest coordinates, face sort tables sized to the scene,
 * numberedText, and the output and exit codes when allocation fails, a scene overfills or a face
 * names a missing vertex. The fixture resets the mesh object counter so axis ids start at 0 in
 * each test.
 */
#include "engine/world.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>

#include "diag/hrmemio.h"
#include "engine/transform.h"
#include "tests/engine/engine_fixtures.h"

namespace {

using enginetest::OwnedMesh;

#if defined(__SANITIZE_ADDRESS__)
// Set under AddressSanitizer; skips the impossible-size allocations.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct World : testing::Test {
  void SetUp() override {
    initAngleTables();
    resetMeshObjectCounter();
  }
};

// Two meshes: a triangle at position (10, 20, 30) and a quad, with edge texture coordinates.
struct TwoMeshes {
  OwnedMesh tri, quad;
  const worldMeshData* list[2];
  worldMeshList meshes{2, list};
  TwoMeshes() {
    // Entries are x, y, z, then u and v in 8.8 fixed point: 0x0100 is 1.0, 0x8080 is 128.5, 0xFFFF
    // is 255.99609375.
    tri.vertices = {{1, 2, 3, 0x0100, 0xFFFF}, {-4, 5, 6, 0, 0x8080}, {7, -8, 9, 0xFFFF, 0}};
    tri.faces = {{0, 1, 2}};
    tri.position[0] = 10, tri.position[1] = 20, tri.position[2] = 30;
    quad.vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 1, 0, 0, 0}};
    quad.faces = {{0, 1, 2}, {0, 2, 3}};
    list[0] = tri.finish();
    list[1] = quad.finish();
  }
};

// With nullptr a zeroed vertex is made; with a vertex it is returned and only world and rest
// positions change.
TEST_F(World, InitVertexSetsWorldAndRestAndNothingElse) {
  worldVertex* v = initVertex(nullptr, 1.5, -2.25, 0.1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->x, 1.5f);
  EXPECT_EQ(v->rx, 1.5f);
  EXPECT_EQ(v->y, -2.25f);
  EXPECT_EQ(v->ry, -2.25f);
  EXPECT_EQ(v->z, 0.1f);  // converted to f32
  EXPECT_EQ(v->rz, 0.1f);
  EXPECT_EQ(v->nx, 0.0f);
  EXPECT_EQ(v->ny, 0.0f);
  EXPECT_EQ(v->nz, 0.0f);
  EXPECT_EQ(v->u, 0.0f);
  EXPECT_EQ(v->v, 0.0f);
  EXPECT_EQ(v->visible, 0);
  // An existing vertex keeps its other fields.
  v->u = 3.0f;
  v->visible = 1;
  EXPECT_EQ(initVertex(v, 4, 5, 6), v);
  EXPECT_EQ(v->u, 3.0f);
  EXPECT_EQ(v->visible, 1);
  EXPECT_EQ(v->rz, 6.0f);
  checkedFree(v, "test", __LINE__);
}

TEST_F(World, MakeAxesAndObserver) {
  // Points run origin, forward, right, up: right (2,0,0), up (0,3,0), forward (0,0,4).
  worldAxes* axes = makeAxes(7, 2.0, 3.0, 4.0);
  ASSERT_NE(axes, nullptr);
  EXPECT_EQ(axes->id, 7);
  EXPECT_EQ(axes->owner, nullptr);
  const float expect[4][3] = {{0, 0, 0}, {0, 0, 4}, {2, 0, 0}, {0, 3, 0}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(axes->points[k].x, expect[k][0]) << k;
    EXPECT_EQ(axes->points[k].y, expect[k][1]) << k;
    EXPECT_EQ(axes->points[k].z, expect[k][2]) << k;
  }
  checkedFree(axes, "test", __LINE__);

  // Eye on the -z axis aimed at the origin: forward +z, right +x scaled by the half width.
  worldObserver* observer = makeObserver(0, 0, -10, 1.33, 1.0);
  ASSERT_NE(observer, nullptr);
  EXPECT_EQ(observer->axes->id, 0);
  EXPECT_EQ(observer->aux, nullptr);
  EXPECT_FLOAT_EQ(observer->halfWidth, 1.33f);
  const worldAxes& o = *observer->axes;
  // Forward is one unit toward the target, -10 + 1 = -9; right and up keep the eye's z.
  EXPECT_EQ(o.origin.z, -10.0f);
  EXPECT_FLOAT_EQ(o.forward.z, -9.0f);
  EXPECT_FLOAT_EQ(o.right.x, 1.33f);
  EXPECT_FLOAT_EQ(o.up.y, 1.0f);
  EXPECT_FLOAT_EQ(o.right.z, -10.0f);
  EXPECT_FLOAT_EQ(o.up.z, -10.0f);
  worldScene* scene = newScene(0);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(setSceneObserver(scene, observer), observer);
  EXPECT_EQ(scene->observer, observer);
  freeScene(scene);
}

TEST_F(World, AddMeshObjectsBuildsObjectsInOrder) {
  TwoMeshes m;
  worldScene* scene = newScene(2);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->count, 0);
  EXPECT_EQ(scene->sortTable, nullptr);
  setSceneObserver(scene, makeObserver(0, 0, -100, 1.33, 1.0));

  // Returns the last object added; axes are numbered from the counter.
  worldObject* last = addMeshObjects(scene, &m.meshes);
  ASSERT_EQ(scene->count, 2);
  EXPECT_EQ(last, scene->objects[1]);
  const worldObject& tri = *scene->objects[0];
  EXPECT_EQ(tri.axes->id, 0);
  EXPECT_EQ(scene->objects[1]->axes->id, 1);
  EXPECT_EQ(tri.axes->owner, &tri);
  EXPECT_EQ(tri.shadingMode, 0u);
  EXPECT_EQ(tri.texture, nullptr);
  ASSERT_EQ(tri.vertexCount, 3);
  ASSERT_EQ(tri.faceCount, 1);
  EXPECT_EQ(tri.faces[0].a, 0);
  EXPECT_EQ(tri.faces[0].c, 2);
  EXPECT_EQ(tri.faces[0].reserved, 0);

  // The frame moved to the mesh position; world = mesh coordinates, rest = world - origin.
  EXPECT_EQ(tri.axes->origin.x, 10.0f);
  // Unit axes at (10, 20, 30): forward z is 31, and rest of (1, 2, 3) is (-9, -18, -27).
  EXPECT_EQ(tri.axes->forward.z, 31.0f);
  EXPECT_EQ(tri.axes->right.x, 11.0f);
  EXPECT_EQ(tri.axes->up.y, 21.0f);
  const worldVertex& v0 = tri.vertices[0];
  EXPECT_EQ(v0.x, 1.0f);
  EXPECT_EQ(v0.rx, -9.0f);
  EXPECT_EQ(v0.ry, -18.0f);
  EXPECT_EQ(v0.rz, -27.0f);
  // 8.8 texels.
  EXPECT_EQ(v0.u, 1.0f);
  EXPECT_EQ(v0.v, 255.99609375f);
  EXPECT_EQ(tri.vertices[1].v, 128.5f);

  // A second list continues the numbering; the scene's room is respected.
  worldMeshList empty{0, nullptr};
  // An empty list adds nothing and gives nullptr.
  EXPECT_EQ(addMeshObjects(scene, &empty), nullptr);
  EXPECT_EQ(scene->count, 2);
  freeScene(scene);
}

// 31 x 12 quads, two triangles each, give 744 faces; capacity is faces plus extra, 744 + 600 =
// 1344.
TEST_F(World, FaceSortTableCoversAllFacesPlusExtra) {
  OwnedMesh big = enginetest::makeTorus(31, 12, 40, 10);  // 744 faces
  const worldMeshData* list[1] = {big.finish()};
  worldMeshList meshes{1, list};
  worldScene* scene = newScene(1);
  addMeshObjects(scene, &meshes);
  ASSERT_EQ(scene->objects[0]->faceCount, 744);
  for (auto [extra, expected] : {std::pair{0, 744u}, {600, 1344u}}) {
    face_sort_table* table = newFaceSortTable(scene, extra);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->capacity, expected);
    EXPECT_EQ(scene->sortTable, table);
    // The entries are usable over their whole length.
    table->entries[expected - 1].key = 1.0f;
  }
  freeScene(scene);
}

// The number is appended in decimal, sign included.
TEST_F(World, NumberedText) {
  for (auto [text, n, expected] : {std::tuple{"layer", 0, "layer0"}, {"tex", 123, "tex123"},
                                   {"", -7, "-7"}, {"a", 2147483647, "a2147483647"}}) {
    char* s = numberedText(text, n);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, expected);
    checkedFree(s, "test", __LINE__);
  }
}

// Each failure prints its site to the error stream, captured through stdout, and gives nullptr.
// The child caps its address space at 2^32 bytes so the INT32_MAX object array fails.
TEST_F(World, FailedAllocationsAreReportedWithSiteAndGiveNull) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer allocator aborts on impossible sizes";
  const size_t huge = size_t{1} << 61;
  testing::internal::CaptureStdout();
  setErrorStream(stdout);
  EXPECT_EQ(allocText(huge * 4), nullptr);
  EXPECT_EQ(allocVertices(huge), nullptr);
  EXPECT_EQ(allocFaces(huge), nullptr);
  setErrorStream(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n memory callocation error: allokacja tekstu, file: src\\hrolists, line: 24"
            "\n memory callocation error: allokacja wierzcholka, file: src\\hrolists, line: 30"
            "\n memory callocation error: allokacja sciany, file: src\\hrolists, line: 36");

  // A scene whose record is had but whose object array is not gives null and keeps nothing.
  EXPECT_EXIT(
      {
        setErrorStream(stderr);
        rlimit lim{};
        getrlimit(RLIMIT_AS, &lim);
        lim.rlim_cur = size_t{1} << 32;
        setrlimit(RLIMIT_AS, &lim);
        exit(newScene(INT32_MAX) == nullptr ? 0 : 3);
      },
      testing::ExitedWithCode(0),
      "memory callocation error: allokacja obiektow sceny, file: src.hrolists, line: 63");
}

// In children with messages on stderr, two meshes into room for one fail the capacity assertion,
// and face index 4 on four vertices the vertex one, both exiting 1.
TEST_F(World, SceneRoomAndFaceIndicesAreChecked) {
  TwoMeshes m;
  EXPECT_EXIT(
      {
        setMessageStream(stderr);
        worldScene* scene = newScene(1);
        addMeshObjects(scene, &m.meshes);
      },
      testing::ExitedWithCode(1), "ASSERT\\(\\): File: .*capacity");
  m.quad.faces[1].c = 4;  // names a fifth vertex of a four-vertex mesh
  EXPECT_EXIT(
      {
        setMessageStream(stderr);
        worldScene* scene = newScene(2);
        addMeshObjects(scene, &m.meshes);
      },
      testing::ExitedWithCode(1), "ASSERT\\(\\): File: .*vertex");
}

// The tagged array new must leave every field zero, trail entries included.
TEST(WorldParticle, ConstructedZeroed) {
  auto* dots = new ("test", __LINE__, "dots") worldSaturnRingDot[3];
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dots[i].colour, 0u);
    EXPECT_EQ(dots[i].trailIndex, 0);
    EXPECT_EQ(dots[i].visible, 0);
    for (const auto& t : dots[i].trail) EXPECT_EQ(t.x | t.y | int32_t(t.colour), 0);
  }
  delete[] dots;
}

}  // namespace
