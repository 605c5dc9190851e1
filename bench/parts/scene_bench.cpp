// The 3D scene part's work for one frame (keyframer, vertex transform, projection, sorting and
// drawing, the trail blend) over every frame of the generated scene, with the median and the
// 99th percentile of the frames as counters, against the part's 28 ms frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/clip.h"
#include "engine/render.h"
#include "engine/rendertarget.h"
#include "engine/textures.h"
#include "files/archive.h"
#include "files/cflfile.h"
#include "src/toolkit/hrclax.h"
#include "src/parts/scene_render.h"
#include "vude/vude.h"

namespace {

// Loads the scene from the archive once; ok turns true only after every step succeeds, and
// otherwise the benchmark skips.
struct LoadedScene {
  VudeScene* scene = nullptr;
  VudeCamera* camera = nullptr;
  bool ok = false;

  LoadedScene() {
    if (!openArchive(QBENCH_ARCHIVE)) return;
    VudeSetup(VUDE_HIERARCHY | VUDE_NORMALS | VUDE_MORPH | VUDE_TRANSFORM);
    VudeNewScene(&scene);
    // World and motion are read in two passes, each opening the member afresh so each reader
    // starts at its beginning.
    for (auto pass : {VudeReadWorld, VudeReadMotion}) {
      CFLFile file;
      if (!file.open("dat\\1.3ds") || pass(&file.file(), scene) != VUDE_OK) return;
    }
    VudeSelectScene(scene);
    VudeWorldNode* node = nullptr;
    VudeFindByName("Camera01", &node);
    // A missing camera, a failed sort table or any bindSceneTextures result but 1 leaves ok false.
    if (!node || !newSceneSortTable(scene) || bindSceneTextures(scene) != 1) return;
    camera = static_cast<VudeCamera*>(node->data);
    camera->sizeX = 320, camera->sizeY = 200, camera->aspect = 0.75f;
    VudeSelectCamera(camera);
    ok = true;
  }
};

void BM_SceneFrame(benchmark::State& state) {
  static LoadedScene loaded;
  if (!loaded.ok) {
    state.SkipWithError("the scene does not load from " QBENCH_ARCHIVE);
    return;
  }
  float start = 0, end = 0;
  VudeFrameRange(&start, &end);
  // Two pages alternate: the one drawn last frame is the environment image and is blended into the
  // new one.
  std::vector<uint32_t> pages[2] = {std::vector<uint32_t>(320 * 200), std::vector<uint32_t>(320 * 200)};
  // 1280 bytes per row: 320 pixels of 4 bytes.
  screenPitch = 1280;
  clipXMin = 0, clipYMin = 0, clipXMax = 320, clipYMax = 200;
  std::vector<double> ms;
  float frame = start;
  int page = 0, faces = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    VudeSetFrame(frame);
    VudeAnimate();
    projectVudeVertices(loaded.scene, loaded.camera);
    renderTarget = reinterpret_cast<uint8_t*>(pages[page].data());
    environmentImage = pages[page ^ 1].data();
    faces += renderVudeScene(loaded.scene, loaded.camera);
    averageBuffers(pages[page].data(), 1280, pages[page ^ 1].data(), 1280, 320, 200);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    page ^= 1;
    // Wraps before reaching end, so end itself is never drawn: with start 0 and end 100, the 2000
    // iterations cycle frames 0 to 99 twenty times.
    frame = frame + 1 < end ? frame + 1 : start;
  }
  std::sort(ms.begin(), ms.end());
  // With 2000 samples the median is element 1000 and the 99th percentile element 1980 of the
  // sorted times.
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
  // Faces drawn per frame, averaged over every iteration.
  state.counters["faces_drawn"] = double(faces) / double(ms.size());
  state.counters["faces_total"] = double(sceneFaceCount(loaded.scene));
}
BENCHMARK(BM_SceneFrame)->Iterations(2000)->Unit(benchmark::kMillisecond);

}  // namespace
