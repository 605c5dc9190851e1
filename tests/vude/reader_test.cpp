// The 3D Studio reader: chunk walking, what each chunk stores, numbering of records and nodes,
// the work after each pass, and the refusal of damaged files.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/vude/scenes.h"

using namespace scenes;

namespace {

// A world with one triangle object "Tri", then whatever `more` writes in the editor chunk.
template <class More>
std::vector<uint8_t> worldFile(More more, uint32_t meshVersion = 3) {
  // The lambda runs after beginFile has opened the editor chunk and before endEditor closes it, so
  // every chunk it writes becomes a child of the editor chunk.
  tds::Writer w;
  // The second argument is the mesh version that the version tests vary; it defaults to 3, which
  // the reader accepts.
  w.beginFile(3, meshVersion);
  more(w);
  w.endEditor().end();
  // A writer failure is reported here, but the bytes are still returned, so the caller's own
  // checks then fail where the reader sees them.
  EXPECT_TRUE(w.ok());
  return w.data();
}

// The latest refusal's reason holds `part`.
::testing::AssertionResult reasonHolds(const std::string& part) {
  const std::string reason = VudeErrorReason();
  // A substring match lets a case name only the distinctive part of a longer message, such as the
  // offset and the chunk id.
  if (reason.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  // Both strings go into the failure so a mismatch can be read without a debugger.
  return ::testing::AssertionFailure() << "reason '" << reason << "' lacks '" << part << "'";
}

TEST_F(VudeTest, MeshVersionByteDecidesBeforeAnyChunk) {
  // Every case writes the same one-triangle world and changes only the mesh version; versions 0
  // and 1 are refused, and 2 and 3 load.
  struct Case {
    uint32_t version;
    int code;
  } cases[] = {{0, VUDE_ERR_VERSION},
               {1, VUDE_ERR_VERSION},
               {2, VUDE_OK},
               {3, VUDE_OK},
               {0x0100, VUDE_ERR_VERSION}};  // only the low byte counts
  // The fixture's world() replaces the previous case's lists, so each case's worldFirst check sees
  // only its own load.
  for (const Case& c : cases) {
    const auto bytes = worldFile(
        [](tds::Writer& w) {
          object(w, "Tri", triangle(), {{0, 1, 2, 0}});
        },
        c.version);
    // The writer is checked before the reader, so a failure here blames the layout. For 0x0100 the
    // stored low byte is 0, so that case is refused just like version 0.
    ASSERT_EQ(bytes[28], uint8_t(c.version));
    EXPECT_EQ(world(bytes), c.code) << "version " << c.version;
    // A refused file must leave no world list, and a loaded one must leave at least one record.
    EXPECT_EQ(scene->worldFirst != nullptr, c.code == VUDE_OK);
  }
  // A file too short to hold the version byte.
  EXPECT_EQ(world(std::vector<uint8_t>(28, 0)), VUDE_ERR_CORRUPTED);
}

// The version is the mesh version chunk inside the editor chunk wherever it stands, else the
// file version chunk; the first is the byte-28 rule for files laid out the usual way.
TEST_F(VudeTest, VersionIsTheMeshVersionChunkWhereverItStands) {
  // build writes the raw chunk tree and may ignore the version it is given; reason is a substring
  // expected in VudeErrorReason, and a successful case must also leave that text empty.
  struct Case {
    const char* what;
    void (*build)(tds::Writer&, uint32_t);
    uint32_t version;
    int code;
    const char* reason;
  } cases[] = {
      {"mesh version after other editor chunks",
       [](tds::Writer& w, uint32_t v) {
         // The file version chunk says 1, but the mesh version 3 written later in the editor chunk
         // wins, so the search covers every editor child and not only the first one.
         w.begin(tds::kMain).begin(tds::kVersion).u32(1).end().begin(tds::kEditor);
         w.begin(tds::kMasterScale).f32(1).end();
         object(w, "Tri", triangle(), {{0, 1, 2, 0}});
         w.begin(tds::kMeshVersion).u32(v).end();
       },
       3, VUDE_OK, ""},
      {"mesh version after other editor chunks, too old",
       [](tds::Writer& w, uint32_t v) {
         // The offset in the reason is where the value sits: the main header (6), the file version
         // chunk (10), the editor header (6) and the master scale chunk (10) put the mesh version
         // chunk at 32, and its value follows its 6-byte header at 38.
         w.begin(tds::kMain).begin(tds::kVersion).u32(3).end().begin(tds::kEditor);
         w.begin(tds::kMasterScale).f32(1).end();
         w.begin(tds::kMeshVersion).u32(v).end();
       },
       1, VUDE_ERR_VERSION, "mesh version 1 at offset 38"},
      {"editor chunk after the keyframer",
       [](tds::Writer& w, uint32_t v) {
         // The keyframer chunk comes before the editor chunk here, and the mesh version inside the
         // later editor chunk still decides.
         w.begin(tds::kMain).begin(tds::kKeyframer).end().begin(tds::kEditor);
         w.begin(tds::kMeshVersion).u32(v).end();
         object(w, "Tri", triangle(), {{0, 1, 2, 0}});
       },
       2, VUDE_OK, ""},
      {"file version only",
       [](tds::Writer& w, uint32_t v) {
         // With no mesh version, the file version chunk supplies 3 even though it is written after
         // the editor chunk closes.
         w.begin(tds::kMain).begin(tds::kEditor);
         object(w, "Tri", triangle(), {{0, 1, 2, 0}});
         w.end().begin(tds::kVersion).u32(v).end();
       },
       3, VUDE_OK, ""},
      {"file version only, too old",
       [](tds::Writer& w, uint32_t v) {
         // Offset 12 is the file version's value: the main header is 6 bytes and the version
         // chunk's header another 6.
         w.begin(tds::kMain).begin(tds::kVersion).u32(v).end().begin(tds::kEditor);
       },
       1, VUDE_ERR_VERSION, "file version 1 at offset 12"},
      {"no version at all",
       [](tds::Writer& w, uint32_t) {
         // A file with neither version chunk is refused with a version error, not treated as
         // corrupted.
         w.begin(tds::kMain).begin(tds::kEditor);
         object(w, "Tri", triangle(), {{0, 1, 2, 0}});
       },
       0, VUDE_ERR_VERSION, "neither a mesh version nor a file version chunk"},
      {"mesh version nested deeper than the editor chunk does not count",
       [](tds::Writer& w, uint32_t v) {
         w.begin(tds::kMain).begin(tds::kVersion).u32(1).end().begin(tds::kEditor);
         // The mesh version inside a material is not a direct child of the editor chunk, so the
         // file version 1 governs and the load is refused.
         w.begin(tds::kMaterial).begin(tds::kMeshVersion).u32(v).end().end();
       },
       3, VUDE_ERR_VERSION, "file version 1"},
      {"version chunk without its value",
       [](tds::Writer& w, uint32_t) {
         // A mesh version chunk carrying only a u16 is 8 bytes, too short for its u32 value, and
         // that is reported as corruption. The chunk sits at 12, right after the main and editor
         // headers.
         w.begin(tds::kMain).begin(tds::kEditor).begin(tds::kMeshVersion).u16(3).end();
       },
       0, VUDE_ERR_CORRUPTED, "the mesh version chunk at offset 12 is 8 bytes"},
  };
  for (const Case& c : cases) {
    tds::Writer w;
    // Builders leave their chunks open; the loop that follows closes every remaining level so the
    // writer fills in each length.
    c.build(w, c.version);
    while (w.depth()) w.end();
    EXPECT_EQ(world(w.data()), c.code) << c.what;
    EXPECT_TRUE(reasonHolds(c.reason)) << c.what;
    // A successful load must clear the reason left by the failing case before it.
    if (c.code == VUDE_OK) {
      EXPECT_STREQ(VudeErrorReason(), "") << c.what;
    }
  }
}

// Only the main chunk is read: a file that does not open with it is not a scene, and bytes
// after it are not part of the scene.
TEST_F(VudeTest, TheMainChunkIsTheFile) {
  const auto good = worldFile([](tds::Writer& w) {
    object(w, "Tri", triangle(), {{0, 1, 2, 0}});
  });
  std::vector<uint8_t> padded = good;
  // Sixteen filler bytes after a complete main chunk are ignored by both passes, because only the
  // main chunk's stated length is read.
  padded.insert(padded.end(), 16, 0xee);
  ASSERT_EQ(world(padded), VUDE_OK);
  EXPECT_EQ(countWorld(VUDE_OBJECT), 1);
  ASSERT_EQ(motion(padded), VUDE_OK);

  // An image file's signature and header: its first two bytes, read as a chunk id, do not match
  // the main chunk's id, so the reader stops before looking at any version.
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                                    'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0,
                                    0, 0x1f, 0x15, 0xc4, 0x89};
  EXPECT_EQ(world(png), VUDE_ERR_CORRUPTED);
  EXPECT_TRUE(reasonHolds("opens with chunk id 0x5089, not the main chunk's id 0x4d4d"));
  std::vector<uint8_t> elf = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
  elf.resize(64, 0);
  elf[28] = 3;  // a version byte where the usual layout keeps it does not make it a scene
  EXPECT_EQ(world(elf), VUDE_ERR_CORRUPTED);
  EXPECT_TRUE(reasonHolds("opens with chunk id 0x457f"));
  // The right id but only 4 bytes in all, fewer than the 6-byte header that holds the length.
  EXPECT_EQ(world({0x4d, 0x4d, 6, 0}), VUDE_ERR_CORRUPTED);
  EXPECT_TRUE(reasonHolds("4 bytes, too short for the main chunk's header"));

  std::vector<uint8_t> cut = good;
  // With one byte dropped, the length stored in the main chunk exceeds the file's size by exactly
  // one, and the reason quotes both sizes.
  cut.resize(cut.size() - 1);
  EXPECT_EQ(world(cut), VUDE_ERR_CORRUPTED);
  EXPECT_TRUE(reasonHolds("the main chunk's length " + std::to_string(good.size()) +
                          " runs past the file's " + std::to_string(cut.size()) + " bytes"));
}

TEST_F(VudeTest, UnknownChunksAreSkippedWithTheirContents) {
  const auto bytes = worldFile([](tds::Writer& w) {
    w.begin(0x7012);  // a viewport record holding what looks like an object
    object(w, "Hidden", triangle(), {{0, 1, 2, 0}});
    w.end();
    w.begin(tds::kMasterScale).f32(1.0f).end();
    object(w, "Tri", triangle(), {{0, 1, 2, 0}});
  });
  ASSERT_EQ(world(bytes), VUDE_OK);
  // The unknown chunk 0x7012 is skipped whole, so the object nested inside it is never registered,
  // and the master scale and object chunks after it are still parsed.
  EXPECT_EQ(countWorld(VUDE_OBJECT), 1);
  EXPECT_NE(find<VudeObject>("Tri"), nullptr);
  EXPECT_EQ(find<VudeObject>("Hidden"), nullptr);
}

TEST_F(VudeTest, ColoursAreStoredByTheirContainer) {
  const auto bytes = worldFile([](tds::Writer& w) {
    w.begin(tds::kBackground).colorF(0.9f, 0.9f, 0.9f).end();  // dropped
    w.begin(tds::kAmbientLight).colorF(0.1f, 0.2f, 0.3f).end();
    material(w, "Red", 2);
    omni(w, "Lamp", {1, 2, 3}, 0.5f, 0.25f, 1.0f);
  });
  ASSERT_EQ(world(bytes), VUDE_OK);
  // The ambient light chunk makes a record under the fixed name "$AMBIENT$"; the background colour
  // makes none.
  const VudeAmbient* a = find<VudeAmbient>("$AMBIENT$");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->id, 1024);  // counter 0 + 1024
  EXPECT_FLOAT_EQ(a->color.r, 0.1f);
  EXPECT_FLOAT_EQ(a->color.b, 0.3f);
  EXPECT_EQ(countWorld(VUDE_AMBIENT), 1);  // the background made no record
  const VudeMaterial* m = find<VudeMaterial>("Red");
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->diffuse.r, 1.0f);  // 255 / 255
  // The constant is 1/255, so the helper's blue byte 51 is stored as 51/255, computed the same way
  // the reader does it so the float comparison is exact.
  EXPECT_FLOAT_EQ(m->diffuse.b, float(51 * 0.00392156862745098));
  // The helper's shading argument 2 maps to Gouraud shading.
  EXPECT_EQ(m->shading, VUDE_SHADE_GOURAUD);
  const VudeLight* l = find<VudeLight>("Lamp");
  ASSERT_NE(l, nullptr);
  // The light's colour is read as floats, so 0.25 is stored unchanged.
  EXPECT_FLOAT_EQ(l->color.g, 0.25f);
  // y and z exchanged.
  EXPECT_FLOAT_EQ(l->position.x, 1);
  EXPECT_FLOAT_EQ(l->position.y, 3);
  EXPECT_FLOAT_EQ(l->position.z, 2);
  // Ids in file order after the ambient: the material 1, the light 2.
  EXPECT_EQ(m->id, 1);
  // The ambient record took counter value 0 with its 1024 offset, so the ordinary numbering
  // continues at 1 for the material and 2 for the light.
  EXPECT_EQ(l->id, 2);
}

