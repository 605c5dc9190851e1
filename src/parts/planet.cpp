// A chrome planet in a shell of dots and a moon in a flat ring of dots turn inside a sky sphere
// while the camera circles; every dot trails eight points coloured by its distance. Flags of
// module 2: until 2 the scene is faint over a grey film loop and fades in from black (0 strobes
// the film grey, 1 flashes white); from 2 the scene is alone with a motion-blur trail, word logos
// from 3 to 15 (4..8 and 10..14 add and take away single logos), at 15 the camera jumps to the
// moon; 15, 16 and 17 flash white and blink emblems; 18 ends the part.
#include "src/parts/planet.h"

#include <vector>

#include "diag/hrmemio.h"
#include "display/sdlptc_console.h"
#include "display/sdlptc_imageloader.h"
#include "engine/clip.h"
#include "engine/render.h"
#include "engine/rendertarget.h"
#include "engine/textures.h"
#include "engine/transform.h"
#include "files/frame.h"
#include "files/members.h"
#include "files/packed.h"
#include "platform/clock.h"
#include "src/parts/planet_math.h"
#include "src/parts/planet_mesh.h"
#include "src/toolkit/align.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/fatal.h"
#include "src/toolkit/frametail.h"
#include "src/toolkit/fullframe.h"
#include "src/toolkit/images.h"
#include "src/toolkit/knotrig.h"
#include "src/toolkit/overlays.h"
#include "src/toolkit/partbytes.h"
#include "src/toolkit/partlink.h"
#include "src/toolkit/transitions.h"

