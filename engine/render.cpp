#include "engine/render.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/raster.h"
#include "engine/rendertarget.h"
#include "files/frame.h"
#include "platform/mergesort.h"

const uint32_t* environmentImage = nullptr;
uint8_t* frontImage = nullptr;
uint8_t* backImage = nullptr;
float lightPosition[3] = {0.0f, 0.0f, 0.0f};
worldSaturnRingDot* particleSets[2] = {nullptr, nullptr};
worldObject particleSentinel = {};
uint32_t trailRamps[3][8] = {};

namespace {

// The environment image of mode 5 is a 320x200 frame.
constexpr int kEnvWidth = kFrameWidth;
constexpr int kEnvHeight = kFrameHeight;

// How mode 5 maps the normal's y and z onto the environment image.
struct EnvMapping {
  float su, ou, sv, ov;
};
constexpr EnvMapping kEnvWhole = {160.0f, 160.0f, 100.0f, 100.0f};  // variant A
constexpr EnvMapping kEnvInset = {150.0f, 160.0f, 90.0f, 100.0f};   // variants B and C

inline double distance(double ox, double oy, double oz, float x, float y, float z) {
  const double dx = ox - x, dy = oy - y, dz = oz - z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Twice the signed screen area of the face; negative for a back face.
inline double winding(const worldVertex& a, const worldVertex& b, const worldVertex& c) {
  return (double(c.sx) - b.sx) * (double(a.sy) - b.sy) - (double(a.sx) - b.sx) * (double(c.sy) - b.sy);
}

// Lambert term of the point light at a vertex: max(0, N . L) with L the unit vector to the light.
inline double lightAt(const worldVertex& v) {
  const double lx = double(lightPosition[0]) - v.x;
  const double ly = double(lightPosition[1]) - v.y;
  const double lz = double(lightPosition[2]) - v.z;
  const double length = std::sqrt(lx * lx + ly * ly + lz * lz);
  if (length == 0.0) return 0.0;
  const double d = (v.nx * lx + v.ny * ly + v.nz * lz) / length;
  return d > 0.0 ? d : 0.0;
}

void drawFace(const worldObject& object, const worldFace& face, RenderVariant variant,
              const EnvMapping& env) {
  const worldVertex* vs = object.vertices;
  // Front faces reach the fillers counter-clockwise on screen in the order c, b, a.
  const worldVertex* order[3] = {&vs[face.c], &vs[face.b], &vs[face.a]};
  const uint32_t mode = object.shadingMode;
  if (variant == RENDER_VARIANT_B &&
      (mode == SHADE_TEXTURE || mode == SHADE_ENV_SCREEN || mode == SHADE_ENV_TEXTURE)) {
    // Both sides: a back face is turned round and drawn into the back image.
    if (winding(vs[face.a], vs[face.b], vs[face.c]) < 0.0) {
      renderTarget = backImage;
      order[0] = &vs[face.a];
      order[2] = &vs[face.c];
    } else {
      renderTarget = frontImage;
    }
    if (!renderTarget) return;
  }

  switch (mode) {
    case SHADE_TEXTURE:
    case SHADE_ENV_TEXTURE: {
      const auto* texture = static_cast<const uint32_t*>(object.texture);
      if (!texture) return;
      clipVertex2 tri[3];
      for (int k = 0; k < 3; ++k) {
        const worldVertex& v = *order[k];
        if (mode == SHADE_TEXTURE) {
          tri[k] = {v.sx, v.sy, v.u, v.v, 0};
        } else {
          tri[k] = {v.sx, v.sy, 128.0f + 128.0f * v.ny, 128.0f + 128.0f * v.nz, 0};
        }
      }
      drawTextureTriangle(tri, texture);
      return;
    }
    case SHADE_GOURAUD: {
      clipVertex2 tri[3];
      for (int k = 0; k < 3; ++k) {
        const worldVertex& v = *order[k];
        tri[k] = {v.sx, v.sy, static_cast<float>(255.0 * lightAt(v)), 0.0f, 0};
      }
      drawGouraudTriangle(tri);
      return;
    }
    case SHADE_GOURAUD_TEXTURE: {
      const auto* texture = static_cast<const uint8_t*>(object.texture);
      if (!texture) return;
      clipVertex3 tri[3];
      for (int k = 0; k < 3; ++k) {
        const worldVertex& v = *order[k];
        tri[k] = {v.sx, v.sy, v.u, v.v, static_cast<float>(63.0 * lightAt(v)), 0};
      }
      drawShadedTextureTriangle(tri, texture);
      return;
    }
    case SHADE_ENV_SCREEN: {
      if (!environmentImage) return;
      clipVertex2 tri[3];
      for (int k = 0; k < 3; ++k) {
        const worldVertex& v = *order[k];
        tri[k] = {v.sx, v.sy, v.ny * env.su + env.ou, v.nz * env.sv + env.ov, 0};
      }
      drawWideTextureTriangle(tri, environmentImage, kEnvWidth, kEnvHeight);
      return;
    }
    default:  // SHADE_NONE and unknown modes are sorted but not drawn
      return;
  }
}

// Rounds a screen coordinate to a pixel; anything far off screen (or not a number) becomes -1,
// which every border test rejects.
inline int32_t pixelOf(float s) {
  if (!(s > -1.0e6f && s < 1.0e6f)) return -1;
  return static_cast<int32_t>(std::lrint(s));
}

inline bool insideBorder(int32_t x, int32_t y) { return x > 0 && x < 319 && y > 0 && y < 199; }

}  // namespace

int compareSortEntries(const face_sort_entry& a, const face_sort_entry& b) {
  const float ka = a.key, kb = b.key;
  // The sign of -round(ka - kb) with halves to even: a difference of at most 0.5 either way
  // rounds to 0. Taken by sign so that no difference can overflow an int (and no rounding call
  // is paid per comparison).
  const float d = ka - kb;
  return d > 0.5f ? -1 : d < -0.5f ? 1 : 0;
}

namespace {

// The dot's newest screen position into its trail; returns it.
std::pair<int32_t, int32_t> advanceTrail(worldSaturnRingDot* dot) {
  const int32_t x = pixelOf(dot->sx);
  const int32_t y = pixelOf(dot->sy);
  dot->trailIndex = (dot->trailIndex + 1) & 7;
  dot->trail[dot->trailIndex] = {x, y, dot->colour};
  return {x, y};
}

}  // namespace

void drawSaturnRingDot(worldSaturnRingDot* dot) {
  const auto [x, y] = advanceTrail(dot);
  if (!insideBorder(x, y)) return;
  for (int i = 0; i < 8; ++i) {
    const worldSaturnRingDot::postab& e = dot->trail[(dot->trailIndex + i) & 7];
    const int ramp = e.colour == DOT_FAR ? RAMP_FAR : e.colour == DOT_MIDDLE ? RAMP_MIDDLE : RAMP_NEAR;
    if (!insideBorder(e.x, e.y)) continue;
    auto* row = reinterpret_cast<uint32_t*>(renderTarget + static_cast<intptr_t>(screenPitch) * e.y);
    row[e.x] = trailRamps[ramp][i];
  }
}

namespace {

// The faces and dots a frame draws, in the sort table: their count.
uint32_t collectScene(worldScene* scene, RenderVariant variant) {
  const worldVertex& eye = scene->observer->axes->origin;
  const double ox = eye.x, oy = eye.y, oz = eye.z;
  face_sort_table& table = *scene->sortTable;
  face_sort_entry* entries = table.entries;
  const uint32_t capacity = table.capacity;
  const bool cull = variant != RENDER_VARIANT_B;

  // Collect the faces wholly in front of the eye, keyed by their summed vertex distances.
  uint32_t n = 0;
  for (int32_t i = 0; i < scene->count; ++i) {
    worldObject* object = scene->objects[i];
    const worldVertex* vs = object->vertices;
    for (int f = 0; f < object->faceCount; ++f) {
      worldFace& face = object->faces[f];
      const worldVertex &a = vs[face.a], &b = vs[face.b], &c = vs[face.c];
      if (!(a.visible & b.visible & c.visible)) continue;
      if (cull && winding(a, b, c) < 0.0) continue;
      if (n >= capacity) break;  // the table was made before more objects were added
      const double sum = distance(ox, oy, oz, a.x, a.y, a.z) + distance(ox, oy, oz, b.x, b.y, b.z) +
                         distance(ox, oy, oz, c.x, c.y, c.z);
      entries[n].key = static_cast<float>(sum * 1000.0);
      entries[n].face = &face;
      entries[n].object = object;
      ++n;
    }
  }
  if (variant == RENDER_VARIANT_C) {
    for (worldSaturnRingDot* set : particleSets) {
      if (!set) continue;
      for (int k = 0; k < PARTICLES_PER_SET && n < capacity; ++k) {
        worldSaturnRingDot& dot = set[k];
        if (dot.visible != 1) continue;
        entries[n].key = static_cast<float>(distance(ox, oy, oz, dot.x, dot.y, dot.z) * 3000.0);
        entries[n].dot = &dot;
        entries[n].object = &particleSentinel;
        ++n;
      }
    }
  }
  return n;
}

}  // namespace

void stepSceneWithoutPixels(worldScene* scene, RenderVariant variant) {
  if (!scene || scene->count <= 0 || !scene->observer || !scene->observer->axes || !scene->sortTable)
    return;
  const uint32_t n = collectScene(scene, variant);
  face_sort_entry* entries = scene->sortTable->entries;
  // Each dot's trail is its own: the drawing order does not matter to it.
  for (uint32_t k = 0; k < n; ++k)
    if (entries[k].object == &particleSentinel) advanceTrail(entries[k].dot);
}

void renderScene(worldScene* scene, RenderVariant variant) {
  if (!scene || scene->count <= 0 || !scene->observer || !scene->observer->axes || !scene->sortTable)
    return;
  const uint32_t n = collectScene(scene, variant);
  if (n == 0) return;
  face_sort_entry* entries = scene->sortTable->entries;

  mergeSort(entries, n, [](const face_sort_entry& x, const face_sort_entry& y) { return compareSortEntries(x, y) < 0; });

  const EnvMapping& env = variant == RENDER_VARIANT_A ? kEnvWhole : kEnvInset;
  uint8_t* const target = renderTarget;  // variant B points it at the front or back image per face
  for (uint32_t k = 0; k < n; ++k) {
    const face_sort_entry& e = entries[k];
    if (e.object == &particleSentinel) {
      drawSaturnRingDot(e.dot);
    } else {
      drawFace(*e.object, *e.face, variant, env);
    }
  }
  renderTarget = target;
}