TEST_F(VudeTest, MaterialFieldsMapsAndPercentages) {
  const auto bytes = worldFile([](tds::Writer& w) {
    w.begin(tds::kMaterial);
    w.begin(tds::kMatName).str("Chrome").end();
    // A percentage chunk of 40 becomes 0.4 in the material.
    w.begin(tds::kMatShininess).percent(40).end();
    w.begin(tds::kMatTransparency).percent(25).end();
    // Each of these empty chunks only sets its flag bit in m->flags; they carry no data.
    w.empty(tds::kMatTwoSided).empty(tds::kMatWire).empty(tds::kMatFlag32);
    // The bump map chunk starts with its own percentage and then holds the map's sub-chunks up to
    // the end() that follows the angle.
    w.begin(tds::kBumpMap).percent(100);
    w.begin(tds::kMapFile).str("bump.tga").end();
    // Tiling bits 2 and 8 become VUDE_MAP_MIRROR and VUDE_MAP_NEGATIVE, as the check below shows.
    w.begin(tds::kMapTiling).u16(2 | 8).end();
    w.begin(tds::kMapUScale).f32(2.0f).end();
    w.begin(tds::kMapAngle).f32(45.0f).end();
    w.end();
    // Shading 4 maps to metal; this chunk comes after the map, so order within the material does
    // not matter.
    w.begin(tds::kMatShading).u16(4).end();
    w.end();
  });
  ASSERT_EQ(world(bytes), VUDE_OK);
  const VudeMaterial* m = find<VudeMaterial>("Chrome");
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->shininess, 0.4f);
  EXPECT_FLOAT_EQ(m->transparency, 0.25f);
  EXPECT_EQ(m->flags, VUDE_MAT_TWOSIDED | VUDE_MAT_WIREFRAME | VUDE_MAT_FLAG32);
  EXPECT_STREQ(m->bumpMap.filename, "bump.tga");
  EXPECT_EQ(m->bumpMap.flags, VUDE_MAP_MIRROR | VUDE_MAP_NEGATIVE);
  EXPECT_FLOAT_EQ(m->bumpMap.uScale, 2.0f);
  EXPECT_FLOAT_EQ(m->bumpMap.angle, 45.0f);
  // Maps the file never mentions keep a null filename rather than an empty one.
  EXPECT_EQ(m->textureMap.filename, nullptr);
  EXPECT_EQ(m->reflectionMap.filename, nullptr);
  EXPECT_EQ(m->shading, VUDE_SHADE_METAL);
}

