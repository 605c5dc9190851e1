// The 3D scene part's start-up refusals: a scene it cannot play ends the program with status 1
// and a message, never a hang. Each case runs the part in a child process over a small archive
// whose "dat\1.3ds" the test writes.
#include "src/parts/scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/parts/part_fixture.h"
#include "tools/tdswriter/tdswriter.h"

namespace {

// A scene of one camera named `camera` and a keyframer running from frame 0 to `end`.
std::vector<uint8_t> sceneFile(const char* camera, uint32_t end) {
  tds::Writer w;
  w.beginFile();
  w.begin(tds::kNamedObject).str(camera);
  w.begin(tds::kCamera).vec(0, -100, 0).vec(0, 0, 0).f32(0).f32(35).end();
  w.end();
  w.endEditor();
  w.begin(tds::kKeyframer);
  w.begin(tds::kFrames).u32(0).u32(end).end();
  w.begin(tds::kCameraNode);
  w.begin(tds::kNodeHeader).nodeHeader(camera, 0, 0xffff).end();
  w.begin(tds::kPositionTrack).trackHeader(0, 1).keyHeader(0).vec(0, -100, 0).end();
  w.end();
  w.end();
  w.end();
  return w.data();
}

TEST(ScenePartDeathTest, RefusesScenesItCannotPlay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<uint8_t> noCamera = sceneFile("Camera02", 100);
  const std::vector<uint8_t> noFrames = sceneFile("Camera01", 0);
  const std::vector<uint8_t> damaged = {1, 2, 3};
  const struct {
    const char* what;
    const std::vector<uint8_t>* scene;
    const char* message;
  } cases[] = {
      {"no scene member", nullptr, "could not open scene file: .dat.1\\.3ds.!\n the archive has no member of that name"},
      {"damaged scene", &damaged, "error\\(after\\):corrupted file"},
      {"no camera Camera01 or rolli", &noCamera, "no camera 'Camera01' or 'rolli'"},
      {"no keyframer frames", &noFrames, "error\\(after\\): no frames in keyframer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = testArchivePath("scene_part_test");
    std::vector<TestMember> members = {{"dat\\other.bin", {1, 2, 3, 4}}};
    if (c.scene) members.push_back({"dat\\1.3ds", *c.scene});
    ASSERT_TRUE(writeTestArchive(path, members));
    EXPECT_EXIT(playPartOver(path, scenePart), ::testing::ExitedWithCode(1), c.message);
    std::remove(path.c_str());
  }
}

}  // namespace
