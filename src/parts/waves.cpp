// A picture fades in, then a rippling textured sheet under a sky sphere blends in over it and the
// camera flies. Flags of module 1: 3 starts the picture, 4 flashes and starts the blend, 5 slides
// the camera and ends the blend, 6 flashes and starts the emblem, 7 stops it, 8 fades out, 9 ends.
#include "src/parts/waves.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "diag/hrmemio.h"
#include "display/sdlptc_console.h"
#include "display/sdlptc_imageloader.h"
#include "engine/clip.h"
#include "engine/rendertarget.h"
#include "engine/textures.h"
#include "files/frame.h"
#include "platform/clock.h"
#include "src/parts/waves_math.h"
#include "src/toolkit/align.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/fatal.h"
#include "src/toolkit/frametail.h"
#include "src/toolkit/fullframe.h"
#include "src/toolkit/images.h"
#include "src/toolkit/overlays.h"
#include "src/toolkit/partbytes.h"
#include "src/toolkit/partlink.h"
#include "src/toolkit/transitions.h"

namespace {

// The 8-bit frame is frame-sized too; the display surfaces are shown without their last two
// columns and rows.
const Rect kShownRect{0, 0, 318, 198};
constexpr uint32_t kWhiteFlash = 0xFAFAFA;
constexpr uint32_t kBlack = 0x000000;

// Textures: two 8-bit strip textures (one byte a texel) in consecutive blocks, the first on a
// block boundary, carved from one allocation with room to align it.
constexpr uintptr_t kTextureBlock = STRIP_TEXTURE_TEXELS;
constexpr size_t kTextureMemory = 3 * kTextureBlock;
// The mirelle texture's colours take the upper half of the frame palette.
constexpr int kMirelleFirstColour = kPaletteEntries / 2;

// Scene set-up.
constexpr float kGridHeight = 0.8f;
constexpr float kGridScaleXY = 25.1f, kGridScaleZ = 20.1f;
constexpr float kSkyScale = 100.0f;
constexpr float kSkyTexelScale = 0.5f;
constexpr double kEyeZ = -370.0;

struct Point {
  float x, y, z;
};
constexpr Point kOrigin{0.0f, 0.0f, 0.0f};
constexpr Point kFlightTarget{1.0f, 1.0f, 1.0f};  // also where the set-up leaves the camera aimed

// Camera: the slide of phase 2 and the orbit of phase 3 (indices into the half-degree tables).
constexpr float kSlideX = 4.0f, kSlideY = -4.0f;
constexpr int kOrbitY = kWavesAngles - 1;  // -0.5 degrees a frame about y
constexpr int kOrbitZ = kWavesAngles - 2;  // -1 degree a frame about z

constexpr float kBlendAmplitudeScale = 1.2f;
constexpr float kFlightAmplitude = 24.12f;
constexpr int kEmblemX = 10, kEmblemY = 90;

// How each phase paces and shows its frames: the frame time, and the tail (the phases poll the
// quit keys themselves; the blend and the flight draw into drawPage and swap the pages).
constexpr int kPictureFrameMs = 50, kBlendFrameMs = 41, kFlightFrameMs = 40;
constexpr FrameTail kPictureTail{FrameTail::kPresentOnly, false, &kShownRect, true};
constexpr FrameTail kBlendTail{FrameTail::kPresentOnly, true, &kShownRect, true};
constexpr FrameTail kFlightTail{FrameTail::kPresentOnly, true, &kShownRect, false};

// Both textures are 256x256 palette indices with their palette.
constexpr ImageNeed kTextureNeed = exactImage(256, 256, true);

// Stores a checked texture (kTextureNeed) into strip order with an index offset.
void storeStrip8(_qelSurface& image, uint8_t* block, int offset) {
  const auto* src = static_cast<const uint8_t*>(image.lock());
  if (!src) return;
  const int pitch = image.pitch();
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) block[stripIndex(x, y)] = static_cast<uint8_t>(src[y * pitch + x] + offset);
  image.unlock();
}

