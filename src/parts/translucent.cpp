// A marble knot turns in front of a picture while the camera circles it. Its front and back
// faces are drawn into two images and mixed, so it looks translucent; the result fades in over
// the picture beside a squashed copy of the knot in an inset at the top. Flags of module 2:
// 19, 20 and 21 flash the screen pale (20 also turns the knot to environment mapping), 22 fades
// it out, 23 makes it strobe, 24 ends the part, 26-40 each blink a grey readout line.
#include "src/parts/translucent.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "diag/hrmemio.h"
#include "display/sdlptc_console.h"
#include "display/sdlptc_imageloader.h"
#include "engine/clip.h"
#include "engine/render.h"
#include "engine/rendertarget.h"
#include "engine/textures.h"
#include "engine/transform.h"
#include "engine/world.h"
#include "files/frame.h"
#include "files/members.h"
#include "files/packed.h"
#include "platform/clock.h"
#include "src/parts/translucent_math.h"
#include "src/toolkit/align.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/fatal.h"
#include "src/toolkit/frametail.h"
#include "src/toolkit/fullframe.h"
#include "src/toolkit/images.h"
#include "src/toolkit/knotmeshes.h"
#include "src/toolkit/knotrig.h"
#include "src/toolkit/overlays.h"
#include "src/toolkit/partbytes.h"
#include "src/toolkit/partlink.h"
#include "src/toolkit/transitions.h"

namespace {

constexpr FrameTail kTranslucentTail{FrameTail::kPollThenPresent, true};
// Six steps back about x, three back about z, five forward about y, every frame.
constexpr ObjectTurn kTranslucentKnotTurn{angleStepsBack(6), angleStepsBack(3), 5};

constexpr char kFile[] = "src\\translucent";
constexpr size_t kWorkBytes = 1048576;
constexpr uintptr_t kSlot = STRIP_TEXTURE_SLOT;  // texture slot, front image and back image, each this size
const char* const kTextures[1] = {"tex\\gourtex1.tga"};

worldScene* buildScene(uint8_t* texture) {
  resetMeshObjectCounter();
  worldScene* scene = newScene(1);
  if (!scene) endProgram();  // the allocator has reported it
  setSceneObserver(scene, makeObserver(240, 330, -100, 1.33, 1.0));
  worldObject* knot = addMeshObjects(scene, &translucentMeshList());
  if (!knot || !scene->observer || !newFaceSortTable(scene, 0)) endProgram();
  scaleVertices(knot->vertices, SELECT_REST, knot->vertexCount, 1.9f, 1.9f, 1.9f);
  knot->texture = texture;
  knot->shadingMode = SHADE_TEXTURE;
  computeSceneNormals(scene);
  lookAt(scene->observer, nullptr, 1, 1, 1);
  return scene;
}

// Turns the knot and circles the camera, then draws front faces into one image and back faces
// into the other.
void renderKnot(worldScene* scene, uint32_t* front, uint32_t* back, FullFrameDrawing& drawing) {
  turnKnot(scene, kTranslucentKnotTurn);
  circleObserver(scene);
  aimAndProject(scene);
  if (frameUnused()) return;  // a frame no one will see or read: the knot and the camera move
  std::fill(front, front + kFramePixels, 0u);
  std::fill(back, back + kFramePixels, 0u);
  drawing.frontBack(reinterpret_cast<uint8_t*>(front), reinterpret_cast<uint8_t*>(back));
  renderScene(scene, RENDER_VARIANT_B);
}

// What a frame goes on from besides the show's shared state (the pages hold the picture): the
// part's counters, the knot as it has turned (vertices, axes, its shading since the cue), and the
// camera's axes. Kept every kKeepEveryFrames frames so that a seek back into the part begins
// near its target (partKeep).
constexpr uint32_t kKeepEveryFrames = 500;  // 19 s of 38 ms frames

void passTranslucent(PartBytes& b, TranslucentState& st, worldScene* scene) {
  worldObject* knot = scene->objects[0];
  b.pass(&st);
  b.pass(knot->vertices, knot->vertexCount);
  b.pass(knot->axes);
  b.pass(&knot->shadingMode);
  b.pass(scene->observer->axes);
}

}  // namespace

