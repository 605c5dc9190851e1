// The generated 3D scene "dat\1.3ds", read by the scene library from the archive: the version
// byte, the camera, every shading with the textures it names, the hierarchy and the kinds of
// track the scene part relies on, and an animation that closes its loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "display/sdlptc_surface.h"
#include "files/archive.h"
#include "files/cflfile.h"
#include "vude/vude.h"

namespace {

const std::string kBuiltArchive = std::string(QTEST_BINARY_DIR) + "/quillimar20.dat";

class SceneMember : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(openArchive(kBuiltArchive.c_str())) << kBuiltArchive; }
  void SetUp() override {
    ASSERT_EQ(VudeSetup(VUDE_HIERARCHY | VUDE_NORMALS | VUDE_MORPH | VUDE_TRANSFORM), VUDE_OK);
    ASSERT_EQ(VudeNewScene(&scene_), VUDE_OK);
    CFLFile file;
    ASSERT_TRUE(file.open("dat\\1.3ds"));
    ASSERT_GT(file.size(), 28);
    EXPECT_GE(file.m_buffer[28], 2);  // the mesh version's low byte
    ASSERT_EQ(VudeReadWorld(&file.file(), scene_), VUDE_OK);
    file.close();
    ASSERT_TRUE(file.open("dat\\1.3ds"));
    ASSERT_EQ(VudeReadMotion(&file.file(), scene_), VUDE_OK);
    ASSERT_EQ(VudeSelectScene(scene_), VUDE_OK);
  }
  void TearDown() override {
    VudeDeleteScene(scene_);
    VudeShutdown();
  }
  VudeScene* scene_ = nullptr;
};

TEST_F(SceneMember, HasWhatTheScenePartDraws) {
  VudeWorldNode* node = nullptr;
  ASSERT_EQ(VudeFindByName("Camera01", &node), VUDE_OK);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->type, VUDE_CAMERA);

  bool shading[5] = {};
  bool gouraudWithout = false, gouraudWith = false, omni = false, dummyWithChildren = false;
  int faces = 0;
  for (VudeWorldNode* n = scene_->worldFirst; n; n = n->next) {
    if (n->type == VUDE_MATERIAL) {
      const auto* m = static_cast<const VudeMaterial*>(n->data);
      SCOPED_TRACE(m->name);
      ASSERT_GE(m->shading, 1);
      ASSERT_LE(m->shading, 4);
      shading[m->shading] = true;
      if (m->shading == VUDE_SHADE_GOURAUD) (m->textureMap.filename ? gouraudWith : gouraudWithout) = true;
      if (m->shading == VUDE_SHADE_METAL || !m->textureMap.filename) continue;
      // The texture the binding will load: "Tex\" + the file name, lower-cased by the loader.
      _qelSurface image;
      ASSERT_TRUE(image.load((std::string("Tex\\") + m->textureMap.filename).c_str()));
      EXPECT_EQ(image.width(), 256);
      EXPECT_EQ(image.height(), 256);
      if (m->shading == VUDE_SHADE_GOURAUD) {
        EXPECT_EQ(image.bits(), 8);
      }
    } else if (n->type == VUDE_LIGHT) {
      omni = omni || static_cast<const VudeLight*>(n->data)->type == VUDE_LIGHT_OMNI;
    } else if (n->type == VUDE_OBJECT) {
      const auto* o = static_cast<const VudeObject*>(n->data);
      faces += o->faceCount;
      for (int i = 0; i < o->faceCount; ++i) ASSERT_NE(o->faces[i].pmaterial, nullptr) << o->name;
      if (o->flags & VUDE_OBJ_DUMMY)
        for (VudeWorldNode* c = scene_->worldFirst; c; c = c->next)
          dummyWithChildren |= c->type == VUDE_OBJECT && static_cast<const VudeObject*>(c->data)->parent == o->id;
    }
  }
  EXPECT_TRUE(shading[1] && shading[2] && shading[3] && shading[4]);
  EXPECT_TRUE(gouraudWith && gouraudWithout);
  EXPECT_TRUE(omni);
  EXPECT_TRUE(dummyWithChildren);
  EXPECT_GE(faces, 2000);
  EXPECT_LE(faces, 8000);

  // Track kinds: TCB keys, a morph, a hide track, a looping track; camera fov and roll keys.
  bool tcb = false, morph = false, hide = false, loop = false, fov = false, roll = false;
  for (VudeKeyNode* k = scene_->keyFirst; k; k = k->next)
    for (int s = 0; s < VudeTrackSlots(k->type); ++s) {
      const VudeTrack* t = k->tracks[s];
      if (!t) continue;
      loop |= t->flags == VUDE_TRACK_LOOP;
      for (const VudeKey* key = t->keys; key; key = key->next)
        tcb |= key->tension != 0 && key->continuity != 0 && key->bias != 0;
      if (k->type == VUDE_KEY_OBJECT) morph |= s == VUDE_OBJECT_MORPH, hide |= s == VUDE_OBJECT_HIDE;
      if (k->type == VUDE_KEY_CAMERA) fov |= s == VUDE_CAMERA_FOV, roll |= s == VUDE_CAMERA_ROLL;
    }
  EXPECT_TRUE(tcb && morph && hide && loop && fov && roll);
}

TEST_F(SceneMember, AnimationClosesItsLoop) {
  float start = 0, end = 0;
  ASSERT_EQ(VudeFrameRange(&start, &end), VUDE_OK);
  EXPECT_EQ(start, 0.0f);
  EXPECT_GE(end - start, 35 * 50);  // the part's ~55 s in one pass
  VudeWorldNode* node = nullptr;
  ASSERT_EQ(VudeFindByName("Camera01", &node), VUDE_OK);
  auto* camera = static_cast<VudeCamera*>(node->data);
  camera->sizeX = 320, camera->sizeY = 200, camera->aspect = 0.75f;
  VudeSelectCamera(camera);
  // The last frame shown leads back into the first: the camera moves about as far between
  // them as between two ordinary frames.
  auto eyeAt = [&](float f) {
    EXPECT_EQ(VudeSetFrame(f), VUDE_OK);
    EXPECT_EQ(VudeAnimate(), VUDE_OK);
    return camera->position;
  };
  auto dist = [](VudeVector a, VudeVector b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); };
  const VudeVector last = eyeAt(end - 1), first = eyeAt(start), second = eyeAt(start + 1);
  EXPECT_LT(dist(last, first), 3 * dist(first, second) + 0.5f);
}

}  // namespace