namespace {

constexpr const char* kFile = "src\\planet";
constexpr size_t kWorkBytes = 4 * STRIP_TEXTURE_SLOT;  // room for three slots after aligning
const char* const kTextures[3] = {"tex\\splink.tga", "tex\\planet.tga", "tex\\moon.tga"};
enum { SLOT_CHROME, SLOT_SKY, SLOT_MOON };
constexpr int kSceneCapacity = 10;
constexpr float kPlanetScale = 3.0f, kMoonScale = 2.5f, kSkyScale = 100.0f;
constexpr float kMoonPosition[3] = {0.0f, 480.0f, -500.0f};
constexpr double kEye[3] = {0.0, 340.0, -240.0};
constexpr double kHalfWidth = 1.33, kHalfHeight = 1.0;
const Rect kWholeFrame{0, 0, kFrameWidth, kFrameHeight};

// The frame goes to the presenter as a whole-frame rectangle.
constexpr FrameTail kPlanetTail{FrameTail::kPresentThenPoll, true, &kWholeFrame};
// The planet turns three steps back about x and z and five forward about y, every frame.
constexpr ObjectTurn kPlanetTurn{angleStepsBack(3), angleStepsBack(3), 5};

struct PlanetWorld {
  worldScene* scene = nullptr;
  worldObject* planet = nullptr;
  worldObject* moon = nullptr;
  worldObject* sky = nullptr;
  worldSaturnRingDot* shell = nullptr;
  worldSaturnRingDot* ring = nullptr;
};

// The scene of the three spheres and the two dot sets; false when an allocation failed (already
// reported by the allocator).
bool buildWorld(PlanetWorld& w, uint8_t* slots) {
  resetMeshObjectCounter();
  w.scene = newScene(kSceneCapacity);
  if (!w.scene) return false;
  const worldMeshData* globe[] = {&planetGlobeMesh()};
  const worldMeshData* sky[] = {&planetSkyMesh()};
  const worldMeshList globeList{1, globe}, skyList{1, sky};
  w.planet = addMeshObjects(w.scene, &globeList);
  w.moon = addMeshObjects(w.scene, &globeList);
  w.sky = addMeshObjects(w.scene, &skyList);
  if (!w.planet || !w.moon || !w.sky) return false;

  scaleVertices(w.planet->vertices, SELECT_REST, w.planet->vertexCount, kPlanetScale, kPlanetScale, kPlanetScale);
  w.planet->texture = slots + SLOT_CHROME * STRIP_TEXTURE_SLOT;
  w.planet->shadingMode = SHADE_ENV_TEXTURE;
  scaleVertices(w.moon->vertices, SELECT_REST, w.moon->vertexCount, kMoonScale, kMoonScale, kMoonScale);
  translateVertices(w.moon->axes->points, SELECT_WORLD, 4, kMoonPosition[0], kMoonPosition[1], kMoonPosition[2]);
  w.moon->texture = slots + SLOT_MOON * STRIP_TEXTURE_SLOT;
  w.moon->shadingMode = SHADE_ENV_TEXTURE;
  // The sky is placed once in world positions and never moves.
  scaleVertices(w.sky->vertices, SELECT_WORLD, w.sky->vertexCount, kSkyScale, kSkyScale, kSkyScale);
  w.sky->texture = slots + SLOT_SKY * STRIP_TEXTURE_SLOT;
  w.sky->shadingMode = SHADE_TEXTURE;

  w.shell = new (kFile, __LINE__, "dot shell") worldSaturnRingDot[kPlanetDots];
  w.ring = new (kFile, __LINE__, "dot ring") worldSaturnRingDot[kPlanetDots];
  seedShell(w.shell, planetRandom);
  seedRing(w.ring, planetRandom);
  particleSets[0] = w.shell;
  particleSets[1] = w.ring;
  fillPlanetTrailRamps(trailRamps);

  if (!newFaceSortTable(w.scene, 2 * kPlanetDots)) return false;
  computeSceneNormals(w.scene);
  worldObserver* observer = makeObserver(kEye[0], kEye[1], kEye[2], kHalfWidth, kHalfHeight);
  if (!observer) return false;
  setSceneObserver(w.scene, observer);
  lookAt(observer, nullptr, 1.0f, 1.0f, 1.0f);
  return true;
}

void freeWorld(PlanetWorld& w) {
  particleSets[0] = particleSets[1] = nullptr;  // the engine must not keep pointing at them
  delete[] w.shell;
  delete[] w.ring;
  freeScene(w.scene);
  w = PlanetWorld{};
}

// The motion shared by both phases: the planet and the moon turn, the dots drift.
void moveWorld(PlanetWorld& w) {
  turnObject(w.planet, kPlanetTurn);
  worldObject* moon = w.moon;
  rotateVerticesX(moon->vertices, SELECT_REST, moon->vertexCount, 4);
  rotateNormalsX(moon->vertices, moon->vertexCount, 4);
  rotateVerticesZ(moon->vertices, SELECT_REST, moon->vertexCount, 6);
  rotateNormalsZ(moon->vertices, moon->vertexCount, 6);
  worldFromRest(moon);
  moveDots(w.shell, w.ring);
}

// Camera, projection and the painter's pass into drawPage, which stays locked for the caller.
uint32_t* renderFrame(PlanetWorld& w, PlanetState& st, bool phase2, uint32_t flags, FullFrameDrawing& drawing) {
  worldObserver* observer = w.scene->observer;
  stepCamera(st, observer->axes->points, phase2, flags);
  lookAt(observer, nullptr, st.target[0], st.target[1], st.target[2]);
  projectSceneWithParticles(w.scene, kFrameWidth, kFrameHeight, 1.0f, 1.0f);
  auto* page = lockOrEnd<uint32_t>(*drawPage, "could not lock surface");
  drawing.target(page);
  // A frame no one will see or read still moves the dots' trails.
  if (frameUnused()) stepSceneWithoutPixels(w.scene, RENDER_VARIANT_C);
  else renderScene(w.scene, RENDER_VARIANT_C);
  return page;
}

// The points first..last of module 2, asked in flag order, as a mask of those passed (bit n =
// flag n).
uint32_t readFlags(const syncs::Point& first, const syncs::Point& last) {
  uint32_t mask = 0;
  for (int f = first.flag; f <= last.flag; ++f)
    for (const syncs::Point& point : syncs::kModule2)
      if (point.flag == f && syncSeen(point)) mask |= 1u << f;
  return mask;
}

// Phase 1: the scene at a quarter over the grey film (kept in display surface 0), fading in from
// black. False when quitting.
bool playFilmPhase(PlanetWorld& w, PlanetState& st, const uint8_t* film, _qelSurface& black,
                   FullFrameDrawing& drawing) {
  _qelSurface& backdrop = displaySurface[0];
  auto* filmPixels = lockOrEnd<uint32_t>(backdrop, "\n can't lock surface!");
  const int filmPitch = backdrop.pitch();
  decodeGreyFilmFrame(film, filmPixels, filmPitch);
  bool playing = true;
  while (planetPhase(readFlags(syncs::planetPhase2, syncs::planetPhase2)) == PlanetPhase::Film) {
    const FramePace pace(kPlanetFrameMs);
    moveWorld(w);
    const uint32_t flags = readFlags(syncs::planetStrobe, syncs::planetFlash);
    uint32_t* page = renderFrame(w, st, false, flags, drawing);
    const bool drawn = !frameUnused();
    const int pitch = drawPage->pitch();
    if (stepFilm(st) && drawn) decodeGreyFilmFrame(film + st.animFrame * kGreyFilmFrameBytes, filmPixels, filmPitch);
    if (takeFlash1(st, flags) && drawn) {
      fillFrame(filmPixels, filmPitch, kPlanetWhite);
      fillFrame(page, pitch, kPlanetWhite);
    }
    if (greyStrobe(st, flags) && drawn) fillFrame(filmPixels, filmPitch, kPlanetGreyStrobe);
    if (drawn) mixPixels(page, pitch, page, pitch, filmPixels, filmPitch, kFrameWidth, kFrameHeight, st.backdropWeight);
    const int level = stepFadeIn(st);
    if (level >= 0 && drawn) {
      black.clear(0x000000);
      const auto* dark = static_cast<const uint32_t*>(black.lock());
      if (dark) mixPixels(page, pitch, page, pitch, dark, black.pitch(), kFrameWidth, kFrameHeight, level);
      black.unlock();
    }
    drawPage->unlock();
    if (!endFrame(kPlanetTail, *drawPage, pace)) {
      playing = false;
      break;
    }
    ++st.frame;
  }
  backdrop.unlock();
  st.frame = 0;
  return playing;
}

// What a frame of phase 2 goes on from besides the show's shared state (the pages, the flags,
// the random numbers, the clock): the part's counters, and everything the motion turns a little
// each frame — the planet's and the moon's vertices and axes, the dots with their trails and the
// camera's axes. Kept as the phase begins and every kKeepEveryFrames frames so that a seek back
// into it begins near its target (partKeep).
constexpr uint32_t kKeepEveryFrames = 500;

void passPlanet(PartBytes& b, PlanetWorld& w, PlanetState& st) {
  b.pass(&st);
  b.pass(w.planet->vertices, w.planet->vertexCount);
  b.pass(w.planet->axes);
  b.pass(w.moon->vertices, w.moon->vertexCount);
  b.pass(w.moon->axes);
  b.pass(w.shell, kPlanetDots);
  b.pass(w.ring, kPlanetDots);
  b.pass(w.scene->observer->axes);
}

// Phase 2: the scene alone, each frame averaged with the last one a pixel to the right.
void playBlurPhase(PlanetWorld& w, PlanetState& st, FullFrameDrawing& drawing) {
  while (planetPhase(readFlags(syncs::planetEnd, syncs::planetEnd)) != PlanetPhase::Done) {
    if (st.frame % kKeepEveryFrames == 0) {
      keepPartBytes(static_cast<int>(st.frame), [&](PartBytes& b) { passPlanet(b, w, st); });
    }
    const FramePace pace(kPlanetFrameMs);
    moveWorld(w);
    const uint32_t flags = readFlags(syncs::planetWordsD1, syncs::planetLastFlash);
    uint32_t* page = renderFrame(w, st, true, flags, drawing);
    const bool drawn = !frameUnused();
    PlanetStamp stamps[kMaxPlanetStamps];
    const int n = planetStamps(flags, st.frame, planetRandom, stamps);
    for (int i = 0; i < n && drawn; ++i) drawOverlay(static_cast<OverlayId>(stamps[i].overlay), page, stamps[i].x, stamps[i].y);
    if (takeFlash2(st, flags) && drawn) fillFrame(page, drawPage->pitch(), kPlanetWhite);
    drawPage->unlock();
    if (drawn) averageSurfaces(*drawPage, *shownPage);
    if (!endFrame(kPlanetTail, *drawPage, pace)) break;
    ++st.frame;
  }
}

}  // namespace