TEST_F(VudeTest, CameraLensGivesFieldOfView) {
  struct Case {
    float lens, fov;
  } cases[] = {{50, 46}, {40, 60}, {20, 660.0f / 7}, {28, 840.0f / 11}, {200, 12}, {100, 24}};
  for (const Case& c : cases) {
    const auto bytes = worldFile([&](tds::Writer& w) {
      camera(w, "Cam", {0, -10, 0}, {0, 0, 0}, 5, c.lens);
    });
    ASSERT_EQ(world(bytes), VUDE_OK);
    const VudeCamera* cam = find<VudeCamera>("Cam");
    ASSERT_NE(cam, nullptr);
    EXPECT_NEAR(cam->fov, c.fov, 1e-4) << "lens " << c.lens;
    EXPECT_FLOAT_EQ(cam->roll, 5);
    EXPECT_FLOAT_EQ(cam->position.z, -10);  // file y becomes z
    // With no keyframer loaded, neither parent is set, and both stay -1.
    EXPECT_EQ(cam->parent1, -1);
    EXPECT_EQ(cam->parent2, -1);
    // Freeing the world after each case makes the next find see only that case's camera.
    VudeFreeWorld(scene);
  }
}

TEST_F(VudeTest, ObjectGeometryFlagsMaterialsAndMapping) {
  const auto bytes = worldFile([](tds::Writer& w) {
    material(w, "Skin", 1, "skin.tga");
    // The face's flag word 8|16|7 is reduced to FLAG8|FLAG16 in f.flags; the low three bits do not
    // appear there. Only two mapping pairs are given for three vertices.
    object(w, "Tri", {{0, 0, 0}, {2, 0, 0}, {0, 0, 4}}, {{0, 1, 2, 8 | 16 | 7}},
           {{0.5f, 0.25f}, {1, 1}}, "Skin");
  });
  ASSERT_EQ(world(bytes), VUDE_OK);
  const VudeObject* o = find<VudeObject>("Tri");
  const VudeMaterial* m = find<VudeMaterial>("Skin");
  ASSERT_TRUE(o && m);
  // The material is numbered 0 and the object 1, in file order.
  EXPECT_EQ(o->id, 1);
  EXPECT_EQ(o->parent, -1);
  ASSERT_EQ(o->vertexCount, 3);
  ASSERT_EQ(o->faceCount, 1);
  EXPECT_FLOAT_EQ(o->vertices[2].vert.y, 4);  // file z is up
  EXPECT_FLOAT_EQ(o->vertices[0].u, 0.5f);
  EXPECT_FLOAT_EQ(o->vertices[1].v, 1.0f);
  EXPECT_FLOAT_EQ(o->vertices[2].u, 0.0f);  // no coordinate given
  const VudeFace& f = o->faces[0];
  EXPECT_EQ(f.flags, VUDE_FACE_FLAG8 | VUDE_FACE_FLAG16);
  // The face's material group is resolved to both the record's id and a pointer to it.
  EXPECT_EQ(f.material, m->id);
  EXPECT_EQ(f.pmaterial, m);
  // Face corners are stored as pointers into the object's own vertex array, so pb is the vertex
  // named by the face's second index.
  EXPECT_EQ(f.pb, &o->vertices[1]);
  EXPECT_STREQ(m->textureMap.filename, "skin.tga");
  // Bounding box of the swapped positions.
  EXPECT_FLOAT_EQ(o->bboxMax.x, 2);
  // The file's z extent of 4 becomes the box's y, and the file's y of 0 becomes the box's z
  // minimum.
  EXPECT_FLOAT_EQ(o->bboxMax.y, 4);
  EXPECT_FLOAT_EQ(o->bboxMin.z, 0);
}

TEST_F(VudeTest, SharedVertexNormalIsTheAverageOfItsFaces) {
  // Two faces folded at a right angle along the edge 0-1: one in the file's z = 0 plane, one in
  // its y = 0 plane. In the library's axes (y up) their normals are (0, ±1, 0) and (0, 0, ±1).
  const auto bytes = worldFile([](tds::Writer& w) {
    // Vertex 4 belongs to no face, so its normal keeps its initial zeros.
    object(w, "Fold", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5}},
           {{0, 1, 2, 0}, {1, 0, 3, 0}});
  });
  ASSERT_EQ(world(bytes), VUDE_OK);
  const VudeObject* o = find<VudeObject>("Fold");
  ASSERT_NE(o, nullptr);
  const VudeVector n0 = o->faces[0].norm, n1 = o->faces[1].norm;
  EXPECT_NEAR(std::fabs(n0.y), 1, 1e-6);
  EXPECT_NEAR(std::fabs(n1.z), 1, 1e-6);
  // Vertices 0 and 1 are shared by both faces: the sum of the two unit face normals, (0, ±1, ±1),
  // normalised, gives ±1/√2 in y and z with the signs of the faces' own normals.
  for (int v : {0, 1}) {
    const VudeVector n = o->vertices[v].norm;
    const float k = 1.0f / std::sqrt(2.0f);
    EXPECT_NEAR(n.x, 0, 1e-6);
    EXPECT_NEAR(n.y, n0.y * k, 1e-6);
    EXPECT_NEAR(n.z, n1.z * k, 1e-6);
  }
  // A vertex used by one face only takes that face's normal unchanged.
  EXPECT_NEAR(o->vertices[2].norm.y, n0.y, 1e-6);  // used by one face only
  EXPECT_EQ(o->vertices[4].norm.x, 0.0f);          // used by no face
  EXPECT_EQ(o->vertices[4].norm.y, 0.0f);
}

TEST_F(VudeTest, LocalAxesMoveVerticesIntoObjectSpace) {
  // Object axes: x along the file's y, y along -x, z up; origin (10, 20, 30).
  const auto bytes = worldFile([](tds::Writer& w) {
    w.begin(tds::kNamedObject).str("Box");
    w.begin(tds::kTriMesh);
    w.begin(tds::kVertices).u16(1).vec(10, 21, 30).end();
    // Worked example: the vertex (10, 21, 30) minus the origin (10, 20, 30) is (0, 1, 0). That
    // lies entirely along the object's x axis (0, 1, 0), giving object coordinates (1, 0, 0),
    // which the y/z exchange leaves as they are.
    w.begin(tds::kLocalAxes).vec(0, 1, 0).vec(-1, 0, 0).vec(0, 0, 1).vec(10, 20, 30).end();
    w.end().end();
  });
  ASSERT_EQ(world(bytes), VUDE_OK);
  const VudeObject* o = find<VudeObject>("Box");
  ASSERT_NE(o, nullptr);
  // One unit along the object's x axis from its origin.
  EXPECT_NEAR(o->vertices[0].vert.x, 1, 1e-6);
  EXPECT_NEAR(o->vertices[0].vert.y, 0, 1e-6);
  EXPECT_NEAR(o->vertices[0].vert.z, 0, 1e-6);

  // Axes that are not unit length and not the file's own: x = (1, 1, 0), y = (-2, 2, 0),
  // z = (0, 0, 3), origin (1, 2, 3). A vertex off every axis, (3, 1, 9) from the origin, gets
  // the coordinates d . axis / |axis|^2 along each: 4 / 2 = 2, -4 / 8 = -0.5, 27 / 9 = 3, which
  // with y and z exchanged are (2, 3, -0.5).
  const auto skewed = worldFile([](tds::Writer& w) {
    w.begin(tds::kNamedObject).str("Skew").begin(tds::kTriMesh);
    w.begin(tds::kVertices).u16(1).vec(4, 3, 12).end();
    w.begin(tds::kLocalAxes).vec(1, 1, 0).vec(-2, 2, 0).vec(0, 0, 3).vec(1, 2, 3).end();
    w.end().end();
  });
  ASSERT_EQ(world(skewed), VUDE_OK);
  const VudeObject* skew = find<VudeObject>("Skew");
  ASSERT_NE(skew, nullptr);
  EXPECT_NEAR(skew->vertices[0].vert.x, 2, 1e-6);
  EXPECT_NEAR(skew->vertices[0].vert.y, 3, 1e-6);
  EXPECT_NEAR(skew->vertices[0].vert.z, -0.5f, 1e-6);

  // The second axis has length 0, so the projection would divide by zero; the reader refuses the
  // file with a singular error that names the object.
  const auto singular = worldFile([](tds::Writer& w) {
    w.begin(tds::kNamedObject).str("Flat").begin(tds::kTriMesh);
    w.begin(tds::kVertices).u16(1).vec(1, 1, 1).end();
    w.begin(tds::kLocalAxes).vec(1, 0, 0).vec(0, 0, 0).vec(0, 0, 1).vec(0, 0, 0).end();
    w.end().end();
  });
  EXPECT_EQ(world(singular), VUDE_ERR_SINGULAR);
  EXPECT_TRUE(reasonHolds("an axis of object 'Flat' has length 0"));
  EXPECT_EQ(scene->worldFirst, nullptr);  // the failed pass left nothing
}

