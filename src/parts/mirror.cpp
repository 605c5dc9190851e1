// A still picture cross-faded with a twisting rotozoomer, both breathing, under flickering grey
// readouts; from a music cue a mirror knot that reflects the frame behind it flies in while the
// camera circles it, later it flies out and the picture fades up to full brightness. Flags of
// module 2: 42-44 and 46-48 show the word logos, 45, 49 and 51 flash the screen pale, 50 shows
// the knot, 52 sends it away, 53 ends the part (so does a fade that lands exactly on 256).
#include "src/parts/mirror.h"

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
#include "src/parts/mirror_math.h"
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

constexpr FrameTail kMirrorTail{FrameTail::kPresentThenPoll};
// Six steps back about x, six forward about z, five about y, every frame.
constexpr ObjectTurn kMirrorKnotTurn{angleStepsBack(6), 6, 5};

constexpr char kFile[] = "src\\mirror";
constexpr char kTextureName[] = "tex\\thing4x4.tga";
constexpr size_t kTextureBufferBytes = 524288;
constexpr uintptr_t kTextureAlign = STRIP_TEXTURE_SLOT;

// The knot, far off to the upper left until it flies in; the camera 240, 330, -200 from it.
worldScene* buildScene() {
  resetMeshObjectCounter();
  worldScene* scene = newScene(1);
  if (!scene) endProgram();  // the allocator has reported it
  setSceneObserver(scene, makeObserver(240, 330, -200, 1.33, 1.0));
  worldObject* knot = addMeshObjects(scene, &mirrorMeshList());
  if (!knot || !scene->observer || !newFaceSortTable(scene, 0)) endProgram();
  translateVertices(knot->axes->points, SELECT_WORLD, 4, -2000, 2000, 0);
  scaleVertices(knot->vertices, SELECT_REST, knot->vertexCount, 5.8f, 5.8f, 5.8f);
  knot->texture = nullptr;
  knot->shadingMode = SHADE_ENV_SCREEN;
  computeSceneNormals(scene);
  lookAt(scene->observer, nullptr, 1, 1, 1);
  return scene;
}

// One frame of the knot: turn it, circle the camera, mirror the frame into itself (not for a
// frame no one will see or read).
void drawKnot(worldScene* scene, const MirrorState& st, uint32_t* frame, FullFrameDrawing& drawing) {
  turnKnot(scene, kMirrorKnotTurn);
  if (st.orbiting) circleObserver(scene);
  aimAndProject(scene);
  if (frameUnused()) return;
  drawing.target(frame);
  drawing.environment(frame);
  renderScene(scene, RENDER_VARIANT_A);
}

// What a frame goes on from besides the show's shared state (the pages hold the picture and
// the rotozoomer's frame): the part's counters, the knot as it has turned and moved, the camera's
// axes and the rotozoomer's 8-bit frame. Kept every kKeepEveryFrames frames so that a seek back
// into the part begins near its target (partKeep).
constexpr uint32_t kKeepEveryFrames = 650;  // 19.5 s of 30 ms frames

void passMirror(PartBytes& b, MirrorState& st, worldScene* scene, uint8_t* indices) {
  worldObject* knot = scene->objects[0];
  b.pass(&st);
  b.pass(knot->vertices, knot->vertexCount);
  b.pass(knot->axes);
  b.pass(scene->observer->axes);
  b.pass(indices, kFramePixels);
}

}  // namespace