// Loads the cloud texture into block A and the mirelle texture into block B, and builds the
// frame palette: the cloud's, with its upper half from the start of the mirelle's.
void loadTextures(uint8_t* blockA, uint8_t* blockB, uint32_t* framePalette) {
  _qelSurface* cloud = newCheckedImage("tex\\cloud.tga", kTextureNeed, kRefuseUnreadable);
  storeStrip8(*cloud, blockA, 0);
  _qelPalette pal;
  cloud->getPalette(pal);
  pal.save(framePalette);
  delete cloud;
  _qelSurface* mirelle = newCheckedImage("tex\\mirelle.tga", kTextureNeed, kRefuseUnreadable);
  storeStrip8(*mirelle, blockB, kMirelleFirstColour);
  uint32_t second[kPaletteEntries];
  mirelle->getPalette(pal);
  pal.save(second);
  memcpy(framePalette + kMirelleFirstColour, second,
         (kPaletteEntries - kMirelleFirstColour) * sizeof(uint32_t));
  delete mirelle;
}

// The 3D view: the scene with its wave grid, the observer's axis points that the camera moves,
// and the 8-bit frame it is drawn into with the frame palette.
struct View {
  FullFrameDrawing& drawing;
  wavesScene* scene;
  wavesObject* grid;
  wavesVertex* eye;  // the observer's kWavesAxesPoints axis points
  _qelSurface& frame8;
  const _qelPalette& colours;
};

// The wave grid textured with block B and the sky sphere with block A, the observer at kEyeZ
// aimed at kFlightTarget.
View buildScene(FullFrameDrawing& drawing, WavesState& st, uint8_t* blockA, uint8_t* blockB,
                _qelSurface& frame8, const _qelPalette& colours) {
  wavesScene* scene = wavesNewScene(3);
  scene->observer = wavesAllocObserver();  // a stand-in until the placed observer below
  wavesObject* grid = makeWaveGrid(scene, st, kWaveColumns, kWaveRows, kGridHeight);
  wavesTranslate(grid->vertices, SELECT_WORLD, grid->vertexCount, -kWaveColumns / 2.0f, -kWaveRows / 2.0f,
                 0.0f);
  wavesScale(grid->vertices, SELECT_WORLD, grid->vertexCount, kGridScaleXY, kGridScaleXY, kGridScaleZ);
  grid->texture = blockB;
  wavesObject* sky = wavesAddMesh(scene, wavesSkySphere(), ++st.gridCounter);
  wavesRotateZ(sky->vertices, SELECT_WORLD, sky->vertexCount, kWavesAngles / 2);  // 180 degrees
  wavesScale(sky->vertices, SELECT_WORLD, sky->vertexCount, kSkyScale, kSkyScale, kSkyScale);
  sky->texture = blockA;
  for (int i = 0; i < sky->vertexCount; ++i) {
    sky->vertices[i].u *= kSkyTexelScale;
    sky->vertices[i].v *= kSkyTexelScale;
  }
  for (int i = 0; i < scene->count; ++i) wavesRestFromWorld(scene->objects[i]);
  wavesNewFaceSortTable(scene);
  wavesFreeObserver(scene->observer);
  scene->observer = wavesMakeObserver(0.0, 0.0, kEyeZ, 1.0, 1.0);
  wavesLookAt(scene->observer, kFlightTarget.x, kFlightTarget.y, kFlightTarget.z);
  return View{drawing, scene, grid, &scene->observer->axes->origin, frame8, colours};
}

void renderInto(View& v) {
  v.drawing.target(lockOrEnd(v.frame8, "could not lock surface"));
  wavesRenderScene(v.scene);
  v.frame8.unlock();
}

// One frame of the 3D view into drawPage: the heights, the aim, the projection, the 8-bit
// drawing and its expansion, then the 50% blend with the page shown last. A frame no one will
// see or read (frameUnused) only steps the waves.
void drawView(View& v, WavesState& st, float amplitude, const Point& target) {
  animateWaves(st, v.grid, amplitude);
  if (frameUnused()) return;
  wavesLookAt(v.scene->observer, target.x, target.y, target.z);
  wavesProjectScene(v.scene, kFrameWidth, kFrameHeight, 1.0f, 1.0f);
  renderInto(v);
  paletteToRgb(*drawPage, v.frame8, v.colours);
  averageSurfaces(*drawPage, *shownPage);
}

