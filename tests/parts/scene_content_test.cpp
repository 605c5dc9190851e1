// The show's own scene "dat\1.3ds" as the 3D scene part draws it, at every keyframer frame of its
// loop: no surface comes near the eye (nothing passes through the camera, which would also drop
// the faces that reach behind it), and no part of the frame is left unpainted (the camera never
// sees past the hall). The clipper computes each crossing of a window edge from the polygon's own
// vertex order, so two triangles that share an edge cut by the window may each miss the pixel
// between them: a lone unpainted pixel is that, not a view out of the hall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "diag/hrmemio.h"
#include "files/archive.h"
#include "files/cflfile.h"
#include "src/parts/scene_render.h"
#include "src/toolkit/fullframe.h"
#include "src/toolkit/hrclax.h"
#include "tests/parts/part_fixture.h"
#include "vude/vude.h"

namespace {

// How near a surface may come to the eye, in the scene's units (the columns are 56 across).
constexpr float kClearance = 40.0f;
// The fillers write 0x00RRGGBB, so a word with a top byte is one no face painted.
constexpr uint32_t kUnpainted = 0xFF000000u;

VudeVector minus(VudeVector a, VudeVector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(VudeVector a, VudeVector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
VudeVector along(VudeVector a, VudeVector d, float t) { return {a.x + t * d.x, a.y + t * d.y, a.z + t * d.z}; }

// Distance from the origin (the eye, in camera space) to the triangle abc: the nearest of its
// plane's foot when that falls inside, and its three edges.
float eyeToTriangle(VudeVector a, VudeVector b, VudeVector c) {
  auto toSegment = [](VudeVector p, VudeVector q) {
    const VudeVector d = minus(q, p);
    const float dd = dot(d, d);
    const float t = dd > 0 ? std::clamp(-dot(p, d) / dd, 0.0f, 1.0f) : 0.0f;
    const VudeVector x = along(p, d, t);
    return std::sqrt(dot(x, x));
  };
  float best = std::min({toSegment(a, b), toSegment(b, c), toSegment(c, a)});
  const VudeVector ab = minus(b, a), ac = minus(c, a);
  const VudeVector n{ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x};
  const float nn = dot(n, n);
  if (nn > 0) {
    const VudeVector foot = along({0, 0, 0}, n, dot(a, n) / nn);
    // Inside when the foot lies on the inner side of all three edges.
    auto side = [&](VudeVector p, VudeVector q) {
      const VudeVector e = minus(q, p), f = minus(foot, p);
      return dot(n, {e.y * f.z - e.z * f.y, e.z * f.x - e.x * f.z, e.x * f.y - e.y * f.x});
    };
    if (side(a, b) >= 0 && side(b, c) >= 0 && side(c, a) >= 0) best = std::min(best, std::sqrt(dot(foot, foot)));
  }
  return best;
}

template <typename Pass>
int readPass(VudeScene* scene, Pass pass) {
  CFLFile file;
  const int code = file.open("dat\\1.3ds") ? pass(&file.file(), scene) : VUDE_ERR_CORRUPTED;
  file.close();
  return code;
}

TEST(SceneContent, EyeClearOfSurfacesAndHallClosedInEveryFrame) {
  setMessageStream(stderr);
  setErrorStream(stderr);
  ASSERT_TRUE(openArchive(kShowArchive.c_str())) << kShowArchive;
  ASSERT_EQ(VudeSetup(VUDE_HIERARCHY | VUDE_NORMALS | VUDE_MORPH | VUDE_TRANSFORM), VUDE_OK);
  VudeScene* scene = nullptr;
  ASSERT_EQ(VudeNewScene(&scene), VUDE_OK);
  ASSERT_EQ(readPass(scene, VudeReadWorld), VUDE_OK);
  ASSERT_EQ(readPass(scene, VudeReadMotion), VUDE_OK);
  ASSERT_EQ(VudeSelectScene(scene), VUDE_OK);
  ASSERT_TRUE(newSceneSortTable(scene));
  VudeCamera* camera = findSceneCamera();
  ASSERT_NE(camera, nullptr);
  aimSceneCamera(*camera);
  ASSERT_EQ(bindSceneTextures(scene), 1);
  ASSERT_EQ(VudeSelectCamera(camera), VUDE_OK);
  float start = 0, end = 0;
  ASSERT_EQ(VudeFrameRange(&start, &end), VUDE_OK);

  std::vector<uint32_t> frame(64000), environment(64000, 0x808080);
  {
    FullFrameDrawing drawing(320 * 4);
    drawing.environment(environment.data());
    float nearest = 1e9f, nearestAt = 0;
    std::string nearestName;
    int regions = 0, regionsFrames = 0, cracks = 0;
    for (float f = start; f < end; f += 1.0f) {
      ASSERT_EQ(VudeSetFrame(f), VUDE_OK);
      ASSERT_EQ(VudeAnimate(), VUDE_OK);
      for (VudeWorldNode* n = scene->worldFirst; n; n = n->next) {
        if (n->type != VUDE_OBJECT || !n->data) continue;
        const auto& obj = *static_cast<const VudeObject*>(n->data);
        if (obj.flags & (VUDE_OBJ_HIDDEN | VUDE_OBJ_DISPLAY_HIDDEN)) continue;
        for (int32_t i = 0; i < obj.faceCount; ++i) {
          const VudeFace& face = obj.faces[i];
          const float d = eyeToTriangle(face.pa->pvert, face.pb->pvert, face.pc->pvert);
          if (d < nearest) nearest = d, nearestAt = f, nearestName = obj.name ? obj.name : "?";
        }
      }
      projectVudeVertices(scene, camera);
      std::fill(frame.begin(), frame.end(), kUnpainted);
      drawing.target(frame.data());
      renderVudeScene(scene, camera);
      // An unpainted pixel with an unpainted neighbour belongs to a region no face covers.
      auto unpainted = [&](int x, int y) {
        return x >= 0 && x < 320 && y >= 0 && y < 200 && frame[y * 320 + x] == kUnpainted;
      };
      int inRegions = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
          if (unpainted(x, y)) {
            const bool lone = !unpainted(x - 1, y) && !unpainted(x + 1, y) && !unpainted(x, y - 1) && !unpainted(x, y + 1);
            lone ? ++cracks : ++inRegions;
          }
      regions += inRegions;
      regionsFrames += inRegions != 0;
    }
    EXPECT_GE(nearest, kClearance) << nearestName << " at frame " << nearestAt;
    EXPECT_EQ(regions, 0) << "unpainted pixels in " << regionsFrames << " frames";
    EXPECT_LE(cracks, 16);  // a few over the whole loop
  }
  freeSceneTextures(scene);
  freeSceneSortTable(scene);
  VudeDeleteScene(scene);
  VudeShutdown();
}

}  // namespace
