// The 3D scene part's camera and keyframer walk: "Camera01", or else "rolli", aimed at the
// 320x200 frame with aspect 0.75; the animation starts again at its first frame when it reaches
// its end frame, so a scene shorter than the part loops.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "src/parts/scene_render.h"
#include "tools/tdswriter/tdswriter.h"
#include "vude/vude.h"

namespace {

// A scene of one camera per name and a keyframer without nodes.
std::vector<uint8_t> camerasFile(const std::vector<const char*>& names) {
  tds::Writer w;
  w.beginFile();
  for (const char* name : names) {
    w.begin(tds::kNamedObject).str(name);
    w.begin(tds::kCamera).vec(0, -100, 0).vec(0, 0, 0).f32(0).f32(35).end();
    w.end();
  }
  w.endEditor();
  w.begin(tds::kKeyframer);
  w.begin(tds::kFrames).u32(0).u32(10).end();
  w.end();
  w.end();
  return w.data();
}

TEST(SceneCamera, Camera01ElseRolli) {
  const struct {
    const char* what;
    std::vector<const char*> cameras;
    const char* want;  // nullptr: no camera
  } cases[] = {
      {"only rolli", {"rolli"}, "rolli"},
      {"rolli before Camera01", {"rolli", "Camera01"}, "Camera01"},
      {"only Camera01", {"Camera01"}, "Camera01"},
      {"neither", {"Camera02", "Rolli"}, nullptr},
  };
  const std::string path = "/tmp/scene_camera_test_" + std::to_string(getpid()) + ".3ds";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = camerasFile(c.cameras);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);

    VudeSetup(0);
    VudeScene* scene = nullptr;
    ASSERT_EQ(VudeNewScene(&scene), VUDE_OK);
    ASSERT_EQ(VudeReadWorldFile(path.c_str(), scene), VUDE_OK);
    VudeSelectScene(scene);
    VudeCamera* got = findSceneCamera();
    if (!c.want) {
      EXPECT_EQ(got, nullptr);
    } else {
      VudeWorldNode* node = nullptr;
      ASSERT_EQ(VudeFindByName(c.want, &node), VUDE_OK);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(got, node->data);
    }
    VudeFreeWorld(scene);
    VudeDeleteScene(scene);
    VudeShutdown();
  }
  std::remove(path.c_str());
}

TEST(SceneCamera, AimedAtTheWholeFrame) {
  VudeCamera camera{};
  camera.sizeX = 640;
  camera.sizeY = 480;
  camera.aspect = 1.0f;
  aimSceneCamera(camera);
  EXPECT_EQ(camera.sizeX, 320.0f);
  EXPECT_EQ(camera.sizeY, 200.0f);
  EXPECT_EQ(camera.aspect, 0.75f);
}

TEST(SceneKeyframes, StartAgainAtTheEndFrame) {
  const struct {
    float start, end;
    std::vector<float> walk;  // from start, eight frames
  } cases[] = {
      // Three keyframer frames under a part of many: the end frame itself is never shown.
      {0, 3, {0, 1, 2, 0, 1, 2, 0, 1}},
      {10, 12.5f, {10, 11, 12, 10, 11, 12, 10, 11}},
      {5, 6, {5, 5, 5, 5, 5, 5, 5, 5}},
      {0, 100, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const auto& c : cases) {
    float frame = c.start;
    for (size_t i = 0; i < c.walk.size(); ++i) {
      EXPECT_EQ(frame, c.walk[i]) << "range " << c.start << ".." << c.end << ", step " << i;
      frame = nextSceneFrame(frame, c.start, c.end);
    }
  }
}

}  // namespace