TEST_F(VudeTest, LongNamesKeepTheirFirst63Characters) {
  // 100 identical characters, of which the stored name keeps 63.
  const std::string longName(100, 'n');
  const auto bytes = worldFile([&](tds::Writer& w) {
    object(w, longName, triangle(), {{0, 1, 2, 0}});
  });
  ASSERT_EQ(world(bytes), VUDE_OK);
  // The world holds only this object, so the first world record is it.
  const VudeObject* o = static_cast<VudeObject*>(scene->worldFirst->data);
  EXPECT_EQ(std::string(o->name), longName.substr(0, 63));
}

TEST_F(VudeTest, ModelerFileWithManyKindsOfChunksLoads) {
  tds::Writer w;
  w.beginFile();
  w.begin(tds::kMasterScale).f32(1).end();
  // Chunks the reader has no entry for, such as this one and the viewport below, are skipped with
  // their contents.
  w.begin(0x1400).f32(0).end();                                    // shadow settings
  w.begin(0x7001).begin(0x7011).bytes("\0\0\0\0", 4).end().end();  // viewport
  material(w, "Metal", 4);
  material(w, "Gour", 2, "g.tga");
  for (int i = 0; i < 3; ++i)
    camera(w, "Camera0" + std::to_string(i + 1), {0, -100, 10}, {0, 0, 0}, 0, 35);
  omni(w, "Omni01", {0, 0, 50}, 1, 1, 1);
  w.begin(tds::kNamedObject).str("Spot01");
  w.begin(tds::kLight).vec(10, 10, 10).colorF(1, 1, 0);
  // Spot data: the target position, then hotspot 30 and falloff 45; the falloff is checked after
  // loading.
  w.begin(tds::kSpotLight).vec(0, 0, 0).f32(30).f32(45).end();
  w.begin(tds::kLightOuter).f32(200).end();
  w.begin(0x4625).end();  // spot roll, not in the table
  w.end().end();
  // A large mesh: a 100 x 150 grid of quads, 30,000 faces, with smoothing groups and mapping.
  {
    // 101 × 151 = 15,251 vertices fits the u16 count, and 100 × 150 quads of two triangles each
    // give the 30,000 faces.
    const int cols = 101, rows = 151;
    w.begin(tds::kNamedObject).str("Grid").begin(tds::kTriMesh);
    w.begin(tds::kVertices).u16(uint16_t(cols * rows));
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) w.vec(float(x), float(y), float((x * y) % 7));
    w.end();
    w.begin(tds::kMapCoords).u16(uint16_t(cols * rows));
    // u runs from 0 to 1 across the columns and v from 0 to 1 across the rows.
    for (int i = 0; i < cols * rows; ++i) w.f32(float(i % cols) / 100).f32(float(i / cols) / 150);
    w.end();
    w.begin(tds::kLocalAxes).vec(1, 0, 0).vec(0, 1, 0).vec(0, 0, 1).vec(0, 0, 0).end();
    w.begin(tds::kFaces).u16(30000);
    for (int y = 0; y + 1 < rows; ++y)
      for (int x = 0; x + 1 < cols; ++x) {
        const uint16_t a = uint16_t(y * cols + x);
        // Each quad is split into two triangles sharing the diagonal from a+1 to a+cols, and both
        // carry face flags 7.
        w.u16(a).u16(uint16_t(a + 1)).u16(uint16_t(a + cols)).u16(7);
        w.u16(uint16_t(a + 1)).u16(uint16_t(a + cols + 1)).u16(uint16_t(a + cols)).u16(7);
      }
    // The group gives "Gour" to two faces only, 0 and 29999, so face 1 is left with no material.
    w.begin(tds::kFaceMaterial).str("Gour").u16(2).u16(0).u16(29999).end();
    w.begin(tds::kSmoothGroups);
    // One 32-bit smoothing word per face, 30,000 in all.
    for (int i = 0; i < 30000; ++i) w.u32(1);
    w.end();
    // The material and smoothing chunks are nested inside the face list, which is closed only
    // here.
    w.end();
    w.end().end();
  }
  // An object with no faces and no mapping, and one that is only a name.
  object(w, "Points", triangle(), {});
  // A mesh chunk with no lists at all still makes an object record, with zero vertices and faces.
  w.begin(tds::kNamedObject).str("Empty").begin(tds::kTriMesh).end().end();
  w.endEditor();
  w.begin(tds::kKeyframer);
  // The keyframer header: a revision, a scene name and a length; the test does not inspect it.
  w.begin(tds::kKfHeader).u16(5).str("MAXSCENE").u16(100).end();
  frames(w, 0, 100);
  w.begin(tds::kCurrentFrame).u32(0).end();
  // The node id 0 is written in its own id chunk; the tracks below give the grid a single key
  // each.
  beginNode(w, tds::kObjectNode, "Grid", 0);
  w.begin(tds::kPivot).vec(0, 0, 0).end();
  w.begin(tds::kBoundBox).vec(0, 0, 0).vec(1, 1, 1).end();
  track(w, tds::kPositionTrack, 0, {{0, {0, 0, 0}}}, 3);
  track(w, tds::kRotationTrack, 0, {{0, {0, 0, 0, 1}}}, 4);
  track(w, tds::kScaleTrack, 0, {{0, {1, 1, 1}}}, 3);
  w.end();
  // Instances of the same mesh and a dummy above them.
  beginNode(w, tds::kObjectNode, "$$$DUMMY", 1);
  // The dummy node's instance name becomes the name of the record that the node creates.
  w.begin(tds::kInstanceName).str("Group").end();
  track(w, tds::kPositionTrack, 0, {{0, {0, 0, 0}}, {100, {50, 0, 0}}}, 3);
  w.end();
  // The first node keeps the mesh's name; the second renames the shared record.
  beginNode(w, tds::kObjectNode, "Points", 2, 1);
  w.end();
  beginNode(w, tds::kObjectNode, "Points", 3, 1);
  // The renamed instance renames the one shared record, which is why "Points" can no longer be
  // found below.
  w.begin(tds::kInstanceName).str("Points.1").end();
  w.end();
  beginNode(w, tds::kCameraNode, "Camera01", 4);
  track(w, tds::kPositionTrack, 0, {{0, {0, -100, 10}}, {50, {0, -50, 10}}}, 3);
  // A field-of-view track with one key of 63.
  track(w, tds::kFovTrack, 0, {{0, {63}}}, 1);
  track(w, tds::kRollTrack, 0, {{0, {0}}}, 1);
  w.end();
  // The target node carries the camera's name, and its position track becomes the camera's target.
  beginNode(w, tds::kTargetNode, "Camera01", 5);
  track(w, tds::kPositionTrack, 0, {{0, {0, 0, 0}}}, 3);
  w.end();
  beginNode(w, tds::kSpotNode, "Spot01", 6);
  track(w, tds::kPositionTrack, 0, {{0, {10, 10, 10}}}, 3);
  track(w, tds::kColorTrack, 0, {{0, {1, 1, 0}}}, 3);
  track(w, tds::kRollTrack, 0, {{0, {0}}}, 1);
  w.end();
  beginNode(w, tds::kLightTargetNode, "Spot01", 7);
  track(w, tds::kPositionTrack, 0, {{0, {0, 0, 0}}}, 3);
  w.end();
  beginNode(w, tds::kLightNode, "Omni01", 8);
  track(w, tds::kPositionTrack, 0, {{0, {0, 0, 50}}}, 3);
  w.end();
  // The ambient node creates the only ambient record, because the editor chunk above has no
  // ambient light chunk.
  beginNode(w, tds::kAmbientNode, "$AMBIENT$", 9);
  track(w, tds::kColorTrack, 0, {{0, {0.1f, 0.1f, 0.1f}}}, 3);
  w.end();
  w.end();  // keyframer
  w.end();  // main
  ASSERT_TRUE(w.ok());

  // load() runs both passes, the world and then the keyframer, over the same bytes.
  ASSERT_EQ(load(w.data()), VUDE_OK);
  EXPECT_EQ(countWorld(VUDE_CAMERA), 3);
  EXPECT_EQ(countWorld(VUDE_LIGHT), 2);
  EXPECT_EQ(countWorld(VUDE_MATERIAL), 2);
  EXPECT_EQ(countWorld(VUDE_AMBIENT), 1);  // from the ambient node
  EXPECT_EQ(countWorld(VUDE_OBJECT), 4);   // Grid, Points, Empty and the dummy
  const VudeObject* grid = find<VudeObject>("Grid");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->faceCount, 30000);
  EXPECT_EQ(grid->faces[29999].material, find<VudeMaterial>("Gour")->id);
  EXPECT_EQ(grid->faces[1].pmaterial, nullptr);
  const VudeLight* spot = find<VudeLight>("Spot01");
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(spot->type, VUDE_LIGHT_SPOT);
  EXPECT_FLOAT_EQ(spot->falloff, 45);
  EXPECT_FLOAT_EQ(spot->outerRange, 200);
  // Both instances animate the one "Points" record; the second instance name is its name now.
  EXPECT_EQ(find<VudeObject>("Points"), nullptr);
  ASSERT_NE(find<VudeObject>("Points.1"), nullptr);
  EXPECT_EQ(find<VudeObject>("Points.1")->id, 8);  // 2 materials, 3 cameras, 2 lights, Grid
  const VudeObject* group = find<VudeObject>("Group");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->flags & VUDE_OBJ_DUMMY, VUDE_OBJ_DUMMY);
  // The dummy's id is its node id 1 plus the 1024 offset, keeping it apart from the numbering of
  // file records.
  EXPECT_EQ(group->id, 1 + 1024);
  // The object's parent is a record id, taken from the record of its parent node.
  EXPECT_EQ(find<VudeObject>("Points.1")->parent, group->id);
  float start = -1, end = -1;
  // The end frame comes from the frames chunk written with 0 and 100.
  EXPECT_EQ(VudeFrameRange(&start, &end), VUDE_OK);
  EXPECT_EQ(end, 100);
}

