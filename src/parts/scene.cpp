// The keyframed 3D scene "dat\1.3ds": one keyframer frame per displayed frame at 35 frames per
// second, painted with the engine's rasterizers and averaged with the previous frame one pixel
// over, which leaves a soft trail. Flags of module 2: 54, 55, 57 and 58 flash the screen white
// for six frames each; 55 to 57 blink emblem A (fast from 56), 57 to 58 blink emblem C; 59 ends
// the part. The animation starts again from its first frame whenever it reaches its end.
#include "src/parts/scene.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "diag/hrmemio.h"
#include "diag/printable.h"
#include "display/sdlptc_console.h"
#include "display/sdlptc_imageloader.h"
#include "engine/clip.h"
#include "engine/render.h"
#include "engine/rendertarget.h"
#include "engine/textures.h"
#include "files/archive.h"
#include "files/cflfile.h"
#include "files/frame.h"
#include "platform/clock.h"
#include "src/parts/scene_render.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/fatal.h"
#include "src/toolkit/frametail.h"
#include "src/toolkit/fullframe.h"
#include "src/toolkit/hrclax.h"
#include "src/toolkit/overlays.h"
#include "src/toolkit/partlink.h"
#include "src/toolkit/transitions.h"
#include "vude/vude.h"

namespace {

constexpr char kSceneFile[] = "dat\\1.3ds";
constexpr int kFramesPerSecond = 35;
constexpr int kFrameMs = 1000 / kFramesPerSecond;  // 28
constexpr uint32_t kBehaviour = VUDE_HIERARCHY | VUDE_NORMALS | VUDE_MORPH | VUDE_TRANSFORM;

constexpr FrameTail kSceneTail{FrameTail::kPollThenPresent, true};

// One pass of the scene file into the scene. A member that cannot be had ends the program,
// named, with why.
template <typename Pass>
int readPass(VudeScene* scene, Pass pass) {
  CFLFile file;
  if (!file.open(kSceneFile)) failLog("\n could not open scene file: '%s'!\n %s", kSceneFile, memberFault(kSceneFile));
  const int code = pass(&file.file(), scene);
  file.close();
  return code;
}

// A pass the scene reader refused: its error text, then what it found and where.
[[noreturn]] void sceneRefused(const char* format, int code) {
  failLog(format, (std::string(VudeErrorText(code)) + "\n " + printable(VudeErrorReason())).c_str());
}

bool showEmblems(const SceneCues& cues) {
  if (!cues.emblemA && !cues.emblemC) return true;
  auto* pixels = static_cast<uint32_t*>(drawPage->lock());
  if (!pixels) return false;
  if (cues.emblemA) drawOverlay(OVERLAY_EMBLEM_A, pixels, 10, 80);
  if (cues.emblemC) drawOverlay(OVERLAY_EMBLEM_C, pixels, 210, 10);
  drawPage->unlock();
  return true;
}

// What a frame of the part goes on from besides the show's shared state (the pages, the flags,
// the clock): the keyframer frame, the frame counter and the flashes still to show. Kept every
// kKeepEveryFrames frames so that a seek back into the scene begins near its target (partKeep).
struct SceneKept {
  float frame;
  uint32_t frameCounter;
  SceneFlashes flashes;
};
constexpr uint32_t kKeepEveryFrames = 700;  // 19.6 s of 28 ms frames

// Draws keyframer frames from the first, over and over, until flag 59 or a quit key; a seek back
// into the part begins at a kept frame instead (partResume).
void playScene(VudeScene* scene, VudeCamera* camera, FullFrameDrawing& drawing) {
  SceneKept at{0, 0, {}};
  float start = 0, end = 0;
  VudeFrameRange(&start, &end);
  at.frame = start;
  int moment = 0;
  std::vector<uint8_t> kept;
  if (partResume(moment, kept)) {
    if (kept.size() != sizeof at) failConsole("could not resume the scene");
    memcpy(&at, kept.data(), sizeof at);
  }
  SceneFlashes& flashes = at.flashes;
  uint32_t& frameCounter = at.frameCounter;
  for (float& frame = at.frame;; frame = nextSceneFrame(frame, start, end), ++frameCounter) {
    if (frameCounter > 0 && frameCounter % kKeepEveryFrames == 0)
      partKeep(static_cast<int>(frameCounter), &at, sizeof at);
    const FramePace pace(kFrameMs);
    VudeSetFrame(frame);
    VudeAnimate();
    projectVudeVertices(scene, camera);

    const bool drawn = !frameUnused();  // a frame no one will see or read steps its state only
    if (drawn) {
      void* target = lockOrEnd(*drawPage, "could not lock surface");
      void* shown = lockOrEnd(*shownPage, "could not lock surface");
      drawing.target(target);
      drawing.environment(static_cast<const uint32_t*>(shown));
      renderVudeScene(scene, camera);
      drawing.environment(nullptr);
      shownPage->unlock();
      drawPage->unlock();
      averageSurfaces(*drawPage, *shownPage);
    }

    const SceneCues cues = sceneCues(flashes, syncSeen, frameCounter);
    if (cues.flash && drawn) fillSurface(*drawPage, kSceneFlashColour);
    if (drawn && !showEmblems(cues)) failConsole("could not lock surface");
    if (cues.end) return;  // this frame is not presented
    if (!endFrame(kSceneTail, *drawPage, pace)) return;
  }
}

}  // namespace

void scenePart() {
  partBegin("scene");
  VudeSetup(kBehaviour);
  VudeScene* scene = nullptr;
  int code = VudeNewScene(&scene);
  if (code == VUDE_OK) code = readPass(scene, VudeReadWorld);
  if (code != VUDE_OK) sceneRefused("error(after):%s\n", code);
  code = readPass(scene, VudeReadMotion);
  if (code != VUDE_OK) sceneRefused("error(after): %s\n", code);
  VudeSelectScene(scene);
  if (!newSceneSortTable(scene)) endProgram();  // checkedCalloc has reported it

  VudeCamera* camera = findSceneCamera();
  if (!camera) failLog("\nno camera 'Camera01' or 'rolli' in '%s'!", kSceneFile);
  aimSceneCamera(*camera);
  // Without keyframer frames the loop would never advance.
  float start = 0, end = 0;
  if ((code = VudeFrameRange(&start, &end)) != VUDE_OK || !(end > start))
    failLog("error(after): %s\n", VudeErrorText(code != VUDE_OK ? code : VUDE_ERR_NO_FRAMES));

  if (bindSceneTextures(scene) != 1) failLog("\ntextures loading failed!");
  drawPage = &displaySurface[1];
  shownPage = &displaySurface[2];
  FullFrameDrawing drawing(displaySurface[1].pitch());
  VudeSelectCamera(camera);

  playScene(scene, camera, drawing);
  drawing.restore();

  freeSceneTextures(scene);
  freeSceneSortTable(scene);
  VudeFreeWorld(scene);
  VudeFreeMotion(scene);
  VudeDeleteScene(scene);
  partEnd();
}
