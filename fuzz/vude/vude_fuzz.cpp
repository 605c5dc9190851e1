// Fuzz target: load a scene from bytes with both passes, evaluate a few frames (with and
// without a camera) and dump it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "files/binfile.h"
#include "vude/vude.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = fopen("/dev/null", "w");
  VudeSetPrintStream(sink);
  // The first byte picks the optional behaviours; the scene part's four are always on.
  const uint32_t extra = size ? (data[0] & 0x70u) : 0u;
  VudeSetup(VUDE_HIERARCHY | VUDE_NORMALS | VUDE_MORPH | VUDE_TRANSFORM | extra);
  VudeScene* scene = nullptr;
  if (VudeNewScene(&scene) != VUDE_OK) return 0;
  std::vector<uint8_t> copy(data, data + size);
  mbinfile file;
  file.open(copy.data(), int32_t(copy.size()));
  if (VudeReadWorld(&file, scene) == VUDE_OK) {
    file.seek(0);
    const int motion = VudeReadMotion(&file, scene);
    VudeSelectScene(scene);
    VudeWorldNode* node = nullptr;
    VudeFindByType(VUDE_CAMERA, &node);
    if (node) {
      VudeCamera* camera = static_cast<VudeCamera*>(node->data);
      camera->sizeX = 320;
      camera->sizeY = 200;
      camera->aspect = 0.75f;
      VudeSelectCamera(camera);
    }
    float start = 0, end = 0;
    if (motion == VUDE_OK && VudeFrameRange(&start, &end) == VUDE_OK) {
      const float frames[] = {start, start + 0.5f, (start + end) * 0.5f, end - 1, start + 3};
      for (float f : frames) {
        if (VudeSetFrame(f) == VUDE_OK) VudeAnimate();
      }
    }
    VudePrintWorld();
    VudePrintKeyframer();
  }
  VudeDeleteScene(scene);
  VudeShutdown();
  return 0;
}