void translucentPart() {
  partBegin("translucent");
  TranslucentState st;
  initAngleTables();
  uint8_t* work = new (kFile, __LINE__, "work buffer") uint8_t[kWorkBytes];
  uint8_t* slot = alignUp(work, kSlot);
  uint32_t* front = reinterpret_cast<uint32_t*>(slot + kSlot);
  uint32_t* back = reinterpret_cast<uint32_t*>(slot + 2 * kSlot);
  loadCheckedStripTextures(1, kTextures, slot, kSlot, exactImage(256, 256, false), kRefuseUnreadable);

  _qelSurface& pictureSurface = displaySurface[0];
  void* unpacked = lockOrEnd(pictureSurface, "\n can't lock surface!");
  loadPacked(unpacked, members::kPictureTranslucent.unpacked, members::kPictureTranslucent.name,
             members::kPictureTranslucent.packed);
  pictureSurface.unlock();
  const bool resuming = partResuming();  // a seek back into the part: the fade is behind it
  if (!resuming) crossFade(displaySurface[2], pictureSurface, displaySurface[1], 33, 8);

  drawPage = &displaySurface[1];
  shownPage = &displaySurface[2];
  FullFrameDrawing drawing(drawPage->pitch());
  worldScene* scene = buildScene(slot);
  const uint8_t* picture = lockOrEnd<const uint8_t>(pictureSurface, "\n can't lock surface!");
  const int picturePitch = pictureSurface.pitch();
  int moment = 0;
  if (resuming)
    resumePartBytes(moment, "could not resume the translucent object",
                    [&](PartBytes& b) { passTranslucent(b, st, scene); });

  while (!pollQuit()) {
    if (st.frame > 0 && st.frame % kKeepEveryFrames == 0) {
      keepPartBytes(static_cast<int>(st.frame), [&](PartBytes& b) { passTranslucent(b, st, scene); });
    }
    const FramePace pace(kTranslucentFrameMs);
    uint32_t* out = lockOrEnd<uint32_t>(*drawPage, "could not lock surface");
    const int pitch = drawPage->pitch();
    renderKnot(scene, front, back, drawing);
    const bool drawn = !frameUnused();
    if (drawn) {
      mixTranslucency(front, back, st.frontWeight);
      for (int y = 0; y < kFrameHeight; ++y)
        memcpy(back + y * kFrameWidth, picture + y * picturePitch, kFrameWidth * sizeof(uint32_t));
      drawInset(back, front, insetWeight(st));
    }
    const TranslucentCues cues = translucentCues(st, syncSeen);
    if (drawn && cues.strobe) {
      for (int y = 0; y < kFrameHeight; ++y)
        memcpy(reinterpret_cast<uint8_t*>(out) + y * pitch, back + y * kFrameWidth, kFrameWidth * sizeof(uint32_t));
    } else if (drawn) {
      composeFinal(out, pitch, front, back, st.level);
    }
    stepFadeIn(st);
    if (cues.environment) scene->objects[0]->shadingMode = SHADE_ENV_TEXTURE;
    if (cues.flash && drawn) fillFrame(out, pitch, kTranslucentFlashColour);
    stepFadeOut(st, syncFlag(syncs::translucentFade));
    if (syncFlag(syncs::translucentEnd)) {
      drawPage->unlock();
      break;
    }
    for (int n = 0; n < kTranslucentReadouts; ++n) {
      if (stepReadout(st, n, syncFlag(syncs::translucentReadouts[n])) && drawn)
        drawOverlay(OVERLAY_READOUT_B, out, st.readoutX, st.readoutY);
    }
    drawPage->unlock();
    if (!endFrame(kTranslucentTail, *drawPage, pace)) break;
    ++st.frame;
  }

  drawing.restore();  // the front and back images live in the work buffer
  pictureSurface.unlock();
  delete[] work;
  freeScene(scene);
  partEnd();
}
