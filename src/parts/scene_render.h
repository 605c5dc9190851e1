// The 3D scene part's pure pieces: projection of a keyframed scene to the 320x200 frame, its
// painter's renderer over the engine's rasterizers, and the music cues of the frame loop.
//
// Spaces: after VudeAnimate a vertex's pvert is in camera space (x right, y up, z into the
// screen, the eye at the origin) while pnorm keeps world orientation and points into the mesh
// (the scene library's normals face away from the side that the renderer's winding test keeps).
//
// Render state: renderVudeScene draws into the engine's render target (renderTarget and
// screenPitch) inside the clip window; metal faces read environmentImage, a 320x200 frame. The
// caller sets all of these; nothing here changes them.
#pragma once

#include <cstdint>

#include "files/syncs.h"
#include "vude/vude.h"

// Screen centre and the depth below which a vertex counts as behind the eye.
constexpr float kSceneCentreX = 160.0f;
constexpr float kSceneCentreY = 100.0f;
constexpr float kSceneNearZ = 1.0f;

// sx, sy and visible of every vertex of every object that is neither hidden nor display-hidden.
void projectVudeVertices(VudeScene* scene, const VudeCamera* camera);

// Sorts the faces whose vertices are all visible and which wind counter-clockwise on screen
// (a winding value of exactly 0 is kept) far to near into the scene's face sort table, and draws
// them with the rasterizer of their material's shading. Returns the number of faces drawn.
int renderVudeScene(VudeScene* scene, const VudeCamera* camera);

// Sort key of a face: the summed distances of its corners from the eye, x 1000.
float vudeSortKey(const VudeFace& face);
// The face sort's order: negative when a goes first (the larger key), positive when b does; keys
// closer than half a unit compare equal and keep their order.
int compareVudeSortEntries(const VudeSortEntry& a, const VudeSortEntry& b);

// Gouraud light at a vertex, 0..1: the cosine between the direction to `lightCamera` (the light
// in camera space) and the vertex's outward normal, 0 when the light is behind the surface.
float vudeLightIntensity(const VudeVertex& vertex, const VudeCamera& camera, const VudeVector& lightCamera);

// ---- camera and keyframer ------------------------------------------------------------------------
// The camera of the selected scene named "Camera01", or else the one named "rolli"; nullptr when
// neither is a camera.
VudeCamera* findSceneCamera();
// Points the camera at the whole frame: sizeX 320, sizeY 200, aspect 0.75.
void aimSceneCamera(VudeCamera& camera);
// The keyframer frame shown after `frame`: one further on, or `start` again once that reaches
// `end`, so a scene shorter than the part plays over and over.
float nextSceneFrame(float frame, float start, float end);

// ---- music cues ----------------------------------------------------------------------------------
// The part reads module 2's points syncs::sceneFlash1 .. syncs::sceneEnd.
constexpr int kSceneFlashFrames = 6;
constexpr uint32_t kSceneFlashColour = 0xFAFAFA;

// The flash counters of one run of the part: a flash that has been shown never comes back.
struct SceneFlashes {
  int left[4] = {kSceneFlashFrames, kSceneFlashFrames, kSceneFlashFrames, kSceneFlashFrames};
};

struct SceneCues {
  bool flash = false;    // fill the frame with kSceneFlashColour
  bool emblemA = false;  // OVERLAY_EMBLEM_A at (10, 80)
  bool emblemC = false;  // OVERLAY_EMBLEM_C at (210, 10)
  bool end = false;      // leave without presenting
};

// One frame's cues from the points the music has passed and the frame counter; counts down the
// flashes that fire.
inline SceneCues sceneCues(SceneFlashes& flashes, const syncs::Seen& seen, uint32_t frameCounter) {
  using namespace syncs;
  SceneCues cues;
  const Point flashPoints[4] = {sceneFlash1, sceneFlash2, sceneFlash3, sceneFlash4};
  for (int i = 0; i < 4; ++i)
    if (seen(flashPoints[i]) && flashes.left[i] != 0) {
      cues.flash = true;
      --flashes.left[i];
    }
  if (seen(sceneFlash2) && !seen(sceneFlash3))
    cues.emblemA = seen(sceneFast) ? (frameCounter & 1) != 0 : (frameCounter & 8) != 0;
  cues.emblemC = seen(sceneFlash3) && !seen(sceneFlash4) && (frameCounter & 8) != 0;
  cues.end = seen(sceneEnd);
  return cues;
}