TEST_F(VudeTest, NodeIdsWithAndWithoutIdChunks) {
  tds::Writer w;
  w.beginFile();
  object(w, "A", triangle(), {{0, 1, 2, 0}});
  object(w, "B", triangle(), {{0, 1, 2, 0}});
  object(w, "C", triangle(), {{0, 1, 2, 0}});
  w.endEditor();
  w.begin(tds::kKeyframer);
  frames(w, 0, 10);
  beginNode(w, tds::kObjectNode, "A");  // no id chunk: 0
  w.end();
  beginNode(w, tds::kObjectNode, "B");  // 1
  w.end();
  beginNode(w, tds::kObjectNode, "C", 7, 1);  // takes 7, child of node 1 (B)
  w.end();
  w.end().end();
  ASSERT_EQ(load(w.data()), VUDE_OK);
  // Three nodes were read, so node index 2 must exist before its fields are read.
  ASSERT_NE(keyNode(2), nullptr);
  EXPECT_EQ(keyNode(0)->id, 0);
  EXPECT_EQ(keyNode(1)->id, 1);
  EXPECT_EQ(keyNode(2)->id, 7);
  // The parent node id 1 links C's node under B's, and B's child pointer links back to C.
  EXPECT_EQ(keyNode(2)->parent, keyNode(1));
  EXPECT_EQ(keyNode(1)->child, keyNode(2));
  // The record's parent is the id of B's record, not B's node id.
  EXPECT_EQ(find<VudeObject>("C")->parent, find<VudeObject>("B")->id);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(keyNode(i)->type, VUDE_KEY_OBJECT);
}

TEST_F(VudeTest, SpecialNodeNames) {
  tds::Writer w;
  w.beginFile();
  camera(w, "Cam", {0, -10, 0}, {0, 0, 0}, 0, 50);
  w.endEditor();
  w.begin(tds::kKeyframer);
  frames(w, 0, 10);
  beginNode(w, tds::kCameraNode, "Cam");
  w.end();
  // The parent argument 0 is the camera node; ".target" in the name binds the node to the same
  // camera as its target.
  beginNode(w, tds::kTargetNode, "Cam.target", -1, 0);
  track(w, tds::kPositionTrack, 0, {{0, {1, 2, 3}}}, 3);
  w.end();
  // Nodes without an id chunk are numbered by position, so the dummy is node 2 and its record id
  // is 2 + 1024.
  beginNode(w, tds::kObjectNode, "$$$DUMMY", -1, 0);
  w.begin(tds::kInstanceName).str("Rig").end();
  w.end();
  w.end().end();
  ASSERT_EQ(load(w.data()), VUDE_OK);
  const VudeCamera* cam = find<VudeCamera>("Cam");
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(keyNode(1)->object, cam);
  EXPECT_EQ(keyNode(1)->type, VUDE_KEY_CAMERA_TARGET);
  EXPECT_EQ(cam->parent2, cam->id);   // the target node's parent is the camera node
  EXPECT_FLOAT_EQ(cam->target.y, 3);  // evaluated after loading
  const VudeObject* rig = find<VudeObject>("Rig");
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->id, 2 + 1024);
  // Only the dummy flag is set, and the dummy has no geometry.
  EXPECT_EQ(rig->flags, VUDE_OBJ_DUMMY);
  EXPECT_EQ(rig->vertexCount, 0);
}

TEST_F(VudeTest, NameLookupsFindMaterialsButNodesBindToTheirOwnKind) {
  tds::Writer w;
  w.beginFile();
  material(w, "Thing", 1);
  object(w, "Thing", triangle(), {{0, 1, 2, 0}});
  w.endEditor();
  w.begin(tds::kKeyframer);
  frames(w, 0, 10);
  beginNode(w, tds::kObjectNode, "Thing");
  w.end();
  w.end().end();
  ASSERT_EQ(load(w.data()), VUDE_OK);
  VudeWorldNode* node = nullptr;
  ASSERT_EQ(VudeFindByName("Thing", &node), VUDE_OK);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->type, VUDE_MATERIAL);                   // first in file order
  EXPECT_EQ(keyNode(0)->object, scene->worldLast->data);  // the object, not the material
  // Id 1 is the object, because the material took id 0.
  EXPECT_EQ(VudeFindById(1, &node), VUDE_OK);
  EXPECT_EQ(node->type, VUDE_OBJECT);
  // The mask asks for lights or cameras; none exist, so the call succeeds and leaves the node
  // null.
  EXPECT_EQ(VudeFindByType(VUDE_LIGHT | VUDE_CAMERA, &node), VUDE_OK);
  EXPECT_EQ(node, nullptr);
}