void mirrorPart() {
  partBegin("mirror");
  MirrorState st;
  uint8_t* textureBuffer = new (kFile, __LINE__, "texture buffer") uint8_t[kTextureBufferBytes];
  uint8_t* texture = alignUp(textureBuffer, kTextureAlign);
  RotoTables tables;
  fillRotoTables(tables);
  initAngleTables();

  _qelSurface& frameSurface = displaySurface[0];
  _qelSurface& pictureSurface = displaySurface[1];
  _qelSurface& rotoSurface = displaySurface[2];
  loadPacked(lockOrEnd<uint8_t>(rotoSurface, "could not lock surface"), members::kPictureMirror.unpacked,
             members::kPictureMirror.name, members::kPictureMirror.packed);
  rotoSurface.unlock();
  const bool resuming = partResuming();  // a seek back into the part: the fade is behind it
  if (!resuming) {
    if (!pollQuit()) crossFade(frameSurface, rotoSurface, pictureSurface, 33, 8);
    rotoSurface.copyTo(pictureSurface, 0, 0);
  }

  _qelSurface image;
  image.setConsole(&theConsole);
  // The rotozoomer reads 256 rows of 256 indices and the image's palette.
  loadCheckedImage(image, kTextureName, exactImage(256, 256, true),
                   {ImageRefusal::Form::ConsoleThenLog, "\n can't read file '%s'!"});
  FullFrameDrawing drawing(frameSurface.pitch());
  worldScene* scene = buildScene();

  uint32_t* picture = lockOrEnd<uint32_t>(pictureSurface, "could not lock surface");
  uint32_t* roto = lockOrEnd<uint32_t>(rotoSurface, "could not lock surface");
  const uint8_t* texels = lockOrEnd<const uint8_t>(image, "coud not lock surface");
  for (int y = 0; y < 256; ++y) memcpy(texture + y * 256, texels + y * image.pitch(), 256);
  image.unlock();
  _qelPalette palette;
  image.getPalette(palette);
  if (!image.createOn(&theConsole, kFrameWidth, kFrameHeight, _qelFormat(FORMAT_INDEX8), MEM_SYSTEM, 0))
    failConsole("could not init surface");
  uint8_t* indices = lockOrEnd<uint8_t>(image, "could not lock surface");
  // Mix, overlays and palette expansion walk whole contiguous images.
  if (frameSurface.pitch() != kFramePitch || pictureSurface.pitch() != kFramePitch ||
      rotoSurface.pitch() != kFramePitch || image.pitch() != kFrameWidth)
    failLog("\nASSERT(): File: %s, line: %d", __FILE__, __LINE__);
  int moment = 0;
  if (resuming)
    resumePartBytes(moment, "could not resume the mirror object",
                    [&](PartBytes& b) { passMirror(b, st, scene, indices); });

  while (!pollQuit()) {
    if (st.frame > 0 && st.frame % kKeepEveryFrames == 0) {
      keepPartBytes(static_cast<int>(st.frame), [&](PartBytes& b) { passMirror(b, st, scene, indices); });
    }
    const FramePace pace(kMirrorFrameMs);
    uint32_t* frame = lockOrEnd<uint32_t>(frameSurface, "could not lock surface");
    const bool drawn = !frameUnused();  // a frame no one will see or read steps its state only
    stepTwist(st);
    if (drawn) {
      rotozoom(st, tables, texture, indices, image.pitch());
      paletteBufferToRgb(roto, indices, palette);
    } else {
      stepRotozoom(st);
    }
    if (stepLevel(st)) {  // the fade has reached full brightness
      frameSurface.unlock();
      break;
    }
    takeObjectCue(st, syncSeen);
    if (syncFlag(syncs::mirrorEnd)) {
      frameSurface.unlock();
      break;
    }
    const MirrorOverlays shown = stepOverlays(st);
    if (shown.rings && drawn) drawOverlay(OVERLAY_RINGS, roto, st.ringsX, st.ringsY);
    if (shown.readout && drawn) drawOverlay(OVERLAY_READOUT_A, roto, st.readoutX, st.readoutY);
    if (drawn) mixPictureRoto(frame, picture, roto, st.level);

    if (!st.objectHidden && !st.fading) {
      drawKnot(scene, st, frame, drawing);
      worldVertex* axes = scene->objects[0]->axes->points;
      if (stepApproach(st)) translateVertices(axes, SELECT_WORLD, 4, 8, -8, 0);
      if (stepDeparture(st, syncFlag(syncs::mirrorDepart))) translateVertices(axes, SELECT_WORLD, 4, 0, 32, 32);
    }
    const MirrorCues cues = mirrorCues(st, syncSeen);
    if (cues.flash && drawn) fillFrame(frame, frameSurface.pitch(), kMirrorFlashColour);
    for (int i = 0; i < cues.stamps && drawn; ++i)
      drawOverlay(static_cast<OverlayId>(cues.stamp[i].overlay), frame, cues.stamp[i].x, cues.stamp[i].y);

    frameSurface.unlock();
    if (!endFrame(kMirrorTail, frameSurface, pace)) break;
    ++st.frame;
  }

  drawing.restore();  // the engine let go of the frame before its surface goes
  pictureSurface.unlock();
  rotoSurface.unlock();
  image.unlock();
  delete[] textureBuffer;
  image.free();
  freeScene(scene);
  partEnd();
}