// Every colour byte of `page` becomes (byte * level) >> 8 + (other byte * (255 - level)) >> 8.
void mixInto(_qelSurface& page, _qelSurface& other, int level) {
  auto* p = static_cast<uint32_t*>(page.lock());
  auto* o = static_cast<const uint32_t*>(other.lock());
  mixPixels(p, page.pitch(), p, page.pitch(), o, other.pitch(), kFrameWidth, kFrameHeight, level);
  other.unlock();
  page.unlock();
}

// What a frame of the 3D view goes on from besides the show's shared state (the pages, the
// flags, the clock): the part's counters, the camera's axis points and the 8-bit frame (the
// drawing of a frame leaves what it does not cover as it was), and the flight's frame count.
// Kept as the blend begins and every kKeepEveryFrames frames of the flight from its first, so
// that a seek back into the part begins near its target (partKeep).
constexpr int kKeepEveryFrames = 500;  // 20 s of 40 ms frames
constexpr int kBlendMoment = 1 << 24;  // the moment the blend begins (the flight's are its counts)

void passView(PartBytes& b, WavesState& st, View& v, int& count) {
  b.pass(&st);
  b.pass(v.eye, kWavesAxesPoints);
  b.pass(&count);
  b.passRows(lockOrEnd(v.frame8, "could not lock surface"), v.frame8.pitch(), kFrameWidth, kFrameHeight);
  v.frame8.unlock();
}

// Phase 1: after syncs::wavesPicture (a wait that does not react to keys) the picture fades in from
// black on display surface 2 until syncs::wavesBlend. False when the viewer quits.
bool pictureFadesIn(WavesState& st, _qelSurface& picture, const uint32_t* stored) {
  while (!syncFlag(syncs::wavesPicture)) spinStep();
  _qelSurface& page = displaySurface[2];
  while (!syncFlag(syncs::wavesBlend)) {
    const FramePace pace(kPictureFrameMs);
    _qelPalette current;
    picture.getPalette(current);
    if (!frameUnused()) paletteToRgb(page, picture, current);
    uint32_t faded[kPaletteEntries];
    if (stepPictureFade(st, stored, faded)) {  // the palette for the next frame
      _qelPalette p(faded);
      picture.setPalette(p);
    }
    endFrame(kPictureTail, page, pace);
    if (pollQuit()) return false;
  }
  return true;
}

// Phase 2: the 3D view blends in over the picture (still in display surface 2); the waves grow
// and syncs::wavesSlide slides the camera until the phase ends. False when the viewer quits.
bool viewBlendsIn(WavesState& st, View& v) {
  keepPartBytes(kBlendMoment, [&](PartBytes& b) {
    int none = 0;
    passView(b, st, v, none);
  });
  for (bool slid = false; !slid;) {
    const FramePace pace(kBlendFrameMs);
    if (stepAmplitude(st) && syncFlag(syncs::wavesSlide)) {
      if (stepSlide(st))
        wavesTranslate(v.eye, SELECT_WORLD, kWavesAxesPoints, kSlideX, kSlideY, 0.0f);
      else
        slid = true;
    }
    drawView(v, st, st.amplitude * kBlendAmplitudeScale, kOrigin);
    const bool drawn = !frameUnused();
    int weight;
    if (stepBlend(st, weight) && drawn) mixInto(*drawPage, displaySurface[2], weight);
    if (takeFlash(st.blendFlashes, syncFlag(syncs::wavesBlend)) && drawn) fillSurface(*drawPage, kWhiteFlash);
    endFrame(kBlendTail, *drawPage, pace);
    if (pollQuit()) return false;
  }
  return true;
}