TEST_F(VudeTest, TrackKeysSplineFlagsAndHideValues) {
  tds::Writer w;
  w.beginFile();
  object(w, "A", triangle(), {{0, 1, 2, 0}});
  w.endEditor();
  w.begin(tds::kKeyframer);
  frames(w, 0, 100);
  beginNode(w, tds::kObjectNode, "A");
  tds::Spline odd;
  odd.tension = 0.25f;
  odd.flags = 0x21;  // tension and bit 5: two floats, the second dropped
  // Track flags 2 become VUDE_TRACK_REPEAT, and two keys share frame 10.
  track(w, tds::kPositionTrack, 2, {{0, {1, 2, 3}, odd}, {10, {4, 5, 6}}, {10, {7, 8, 9}}},
        3);  // same frame twice
  track(w, tds::kRotationTrack, 0,
        {{0, {1.0f, 0, 0, 1}}, {10, {2.5f, 0, 0, 1}}, {20, {3.0f, 1, 0, 0}}}, 4);
  hideTrack(w, {5, 10, 20});
  w.end();
  w.end().end();
  ASSERT_EQ(load(w.data()), VUDE_OK);
  const VudeKeyNode* n = keyNode(0);
  const VudeTrack* pos = n->tracks[VUDE_OBJECT_POSITION];
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(pos->flags, VUDE_TRACK_REPEAT);
  EXPECT_EQ(pos->keyCount, 3);
  // The track's frame count is the frame of its last key.
  EXPECT_EQ(pos->frames, 10);
  const VudeKey* k = pos->keys;
  EXPECT_FLOAT_EQ(k->tension, 0.25f);
  EXPECT_FLOAT_EQ(k->value[1], 3);  // y/z exchanged, read after both spline floats
  EXPECT_FLOAT_EQ(k->next->value[0], 4);
  EXPECT_FLOAT_EQ(k->next->next->value[0], 7);  // the duplicate frame is kept, in order
  EXPECT_EQ(k->next->frame, k->next->next->frame);

  const VudeTrack* rot = n->tracks[VUDE_OBJECT_ROTATION];
  ASSERT_NE(rot, nullptr);
  // Rotation keys hold relative angles, and the stored values accumulate: 1, 1 + 2.5 = 3.5, 3.5 +
  // 3 = 6.5.
  const float angles[] = {1.0f, 3.5f, 6.5f};
  int i = 0;
  for (const VudeKey* r = rot->keys; r; r = r->next, ++i) EXPECT_FLOAT_EQ(r->value[0], angles[i]);
  EXPECT_EQ(i, 3);
  // The third key turns about the file's x axis after 3.5 radians about its z (our y) axis.
  const VudeQuat q = rot->keys->next->next->quat;
  // The half-angles are 1.5 for the third key's own turn of 3 and 1.75 for the accumulated 3.5.
  const float c = std::cos(1.5f), s = std::sin(1.5f), c2 = std::cos(1.75f), s2 = std::sin(1.75f);
  // relative (c, s, 0, 0) times accumulated (c2, 0, s2, 0)
  EXPECT_NEAR(q.w, c * c2, 1e-5);
  EXPECT_NEAR(q.x, s * c2, 1e-5);
  EXPECT_NEAR(q.y, c * s2, 1e-5);
  EXPECT_NEAR(q.z, s * s2, 1e-5);

  const VudeTrack* hide = n->tracks[VUDE_OBJECT_HIDE];
  ASSERT_NE(hide, nullptr);
  // Each hide key flips the state, starting hidden: frames 5, 10 and 20 give 1, 0 and 1.
  const float hidden[] = {1, 0, 1};
  i = 0;
  for (const VudeKey* h = hide->keys; h; h = h->next, ++i) EXPECT_EQ(h->value[0], hidden[i]);
  EXPECT_EQ(i, 3);
}

TEST_F(VudeTest, MorphTrackPrintsItsTargetsAndStoresTheirIds) {
  // A material named like the second target comes first in the world list: the morph key
  // still finds the object (a material cannot be blended).
  tds::Writer w;
  w.beginFile();
  material(w, "B", 1);
  object(w, "A", triangle(), {{0, 1, 2, 0}});
  object(w, "B", triangle(), {{0, 1, 2, 0}});
  w.endEditor();
  w.begin(tds::kKeyframer);
  frames(w, 0, 10);
  beginNode(w, tds::kObjectNode, "A");
  // A morph track with two keys, each naming its target object by string.
  w.begin(tds::kMorphTrack).trackHeader(0, 2);
  w.keyHeader(0).str("A");
  w.keyHeader(10).str("B");
  w.end();
  w.end();
  w.end().end();
  ASSERT_EQ(world(w.data()), VUDE_OK);
  // Capture collects what the motion pass prints, so the track's dump can be compared as text.
  Capture out;
  ASSERT_EQ(motion(w.data()), VUDE_OK);
  EXPECT_EQ(out.text(), "\n n=2\n cstring='A'\n\n cstring='B'\n");
  const VudeTrack* t = keyNode(0)->tracks[VUDE_OBJECT_MORPH];
  ASSERT_NE(t, nullptr);
  // Morph keys store target record ids as floats, not names.
  EXPECT_EQ(t->keys->value[0], float(find<VudeObject>("A")->id));
  EXPECT_EQ(t->keys->next->value[0], 2);  // ids: material 0, A 1, B 2
  VudeMorph m;
  ASSERT_EQ(VudeSetFrame(5), VUDE_OK);
  // At frame 5, halfway between the keys at 0 and 10, object A morphs toward record 2.
  ASSERT_EQ(VudeAnimate(), VUDE_OK);
  EXPECT_EQ(find<VudeObject>("A")->morph.to, 2);
  EXPECT_NE(find<VudeObject>("A")->flags & VUDE_OBJ_MORPH, 0u);
  ASSERT_EQ(VudeTrackMorph(keyNode(0)->tracks[VUDE_OBJECT_MORPH], 5, &m), VUDE_OK);
  // The blend factor is (5 − 0) / (10 − 0) = 0.5.
  EXPECT_FLOAT_EQ(m.alpha, 0.5f);
}

TEST_F(VudeTest, PivotAndInstanceNameApplyToTheNodesObject) {
  tds::Writer w;
  w.beginFile();
  object(w, "A", {{1, 1, 1}}, {});
  w.endEditor();
  w.begin(tds::kKeyframer);
  frames(w, 0, 10);
  // Node flags 0x0800 become VUDE_OBJ_DISPLAY_HIDDEN on the object.
  beginNode(w, tds::kObjectNode, "A", -1, 0xffff, 0x0800);
  // The pivot (1, 0, 2) is exchanged to (1, 2, 0), and the vertex (1, 1, 1) minus the pivot gives
  // (0, −1, 1), as checked below.
  w.begin(tds::kPivot).vec(1, 0, 2).end();
  w.end();
  beginNode(w, tds::kAmbientNode, "$AMBIENT$");
  w.begin(tds::kPivot).vec(5, 5, 5).end();  // no object: ignored
  w.end();
  w.end().end();
  ASSERT_EQ(load(w.data()), VUDE_OK);
  const VudeObject* o = static_cast<VudeObject*>(scene->worldFirst->data);
  EXPECT_FLOAT_EQ(o->pivot.y, 2);
  EXPECT_FLOAT_EQ(o->vertices[0].vert.x, 0);
  EXPECT_FLOAT_EQ(o->vertices[0].vert.y, -1);
  EXPECT_FLOAT_EQ(o->vertices[0].vert.z, 1);
  EXPECT_TRUE(o->flags & VUDE_OBJ_DISPLAY_HIDDEN);
}

