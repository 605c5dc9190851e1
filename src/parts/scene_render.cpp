// Projection and painter's rendering of a keyframed scene with the engine's rasterizers.
#include "src/parts/scene_render.h"

#include <cmath>
#include <cstdlib>

#include "engine/clip.h"
#include "engine/raster.h"
#include "engine/render.h"
#include "files/frame.h"
#include "platform/mergesort.h"

namespace {

// Scales the summed corner distances so that the half-unit tie band in compareVudeSortEntries
// covers a summed difference of 0.0005; corners 10, 11 and 12 from the eye give a key of 33000.
constexpr float kSortScale = 1000.0f;

// Projection and rendering apply the same test, so every face the renderer considers has had its
// vertices projected this frame.
bool drawable(const VudeObject& obj) {
  return (obj.flags & (VUDE_OBJ_HIDDEN | VUDE_OBJ_DISPLAY_HIDDEN)) == 0 && obj.vertices && obj.faces;
}

float length(const VudeVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Applies only the 3x3 part of the matrix, with no translation, which is right for directions such
// as normals; transform below adds the fourth column for points.
VudeVector rotate(const VudeMatrix& m, const VudeVector& v) {
  return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
          m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

VudeVector transform(const VudeMatrix& m, const VudeVector& v) {
  VudeVector r = rotate(m, v);
  return {r.x + m.m[0][3], r.y + m.m[1][3], r.z + m.m[2][3]};
}

// (x - b.x)(c.y - b.y) - (c.x - b.x)(a.y - b.y) on screen: negative for faces turned away.
float winding(const VudeVertex& a, const VudeVertex& b, const VudeVertex& c) {
  return (a.sx - b.sx) * (c.sy - b.sy) - (c.sx - b.sx) * (a.sy - b.sy);
}

// The gouraud faces' light: the first light of the world list, or, in a scene without lights,
// a light at the eye.
VudeVector lightInCameraSpace(const VudeScene* scene, const VudeCamera& camera) {
  // Takes the first light node that has data and moves its position into camera space; with no
  // light, the origin is the eye itself.
  for (VudeWorldNode* n = scene->worldFirst; n; n = n->next)
    if (n->type == VUDE_LIGHT && n->data) return transform(camera.matrix, static_cast<VudeLight*>(n->data)->position);
  return {0, 0, 0};
}

// A face without a material is skipped, as is a flat or phong face without a texture or a metal
// face while environmentImage is null.
void drawFace(const VudeFace& face, const VudeCamera& camera, const VudeVector& light) {
  const VudeMaterial* mat = face.pmaterial;
  if (!mat) return;
  const VudeVertex* corner[3] = {face.pa, face.pb, face.pc};
  const uint8_t* texture = mat->textureMap.texture;
  switch (mat->shading) {
    case VUDE_SHADE_FLAT:
    case VUDE_SHADE_PHONG: {
      if (!texture) return;
      clipVertex2 tri[3];
      for (int k = 0; k < 3; ++k) {
        const VudeVertex& v = *corner[k];
        // Phong maps normal y and z from -1..1 onto 0..256, so pnorm.y = -0.5 gives u = 64.
        if (mat->shading == VUDE_SHADE_FLAT) tri[k] = {v.sx, v.sy, v.u, v.v, 0};
        else tri[k] = {v.sx, v.sy, 128.0f * v.pnorm.y + 128.0f, 128.0f * v.pnorm.z + 128.0f, 0};
      }
      drawTextureTriangle(tri, reinterpret_cast<const uint32_t*>(texture));
      return;
    }
    case VUDE_SHADE_GOURAUD: {
      if (texture) {
        clipVertex3 tri[3];
        for (int k = 0; k < 3; ++k) {
          const VudeVertex& v = *corner[k];
          // Light 0..1 becomes 0..63 shade steps here, but 0..255 carried as u for the untextured
          // gouraud triangle.
          tri[k] = {v.sx, v.sy, v.u, v.v, 63.0f * vudeLightIntensity(v, camera, light), 0};
        }
        drawShadedTextureTriangle(tri, texture);
      } else {
        clipVertex2 tri[3];
        for (int k = 0; k < 3; ++k) {
          const VudeVertex& v = *corner[k];
          tri[k] = {v.sx, v.sy, 255.0f * vudeLightIntensity(v, camera, light), 0.0f, 0};
        }
        drawGouraudTriangle(tri);
      }
      return;
    }
    case VUDE_SHADE_METAL: {
      if (!environmentImage) return;
      clipVertex2 tri[3];
      for (int k = 0; k < 3; ++k) {
        const VudeVertex& v = *corner[k];
        // u spans 10..310 and v spans 10..190, which keeps samples inside the 320x200 environment
        // frame.
        tri[k] = {v.sx, v.sy, 150.0f * v.pnorm.y + 160.0f, 90.0f * v.pnorm.z + 100.0f, 0};
      }
      drawWideTextureTriangle(tri, environmentImage, kFrameWidth, kFrameHeight);
      return;
    }
    default:
      return;
  }
}

}  // namespace

void projectVudeVertices(VudeScene* scene, const VudeCamera* camera) {
  if (!scene || !camera) return;
  for (VudeWorldNode* n = scene->worldFirst; n; n = n->next) {
    if (n->type != VUDE_OBJECT || !n->data) continue;
    VudeObject& obj = *static_cast<VudeObject*>(n->data);
    if (!drawable(obj)) continue;
    for (int32_t i = 0; i < obj.vertexCount; ++i) {
      VudeVertex& v = obj.vertices[i];
      const float z = v.pvert.z;
      // A vertex exactly at kSceneNearZ counts as behind and gets no screen position.
      v.visible = z > kSceneNearZ;
      // Only a vertex in front has a screen position; the others are never read.
      if (v.visible) {
        // Screen y grows downwards, so y is subtracted; pvert (10, 5, 20) with perspX and perspY
        // of 320 gives sx = 320 and sy = 20.
        v.sx = v.pvert.x * camera->perspX / z + kSceneCentreX;
        v.sy = kSceneCentreY - v.pvert.y * camera->perspY / z;
      }
    }
  }
}

float vudeSortKey(const VudeFace& face) {
  return (length(face.pa->pvert) + length(face.pb->pvert) + length(face.pc->pvert)) * kSortScale;
}

int compareVudeSortEntries(const VudeSortEntry& a, const VudeSortEntry& b) {
  // A positive d means b is farther and goes first; keys of 33000 and 32999.7 give d = -0.3 and
  // compare equal.
  const float d = b.key - a.key;
  return d >= 0.5f ? 1 : (d <= -0.5f ? -1 : 0);
}

float vudeLightIntensity(const VudeVertex& vertex, const VudeCamera& camera, const VudeVector& lightCamera) {
  VudeVector d{lightCamera.x - vertex.pvert.x, lightCamera.y - vertex.pvert.y, lightCamera.z - vertex.pvert.z};
  const float len = length(d);
  // Without this check, a light placed exactly on the vertex would divide by zero.
  if (len == 0.0f) return 0.0f;
  // The outward normal, turned into camera space like the direction.
  const VudeVector n = rotate(camera.matrix, vertex.pnorm);
  // The minus sign turns pnorm, which points into the mesh, outwards; e.g. a direction straight
  // along the outward normal gives 1.
  const float i = -(d.x * n.x + d.y * n.y + d.z * n.z) / len;
  return i > 0.0f ? i : 0.0f;
}

int renderVudeScene(VudeScene* scene, const VudeCamera* camera) {
  // Without a sort table, nothing is drawn and 0 is returned.
  if (!scene || !camera || !scene->faceSortTable) return 0;
  VudeSortEntry* table = scene->faceSortTable;
  size_t count = 0;
  for (VudeWorldNode* n = scene->worldFirst; n; n = n->next) {
    if (n->type != VUDE_OBJECT || !n->data) continue;
    VudeObject& obj = *static_cast<VudeObject*>(n->data);
    if (!drawable(obj)) continue;
    for (int32_t i = 0; i < obj.faceCount; ++i) {
      VudeFace& f = obj.faces[i];
      // There is no depth clipping, so a face with any corner behind the near depth is dropped
      // whole.
      if (!f.pa->visible || !f.pb->visible || !f.pc->visible) continue;
      if (winding(*f.pa, *f.pb, *f.pc) < 0) continue;
      table[count++] = {vudeSortKey(f), &f};
    }
  }
  if (count == 0) return 0;
  // The comparator puts larger keys first, so faces are painted far to near and nearer faces
  // overwrite farther ones.
  mergeSort(table, count, [](const VudeSortEntry& x, const VudeSortEntry& y) { return compareVudeSortEntries(x, y) < 0; });
  // Computed once per call, after culling, because all faces share the same light.
  const VudeVector light = lightInCameraSpace(scene, *camera);
  for (size_t i = 0; i < count; ++i) drawFace(*table[i].face, *camera, light);
  return static_cast<int>(count);
}

namespace {

VudeCamera* cameraNamed(const char* name) {
  VudeWorldNode* node = nullptr;
  // A failed lookup, an empty node or a node of another type all yield nullptr.
  if (VudeFindByName(name, &node) != VUDE_OK || !node || node->type != VUDE_CAMERA) return nullptr;
  return static_cast<VudeCamera*>(node->data);
}

}  // namespace

VudeCamera* findSceneCamera() {
  VudeCamera* camera = cameraNamed("Camera01");
  return camera ? camera : cameraNamed("rolli");
}

void aimSceneCamera(VudeCamera& camera) {
  camera.sizeX = kFrameWidth;
  camera.sizeY = kFrameHeight;
  camera.aspect = 0.75f;
}

// With start 0 and end 100, frame 99 advances to 100, which is not below end, so 0 follows; the
// frame equal to end is never shown.
float nextSceneFrame(float frame, float start, float end) {
  frame += 1.0f;
  return frame < end ? frame : start;
}