// Phase 3: the camera circles and moves in and out; syncs::wavesEmblem flashes and blinks the emblem
// until syncs::wavesEmblemStop, syncs::wavesFade fades to black (display surface 2), syncs::wavesEnd ends the part.
// `from`: the frame it begins at (0, or a kept frame put back).
void flight(WavesState& st, View& v, int from) {
  if (from == 0) fillSurface(displaySurface[2], kBlack);
  for (int count = from; !pollQuit(); ++count) {
    if (count % kKeepEveryFrames == 0) {
      keepPartBytes(count, [&](PartBytes& b) { passView(b, st, v, count); });
    }
    const FramePace pace(kFlightFrameMs);
    wavesRotateY(v.eye, SELECT_WORLD, kWavesAxesPoints, kOrbitY);
    wavesRotateZ(v.eye, SELECT_WORLD, kWavesAxesPoints, kOrbitZ);
    wavesTranslate(v.eye, SELECT_WORLD, kWavesAxesPoints, 0.0f, 0.0f, stepDolly(st));
    drawView(v, st, kFlightAmplitude, kFlightTarget);
    const bool drawn = !frameUnused();
    const bool emblem = syncFlag(syncs::wavesEmblem);
    if (takeFlash(st.emblemFlashes, emblem) && drawn) fillSurface(*drawPage, kWhiteFlash);
    const bool blink = emblem && !syncFlag(syncs::wavesEmblemStop) && emblemBlinkOn(count);
    if (drawn && blink) {
      drawOverlay(OVERLAY_EMBLEM_D, static_cast<uint32_t*>(drawPage->lock()), kEmblemX, kEmblemY);
      drawPage->unlock();
    }
    if (syncFlag(syncs::wavesFade)) {
      const int level = stepFadeOut(st);
      if (drawn) mixInto(*drawPage, displaySurface[2], level);
    }
    endFrame(kFlightTail, *drawPage, pace);
    if (syncFlag(syncs::wavesEnd)) break;
  }
}

}  // namespace

void wavesPart() {
  partBegin("waves");
  WavesState st;
  uint8_t* textureMemory = new ("src\\waves", __LINE__, "wave textures") uint8_t[kTextureMemory]();
  uint8_t* blockA = alignUp(textureMemory, kTextureBlock);
  uint8_t* blockB = blockA + kTextureBlock;
  uint32_t framePalette[kPaletteEntries];
  loadTextures(blockA, blockB, framePalette);
  _qelSurface* picture =
      newCheckedImage("tex\\mirelle0.tga", exactImage(kFrameWidth, kFrameHeight, true), kRefuseUnreadable);

  _qelSurface frame8;
  if (!frame8.createOn(&theConsole, kFrameWidth, kFrameHeight, _qelFormat(FORMAT_INDEX8), MEM_SYSTEM, 0)) {
    theConsole.error("could not create surface");  // the part gives up; the show goes on
    delete picture;
    delete[] textureMemory;
    partEnd();
    return;
  }
  _qelPalette frameColours(framePalette);
  frame8.setPalette(frameColours);

  drawPage = &displaySurface[0];
  shownPage = &displaySurface[1];
  FullFrameDrawing drawing(frame8.pitch());
  View view = buildScene(drawing, st, blockA, blockB, frame8, frameColours);

  // The picture starts black; its own palette is kept to fade it in.
  uint32_t stored[kPaletteEntries];
  {
    _qelPalette storedPalette;
    picture->getPalette(storedPalette);
    storedPalette.save(stored);
    uint32_t black[kPaletteEntries] = {};
    _qelPalette dark(black);
    picture->setPalette(dark);
  }

  // A seek back into the blend or the flight puts a kept frame back and goes on from there.
  int moment = 0;
  int from = 0;
  if (resumePartBytes(moment, "could not resume the waves",
                      [&](PartBytes& b) { passView(b, st, view, from); })) {
    if (moment != kBlendMoment || viewBlendsIn(st, view)) flight(st, view, from);
  } else if (pictureFadesIn(st, *picture, stored) && viewBlendsIn(st, view)) flight(st, view, 0);

  drawing.restore();  // before the 8-bit frame it draws into goes
  delete picture;
  delete[] textureMemory;
  wavesFreeScene(view.scene);
  frame8.free();
  partEnd();
}