// Damaged and hostile files: each ends the load with a code and leaves no partial scene.
TEST_F(VudeTest, DamagedFilesAreRefused) {
  // The editor chunk's first child starts at offset 32 (after the main header, the file
  // version chunk, the editor header and the mesh version chunk); an object "T" opens its mesh
  // chunk at 40 and its first list at 46, and a whole triangle's vertex list ends at 90.
  struct Case {
    // Each builder writes only the damaged part into the editor chunk; the load must fail with
    // that code and reason and leave no world records.
    const char* what;
    void (*build)(tds::Writer&);
    int code;
    const char* reason;
  } cases[] = {
      {"face index at the vertex count",
       [](tds::Writer& w) {
         // Index 3 equals the vertex count. The face list starts at 90, right after the 44-byte
         // vertex list that begins at 46.
         object(w, "T", triangle(), {{0, 1, 3, 0}});
       },
       VUDE_ERR_CORRUPTED, "chunk 0x4120 at offset 90: face 0 names vertex 3 of 3"},
      {"face list before the vertex list",
       [](tds::Writer& w) {
         w.begin(tds::kNamedObject).str("T").begin(tds::kTriMesh);
         // The face list comes before any vertices, so its indices are checked against a count of
         // 0.
         w.begin(tds::kFaces).u16(1).u16(0).u16(1).u16(2).u16(0).end();
         w.begin(tds::kVertices).u16(3).vec(0, 0, 0).vec(1, 0, 0).vec(0, 1, 0).end();
         w.end().end();
       },
       VUDE_ERR_CORRUPTED, "chunk 0x4120 at offset 46: face 0 names vertex 2 of 0"},
      {"second vertex list",
       [](tds::Writer& w) {
         w.begin(tds::kNamedObject).str("T").begin(tds::kTriMesh);
         w.begin(tds::kVertices).u16(1).vec(0, 0, 0).end();
         // The second list starts at 66: 46 plus the first list's 6-byte header, 2-byte count and
         // 12 bytes of one vertex.
         w.begin(tds::kVertices).u16(1).vec(0, 0, 0).end();
         w.end().end();
       },
       VUDE_ERR_CORRUPTED, "chunk 0x4110 at offset 66: a second vertex list for object 'T'"},
      {"more mapping coordinates than vertices",
       [](tds::Writer& w) {
         // Four mapping pairs for three vertices; the mapping chunk sits where the face list would
         // otherwise start.
         object(w, "T", triangle(), {}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
       },
       VUDE_ERR_CORRUPTED, "chunk 0x4140 at offset 90: 4 mapping coordinates for 3 vertices"},
      {"material group index at the face count",
       [](tds::Writer& w) {
         material(w, "M", 1);
         w.begin(tds::kNamedObject).str("T").begin(tds::kTriMesh);
         w.begin(tds::kVertices).u16(3).vec(0, 0, 0).vec(1, 0, 0).vec(0, 1, 0).end();
         w.begin(tds::kFaces).u16(1).u16(0).u16(1).u16(2).u16(0);
         // The group's count is 1 and its only entry names face 1, but the object has one face,
         // numbered 0.
         w.begin(tds::kFaceMaterial).str("M").u16(1).u16(1).end();
         w.end().end().end();
       },
       VUDE_ERR_CORRUPTED, "entry 0 names face 1 of 1"},
      {"material group naming no material",
       [](tds::Writer& w) {
         // The face material chunk sits inside the face list at 90, after its 6-byte header,
         // 2-byte count and one 8-byte face, giving 106.
         object(w, "T", triangle(), {{0, 1, 2, 0}}, {}, "Nothing");
       },
       VUDE_ERR_NOT_FOUND, "chunk 0x4130 at offset 106: no material named 'Nothing'"},
      {"vertex count past the chunk",
       [](tds::Writer& w) {
         w.begin(tds::kNamedObject).str("T").begin(tds::kTriMesh);
         // The count claims 1000 vertices of 12 bytes, but the chunk holds only one.
         w.begin(tds::kVertices).u16(1000).vec(0, 0, 0).end();
         w.end().end();
       },
       VUDE_ERR_CORRUPTED, "chunk 0x4110 at offset 46: 1000 vertices of 12 bytes need 12000 bytes, 12 are left"},
      {"chunk length below its header", [](tds::Writer& w) { w.u16(tds::kNamedObject).u32(3); },
       VUDE_ERR_CORRUPTED, "chunk 0x4000 at offset 32: length 3, 6 bytes are left in its parent"},
      {"chunk running past its parent",
       [](tds::Writer& w) {
         w.begin(tds::kMaterial);
         // The name chunk at 38 claims 200 bytes, but its parent has only the 8 bytes of its
         // header and the name "M" with its terminating zero.
         w.u16(tds::kMatName).u32(200).str("M");
         w.end();
       },
       VUDE_ERR_CORRUPTED, "chunk 0xa000 at offset 38: length 200, 8 bytes are left in its parent"},
      {"stray bytes too few for a header after a nested level",
       [](tds::Writer& w) {
         w.begin(tds::kMaterial).begin(tds::kMatDiffuse).color24(1, 2, 3).end();
         // Three stray bytes after the diffuse chunk are fewer than a 6-byte chunk header.
         w.bytes("abc", 3).end();
       },
       VUDE_ERR_CORRUPTED,
       "a chunk header at offset 53: only 3 bytes are left in chunk 0xafff"},
      {"name without its zero byte",
       [](tds::Writer& w) {
         // The name chunk's data starts at 44 and ends at 47 with no terminating zero in between.
         w.begin(tds::kMaterial).begin(tds::kMatName).bytes("abc", 3).end().end();
       },
       VUDE_ERR_CORRUPTED, "chunk 0xa000 at offset 38: the name at offset 44 has no zero byte before the chunk's end at 47"},
      {"deep nesting",
       [](tds::Writer& w) {
         // 200 nested editor chunks go past the reader's limit of 64 levels.
         for (int i = 0; i < 200; ++i) w.begin(tds::kEditor);
         for (int i = 0; i < 200; ++i) w.end();
       },
       VUDE_ERR_CORRUPTED, "chunks nested deeper than 64"},
  };
  for (const Case& c : cases) {
    tds::Writer w;
    w.beginFile();
    c.build(w);
    while (w.depth()) w.end();
    EXPECT_EQ(world(w.data()), c.code) << c.what;
    EXPECT_TRUE(reasonHolds(c.reason)) << c.what;
    // Every refusal frees whatever the pass had built so far.
    EXPECT_EQ(scene->worldFirst, nullptr) << c.what;
  }
}

TEST_F(VudeTest, DamagedKeyframersAreRefusedAndFreed) {
  // Object "A" fills the editor chunk up to offset 106; the keyframer's frames and node "A"
  // end at 146, where each case's chunks begin.
  struct Case {
    // These files load their world first; only the keyframer pass is expected to fail, and it must
    // free its nodes while keeping the world.
    const char* what;
    void (*build)(tds::Writer&);
    int code;
    const char* reason;
  } cases[] = {
      {"node naming no record", [](tds::Writer& w) { beginNode(w, tds::kObjectNode, "Nobody"); },
       VUDE_ERR_NOT_FOUND, "chunk 0xb010 at offset 152: node 1 names 'Nobody', no record of its kind"},
      {"camera node naming an object", [](tds::Writer& w) { beginNode(w, tds::kCameraNode, "A"); },
       VUDE_ERR_NOT_FOUND, "node 1 names 'A', no record of its kind"},
      {"track without its node",
       [](tds::Writer& w) {
         // The id chunk declares node 9, but there is no node header, so no node exists when the
         // track arrives.
         w.begin(tds::kObjectNode).begin(tds::kNodeId).u16(9).end();
         track(w, tds::kPositionTrack, 0, {{0, {0, 0, 0}}}, 3);
       },
       VUDE_ERR_NOT_FOUND, "chunk 0xb020 at offset 160: a track for node 9, and no node has that id"},
      {"node header outside a node",
       [](tds::Writer& w) {
         // A node header placed directly under the keyframer chunk has no node to describe.
         w.begin(tds::kKeyframer).begin(tds::kNodeHeader).nodeHeader("A", 0, 0xffff).end();
       },
       VUDE_ERR_CORRUPTED, "a node header under chunk 0xb000, not a node"},
      {"key count past the track",
       [](tds::Writer& w) {
         beginNode(w, tds::kObjectNode, "A");
         // At least 18 bytes per key times 50 keys is 900, but only one key's 18 bytes follow.
         w.begin(tds::kPositionTrack).trackHeader(0, 50).keyHeader(0).vec(0, 0, 0).end();
       },
       VUDE_ERR_CORRUPTED, "chunk 0xb020 at offset 166: 50 keys need at least 900 bytes, 18 are left"},
      {"morph key naming nothing",
       [](tds::Writer& w) {
         beginNode(w, tds::kObjectNode, "A");
         // The morph key names "Z", and no object has that name.
         w.begin(tds::kMorphTrack).trackHeader(0, 1).keyHeader(0).str("Z").end();
       },
       VUDE_ERR_NOT_FOUND, "morph key 0 names 'Z', no object of that name"},
  };
  for (const Case& c : cases) {
    tds::Writer w;
    w.beginFile();
    // The common prefix: object "A", the frames chunk and a valid node "A"; each case's chunks
    // follow it.
    object(w, "A", triangle(), {{0, 1, 2, 0}});
    w.endEditor();
    w.begin(tds::kKeyframer);
    frames(w, 0, 10);
    beginNode(w, tds::kObjectNode, "A");
    w.end();
    c.build(w);
    while (w.depth()) w.end();
    // Capture keeps the motion pass's output out of the test log.
    Capture quiet;
    ASSERT_EQ(world(w.data()), VUDE_OK) << c.what;
    EXPECT_EQ(motion(w.data()), c.code) << c.what;
    EXPECT_TRUE(reasonHolds(c.reason)) << c.what;
    EXPECT_EQ(scene->keyFirst, nullptr) << c.what;
    // A failed keyframer pass must not touch the world records already loaded.
    EXPECT_NE(scene->worldFirst, nullptr) << c.what;  // the world stays
  }
  // A file without its world cannot take a keyframer.
  VudeFreeWorld(scene);
  tds::Writer w;
  w.beginFile();
  // The file is valid, but the scene's world was freed above, so the keyframer pass has nothing to
  // bind its nodes to.
  w.endEditor().end();
  EXPECT_EQ(motion(w.data()), VUDE_ERR_NOT_LOADED);
  EXPECT_TRUE(reasonHolds("the keyframer needs the scene's world"));
}

TEST_F(VudeTest, LoadsKeepTheCurrentSceneAndReplaceOldLists) {
  const auto bytes = worldFile([](tds::Writer& w) {
    object(w, "Tri", triangle(), {{0, 1, 2, 0}});
  });
  VudeScene* other = nullptr;
  // A second scene; the fixture's own scene stays the target of the loads that pass no scene.
  ASSERT_EQ(VudeNewScene(&other), VUDE_OK);
  // Loading into a fresh program leaves the loaded scene current.
  ASSERT_EQ(world(bytes, other), VUDE_OK);
  EXPECT_EQ(VudeCurrentScene(), other);
  // Loading into a second scene while the first is current leaves the first current.
  ASSERT_EQ(world(bytes), VUDE_OK);
  EXPECT_EQ(VudeCurrentScene(), other);
  // A second load into a scene that holds lists replaces them (the old records are freed).
  ASSERT_EQ(world(bytes), VUDE_OK);
  EXPECT_EQ(countWorld(VUDE_OBJECT), 1);
  // A failing load restores the current scene too.
  EXPECT_EQ(world(std::vector<uint8_t>(10, 0)), VUDE_ERR_CORRUPTED);
  EXPECT_EQ(VudeCurrentScene(), other);
  EXPECT_EQ(scene->worldFirst, nullptr);
  VudeDeleteScene(other);
  // Deleting the current scene leaves no scene current.
  EXPECT_EQ(VudeCurrentScene(), nullptr);
}

// Files by name: read once, whole; only regular files, and a FIFO without waiting for a writer.
TEST_F(VudeTest, OnlyRegularFilesAreReadByName) {
  // mkdtemp replaces the X's in place, giving a fresh directory for the test's files.
  char folder[] = "/tmp/vude_files_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder, fifo = dir + "/pipe.3ds", file = dir + "/scene.3ds";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO is refused by its file type before any open, which for a FIFO would wait for a
  // writer.
  EXPECT_EQ(VudeReadSceneFile(fifo.c_str(), scene), VUDE_ERR_FILE_NOT_FOUND);
  EXPECT_TRUE(reasonHolds("not a regular file"));
  // A directory is refused the same way.
  EXPECT_EQ(VudeReadWorldFile(dir.c_str(), scene), VUDE_ERR_FILE_NOT_FOUND);
  EXPECT_TRUE(reasonHolds("not a regular file"));

  tds::Writer w;
  w.beginFile();
  object(w, "Tri", triangle(), {{0, 1, 2, 0}});
  w.endEditor();
  w.begin(tds::kKeyframer);
  frames(w, 0, 10);
  beginNode(w, tds::kObjectNode, "Tri");
  w.end().end().end();
  // Bytes written after the main chunk closes are ignored when reading from a file, just as they
  // are in memory.
  w.bytes("trailing bytes", 14);
  FILE* f = fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(w.data().data(), 1, w.data().size(), f);
  fclose(f);
  // Reading a scene file runs both passes: the world and then the keyframer.
  ASSERT_EQ(VudeReadSceneFile(file.c_str(), scene), VUDE_OK);
  EXPECT_EQ(countWorld(VUDE_OBJECT), 1);
  ASSERT_NE(scene->keyFirst, nullptr);
  EXPECT_EQ(scene->endFrame, 10.0f);
  // A successful read leaves no refusal reason behind.
  EXPECT_STREQ(VudeErrorReason(), "");

  // Removes the FIFO, the file and the directory so repeated runs start clean.
  unlink(fifo.c_str());
  unlink(file.c_str());
  rmdir(folder);
}

TEST_F(VudeTest, LifecycleCodes) {
  // The fixture's scene holds no world yet, so there is nothing to free.
  EXPECT_EQ(VudeFreeWorld(scene), VUDE_ERR_NULL);
  EXPECT_EQ(VudeFreeMotion(nullptr), VUDE_ERR_NULL);
  EXPECT_EQ(VudeSelectScene(nullptr), VUDE_ERR_NULL);
  VudeWorldNode* node;
  // With no scene loaded, name lookups are refused before any search.
  EXPECT_EQ(VudeFindByName("x", &node), VUDE_ERR_NOT_LOADED);
  EXPECT_EQ(VudeReadWorldFile("/nonexistent/file.3ds", scene), VUDE_ERR_FILE_NOT_FOUND);
  // The reason carries the system's text for a missing file.
  EXPECT_TRUE(reasonHolds("cannot open it: No such file or directory"));
  EXPECT_STREQ(VudeErrorText(VUDE_ERR_CORRUPTED), "corrupted file");
  EXPECT_STREQ(VudeErrorText(VUDE_ERR_EXISTS), "object already exist");
  // A name the file uses but never defines is reported as a fault in the file.
  EXPECT_STREQ(VudeErrorText(VUDE_ERR_NOT_FOUND), "undefined name in file");  // the file's fault
  // Codes without an entry of their own fall back to the generic text.
  EXPECT_STREQ(VudeErrorText(-1), "internal error");
}

}  // namespace
