// The render pipeline: draws one projected scene into the render target with the painter's
// algorithm. Faces whose three vertices are in front of the observer get a depth key, are sorted
// far to near and drawn in that order with the rasterizer their object's shading mode selects.
// There is no depth buffer. Each 3D part uses its own variant.
#pragma once

#include <cstdint>

#include "engine/world.h"

enum RenderVariant {
  // Back faces culled; the screen environment map spans the whole 320x200 image.
  RENDER_VARIANT_A,
  // Both sides of modes 2, 5 and 6: back faces into backImage, front faces into frontImage.
  RENDER_VARIANT_B,
  // Back faces culled; the two particle sets are sorted and drawn with the faces.
  RENDER_VARIANT_C,
};

// ---- state the part sets before rendering ----
// Who changes what: the render target and its pitch (rendertarget.h), the clip window (clip.h),
// environmentImage and frontImage/backImage are set only by the part that draws, for as long as
// it draws, and put back by it before it frees or unlocks the memory they point at (the parts do
// this through their FullFrameDrawing, src/toolkit/fullframe.h). particleSets and trailRamps
// belong to the planet part, which clears particleSets before freeing the dots. The engine only
// reads them; renderScene's variant B re-points the render target to frontImage or backImage
// face by face and puts it back before it returns.
// The 320-wide 32-bit image that shading mode 5 samples (320x200).
extern const uint32_t* environmentImage;
// Variant B's two destinations (320x200 32-bit images with the render target's pitch).
extern uint8_t* frontImage;
extern uint8_t* backImage;
// The point light of modes 3 and 4; (0, 0, 0) unless a part moves it.
extern float lightPosition[3];

// Variant C's particles: two sets of PARTICLES_PER_SET dots (a null set is skipped). Their sort
// entries carry the address of particleSentinel as the object, which is no real object.
constexpr int PARTICLES_PER_SET = 300;
extern worldSaturnRingDot* particleSets[2];
extern worldObject particleSentinel;

// Dot colours chosen by projection from the distance to the eye, and the trail ramps they select.
enum : uint32_t {
  DOT_FAR = 0x323232,     // farther than 500
  DOT_MIDDLE = 0x969696,  // farther than 350
  DOT_NEAR = 0xFAFAFA,
};
enum { RAMP_FAR, RAMP_MIDDLE, RAMP_NEAR };
// Eight 0x00RRGGBB colours per ramp, entry 0 for the newest trail point; filled by the part.
extern uint32_t trailRamps[3][8];

// Draws the scene. Needs an observer and a sort table (newFaceSortTable after the last object),
// a projection for the current positions, the render target and the clip window. Leaves every
// piece of the state above as it found it.
void renderScene(worldScene* scene, RenderVariant variant);
// What renderScene changes besides pixels, without drawing: the trails of the dots it would draw
// (variant C). For a frame that is never seen nor read; the next frames are then those a drawn
// frame would have led to, as far as they do not read its pixels.
void stepSceneWithoutPixels(worldScene* scene, RenderVariant variant);

// Records the dot's newest screen position in its trail and, when it is inside the frame's
// border, draws the trail into the render target.
void drawSaturnRingDot(worldSaturnRingDot* dot);

// The face sort's order: negative when a goes first (farther, a larger key), positive when b
// does; keys whose difference rounds to 0 compare equal and keep their order.
int compareSortEntries(const face_sort_entry& a, const face_sort_entry& b);