void planetPart() {
  partBegin("planet");
  initAngleTables();
  uint8_t* work = new (kFile, __LINE__, "textures") uint8_t[kWorkBytes];
  uint8_t* slots = alignUp(work, STRIP_TEXTURE_SLOT);
  loadCheckedStripTextures(3, kTextures, slots, STRIP_TEXTURE_SLOT, exactImage(256, 256, false), kRefuseUnreadable);
  // Zeroed, so that a film member shorter than its block decodes to black, not to old memory.
  uint8_t* film = new (kFile, __LINE__, "film") uint8_t[members::kFilmAged.unpacked]();
  loadPacked(film, members::kFilmAged.unpacked, members::kFilmAged.name, members::kFilmAged.packed);

  _qelSurface black;
  if (!black.createOn(&theConsole, kFrameWidth, kFrameHeight, _qelFormat(FORMAT_XRGB8888), MEM_SYSTEM, 0)) {
    theConsole.error("could not create surface");  // the part gives up; the show goes on
    delete[] film;
    delete[] work;
    partEnd();
    return;
  }
  black.clear(0x000000);

  drawPage = &displaySurface[1];
  shownPage = &displaySurface[2];
  FullFrameDrawing drawing(displaySurface[1].pitch());

  PlanetWorld world;
  PlanetState st;
  // A seek back into phase 2 puts a kept frame of it back and goes on from there.
  int moment = 0;
  if (buildWorld(world, slots)) {
    if (resumePartBytes(moment, "could not resume the planet",
                        [&](PartBytes& b) { passPlanet(b, world, st); })) {
      playBlurPhase(world, st, drawing);
    } else if (playFilmPhase(world, st, film, black, drawing)) {
      playBlurPhase(world, st, drawing);
    }
  }

  drawing.restore();
  freeWorld(world);
  delete[] film;
  delete[] work;
  black.free();
  partEnd();
}
