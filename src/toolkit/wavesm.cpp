/*
 * Keeps a small textured 3D scene: objects and an observer are built through the checked
 * allocators, moved on their world or rest coordinates, projected to screen points and drawn back
 * to front. Objects are added with wavesAddMesh before wavesNewFaceSortTable, since that table is
 * sized to the faces present when it is made. Each frame, wavesProjectScene must run before
 * wavesRenderScene, which reads the visible flags and screen points it writes. wavesSkySphere
 * builds, once, a sphere mesh seen from inside.
 */
#include "src/toolkit/wavesm.h"

#include <cmath>
#include <cstdlib>
#include <array>
#include <map>
#include <tuple>
#include <vector>

#include "diag/hrmemio.h"
#include "engine/clip.h"
#include "engine/raster.h"
#include "platform/extended.h"
#include "platform/mergesort.h"
#include "platform/trig.h"

namespace {

constexpr const char* kFile = "src\\wavesm";

// The line each allocation and release reports to the checked allocators, written once.
enum Line : int {
  kLineVertices = 1430,
  kLineFaces = 1437,
  kLineAxes = 1444,
  kLineObject = 1451,
  kLineObserver = 1458,
  kLineScene = 1466,
  kLineSceneObjects = 1468,
  kLineSortTable = 1563,
  kLineFreeObserverAxes = 1581,
  kLineFreeObserverBlock = 1582,
  kLineFreeObserver = 1583,
  kLineFreeVertices = 1589,
  kLineFreeFaces = 1590,
  kLineFreeAxes = 1591,  // also the object record
  kLineFreeTables = 1595,  // the object array and the sort table
  kLineFreeScene = 1596,
};

// Zeroed storage for n items, reported under this file and `line`; every caller treats a null
// result as failure.
template <typename T>
T* callocOf(int n, int line, const char* what) {
  return static_cast<T*>(checkedCalloc(static_cast<size_t>(n), sizeof(T), kFile, line, what));
}

// Entry i holds the cosine and sine of i half degrees, so index 180 is a right angle; the tables
// are built on first use by angleTables.
struct AngleTables {
  float cos[kWavesAngles], sin[kWavesAngles];
  AngleTables() {
    for (int i = 0; i < kWavesAngles; ++i) {
      double angle = i * 0.5 * M_PI * (1.0 / 180.0);
      cos[i] = static_cast<float>(trig::cos(angle));
      sin[i] = static_cast<float>(trig::sin(angle));
    }
  }
};

const AngleTables& angleTables() {
  static const AngleTables tables;
  return tables;
}

// Wraps a negative index once, so -1 names the last entry; only indexes from -kWavesAngles to
// kWavesAngles - 1 land inside the table.
inline int angleIndex(int index) { return index < 0 ? index + kWavesAngles : index; }

// Products in extended precision, rounded once on store. A product of two floats is exact in
// any of the formats, but the sum of two needs up to 300 bits when their exponents lie far
// apart, so Extended pins how the sum rounds before it is stored.
inline void rotatePair(float& p, float& q, Extended c, Extended s) {
  // Both inputs are read before either is stored; computing q from the new p would skew the
  // rotation.
  const Extended P = p, Q = q;
  p = (c * P - s * Q).toFloat();
  q = (s * P + c * Q).toFloat();
}

// Returns x for world coordinates and rx for rest ones, used as three consecutive floats; any
// selector other than SELECT_WORLD picks the rest set.
float* selected(wavesVertex& v, int selector) { return selector != SELECT_WORLD ? &v.rx : &v.x; }

// Projection state kept between the set-up and the vertex loop.
struct Projection {
  double ox, oy, oz, fx, fy, fz, rx, ry, rz, ux, uy, uz;
  double hw, hh, kx, ky;
  int halfW, halfH;
};

// Forward has unit length, while right and up have lengths hw and hh, so dividing by depth times
// hw gives the offset per unit of depth. With width 320, hw 1 and zoom 1, a point one unit ahead
// and one unit right lands at x 160 + 160 = 320. Screen y grows downward, hence the subtraction.
bool project(const Projection& p, const wavesVertex& in, float& sx, float& sy) {
  double px = in.x - p.ox, py = in.y - p.oy, pz = in.z - p.oz;
  double depth = px * p.fx + py * p.fy + pz * p.fz;
  // Points on or behind the eye plane, and NaN depths, fail here and leave sx and sy untouched.
  if (!(depth > 0.0)) return false;
  double pr = px * p.rx + py * p.ry + pz * p.rz;
  double pu = px * p.ux + py * p.uy + pz * p.uz;
  sx = static_cast<float>(pr * p.kx / (depth * p.hw) + p.halfW);
  sy = static_cast<float>(p.halfH - pu * p.ky / (depth * p.hh));
  return true;
}

// Larger keys first; the difference is rounded, halves to even, so keys at most half a unit
// apart compare equal.
int compareKeys(const wavesSortEntry& a, const wavesSortEntry& b) {
  // For keys 3001.5 and 3000 the difference rounds to 2, so the first sorts earlier; for 3000.5
  // and 3000 it rounds to 0 and they tie.
  return -static_cast<int>(std::nearbyint(a.key - b.key));
}

// An object's vertices, faces, axes and record.
void freeObject(wavesObject* o) {
  checkedFree(o->vertices, kFile, kLineFreeVertices);
  checkedFree(o->faces, kFile, kLineFreeFaces);
  checkedFree(o->axes, kFile, kLineFreeAxes);
  checkedFree(o, kFile, kLineFreeAxes);
}

}  // namespace

// Zeroed storage means every field not set afterwards, such as a vertex's visible flag, starts as
// zero bytes.
wavesVertex* wavesAllocVertices(int n) { return callocOf<wavesVertex>(n, kLineVertices, "allokacja wierzcholka"); }
wavesFace* wavesAllocFaces(int n) { return callocOf<wavesFace>(n, kLineFaces, "allokacja sciany"); }
wavesAxes* wavesAllocAxes() { return callocOf<wavesAxes>(1, kLineAxes, "allokacja worldAxes"); }
wavesObject* wavesAllocObject() { return callocOf<wavesObject>(1, kLineObject, "allokacja worldObject"); }
wavesObserver* wavesAllocObserver() { return callocOf<wavesObserver>(1, kLineObserver, "allokacja worldObserver"); }

// `capacity` is the number of object slots; wavesAddMesh fills them in order at scene->count,
// which starts at zero. If the slot array cannot be allocated, the scene record is released too.
wavesScene* wavesNewScene(int capacity) {
  wavesScene* scene = callocOf<wavesScene>(1, kLineScene, "allokacja worldScene");
  if (!scene) return nullptr;
  scene->objects = callocOf<wavesObject*>(capacity, kLineSceneObjects, "allokacja obiektow sceny");
  if (!scene->objects) {
    checkedFree(scene, kFile, kLineFreeScene);
    return nullptr;
  }
  return scene;
}

// The table is sized to the faces of the objects present now; rendering stops filling it at
// sortCapacity, so faces of objects added later are left out. On failure the capacity stays 0 and
// false is returned.
bool wavesNewFaceSortTable(wavesScene* scene) {
  int total = 0;
  for (int i = 0; i < scene->count; ++i) total += scene->objects[i]->faceCount;
  scene->sortTable = callocOf<wavesSortEntry>(total, kLineSortTable, "face_sort_table");
  scene->sortCapacity = scene->sortTable ? total : 0;
  return scene->sortTable != nullptr;
}

void wavesFreeObserver(wavesObserver* obs) {
  if (!obs) return;
  checkedFree(obs->axes, kFile, kLineFreeObserverAxes);
  checkedFree(obs->aux, kFile, kLineFreeObserverBlock);
  checkedFree(obs, kFile, kLineFreeObserver);
}

void wavesFreeScene(wavesScene* scene) {
  if (!scene) return;
  wavesFreeObserver(scene->observer);
  for (int i = 0; i < scene->count; ++i) freeObject(scene->objects[i]);
  checkedFree(scene->objects, kFile, kLineFreeTables);
  checkedFree(scene->sortTable, kFile, kLineFreeTables);
  checkedFree(scene, kFile, kLineFreeScene);
}

// Four points: origin at zero, forward lz along z, right lx along x and up ly along y, with world
// and rest copies equal.
wavesAxes* wavesMakeAxes(int id, double lx, double ly, double lz) {
  wavesAxes* axes = wavesAllocAxes();
  if (!axes) return nullptr;
  axes->id = static_cast<int16_t>(id);
  auto place = [](wavesVertex& v, double x, double y, double z) {
    v.x = v.rx = static_cast<float>(x);
    v.y = v.ry = static_cast<float>(y);
    v.z = v.rz = static_cast<float>(z);
  };
  place(axes->origin, 0, 0, 0);
  place(axes->forward, 0, 0, lz);
  place(axes->right, lx, 0, 0);
  place(axes->up, 0, ly, 0);
  return axes;
}

wavesObserver* wavesMakeObserver(double px, double py, double pz, double halfWidth, double halfHeight) {
  wavesObserver* obs = wavesAllocObserver();
  if (!obs) return nullptr;
  obs->halfWidth = static_cast<float>(halfWidth);
  obs->halfHeight = static_cast<float>(halfHeight);
  // Right and up get the half extents as lengths and forward a unit length, as wavesLookAt gives
  // them; an observer placed at the world origin keeps these axes along +z, because wavesLookAt
  // leaves a zero-length direction alone.
  obs->axes = wavesMakeAxes(0, halfWidth, halfHeight, 1.0);
  if (!obs->axes) {
    wavesFreeObserver(obs);
    return nullptr;
  }
  wavesTranslate(&obs->axes->origin, SELECT_WORLD, kWavesAxesPoints, static_cast<float>(px), static_cast<float>(py),
                 static_cast<float>(pz));
  wavesLookAt(obs, 0.0f, 0.0f, 0.0f);
  return obs;
}

wavesObject* wavesAddMesh(wavesScene* scene, const wavesMeshData& m, int id) {
  wavesObject* o = wavesAllocObject();
  if (!o) return nullptr;
  o->vertexCount = static_cast<uint16_t>(m.vertexCount);
  o->faceCount = static_cast<uint16_t>(m.faceCount);
  o->vertices = wavesAllocVertices(m.vertexCount);
  o->faces = wavesAllocFaces(m.faceCount);
  o->axes = wavesMakeAxes(id, 1.0, 1.0, 1.0);
  if (!o->vertices || !o->faces || !o->axes) {
    freeObject(o);
    return nullptr;
  }
  // The object takes its slot only once everything it needs has been allocated, so a failure adds
  // nothing to the scene.
  scene->objects[scene->count++] = o;
  o->axes->owner = o;
  for (int i = 0; i < m.vertexCount; ++i) {
    wavesVertex& v = o->vertices[i];
    v.x = v.rx = m.vertices[i].x;
    v.y = v.ry = m.vertices[i].y;
    v.z = v.rz = m.vertices[i].z;
    // Mesh texture coordinates are in 1/256 units: a stored 16384 becomes 64.0.
    v.u = m.vertices[i].u / 256.0f;
    v.v = m.vertices[i].v / 256.0f;
  }
  for (int i = 0; i < m.faceCount; ++i) o->faces[i] = {m.faces[i][0], m.faces[i][1], m.faces[i][2], 0};
  // Only the axes move to m.position. The vertices keep their mesh coordinates as world positions,
  // and their rest coordinates become offsets from that origin, so with position (1, 0, 0) a
  // vertex at (100, 0, 0) rests at (99, 0, 0).
  wavesTranslate(&o->axes->origin, SELECT_WORLD, kWavesAxesPoints, m.position[0], m.position[1], m.position[2]);
  wavesRestFromWorld(o);
  return o;
}

void wavesTranslate(wavesVertex* v, int selector, int count, float dx, float dy, float dz) {
  for (int i = 0; i < count; ++i) {
    float* p = selected(v[i], selector);
    p[0] += dx, p[1] += dy, p[2] += dz;
  }
}

void wavesScale(wavesVertex* v, int selector, int count, float fx, float fy, float fz) {
  for (int i = 0; i < count; ++i) {
    float* p = selected(v[i], selector);
    p[0] *= fx, p[1] *= fy, p[2] *= fz;
  }
}

// `index` counts half degrees; the turn is about the y axis through the zero of the chosen
// coordinates.
void wavesRotateY(wavesVertex* v, int selector, int count, int index) {
  const AngleTables& t = angleTables();
  const Extended c = t.cos[angleIndex(index)], s = t.sin[angleIndex(index)];
  for (int i = 0; i < count; ++i) {
    float* p = selected(v[i], selector);
    // x' = s z + c x, z' = c z - s x
    rotatePair(p[2], p[0], c, s);
  }
}

void wavesRotateZ(wavesVertex* v, int selector, int count, int index) {
  const AngleTables& t = angleTables();
  const Extended c = t.cos[angleIndex(index)], s = t.sin[angleIndex(index)];
  for (int i = 0; i < count; ++i) {
    float* p = selected(v[i], selector);
    rotatePair(p[0], p[1], c, s);
  }
}

void wavesRestFromWorld(wavesObject* o) {
  const wavesVertex& origin = o->axes->origin;
  for (int i = 0; i < o->vertexCount; ++i) {
    wavesVertex& v = o->vertices[i];
    v.rx = v.x - origin.x;
    v.ry = v.y - origin.y;
    v.rz = v.z - origin.z;
  }
}

// Rebuilds the forward, right and up points, in world coordinates only, from the unit direction
// toward the target. Up is world +y with its part along that direction removed and then
// normalised, and right is up crossed with the direction. From (0, 0, -5) toward the origin, this
// gives direction (0, 0, 1), up (0, 1, 0) and right (1, 0, 0).
void wavesLookAt(wavesObserver* obs, float tx, float ty, float tz) {
  wavesAxes* ax = obs->axes;
  const double ox = ax->origin.x, oy = ax->origin.y, oz = ax->origin.z;
  double dx = tx - ox, dy = ty - oy, dz = tz - oz;
  double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (len == 0.0) return;
  dx /= len, dy /= len, dz /= len;
  double e = dx * dx + dz * dz;
  double ux, uy, uz;
  // Looking almost straight up or down there is no +y part left to keep, so up becomes +z when
  // looking down and -z when looking up.
  if (e >= 1e-8) {
    double g = std::sqrt(e / (e + dy * dy));
    ux = -dx * dy * g / e, uy = g, uz = -dz * dy * g / e;
  } else {
    ux = 0, uy = 0, uz = dy < 0 ? 1.0 : -1.0;
  }
  double rx = uy * dz - uz * dy, ry = uz * dx - ux * dz, rz = ux * dy - uy * dx;
  const double hw = obs->halfWidth, hh = obs->halfHeight;
  ax->forward.x = static_cast<float>(ox + dx), ax->forward.y = static_cast<float>(oy + dy),
  ax->forward.z = static_cast<float>(oz + dz);
  ax->right.x = static_cast<float>(ox + hw * rx), ax->right.y = static_cast<float>(oy + hw * ry),
  ax->right.z = static_cast<float>(oz + hw * rz);
  ax->up.x = static_cast<float>(ox + hh * ux), ax->up.y = static_cast<float>(oy + hh * uy),
  ax->up.z = static_cast<float>(oz + hh * uz);
}

void wavesProjectScene(wavesScene* scene, int width, int height, float zoomX, float zoomY) {
  const wavesObserver* obs = scene->observer;
  const wavesAxes* ax = obs->axes;
  Projection p;
  p.ox = ax->origin.x, p.oy = ax->origin.y, p.oz = ax->origin.z;
  p.fx = ax->forward.x - p.ox, p.fy = ax->forward.y - p.oy, p.fz = ax->forward.z - p.oz;
  p.rx = ax->right.x - p.ox, p.ry = ax->right.y - p.oy, p.rz = ax->right.z - p.oz;
  p.ux = ax->up.x - p.ox, p.uy = ax->up.y - p.oy, p.uz = ax->up.z - p.oz;
  p.hw = obs->halfWidth, p.hh = obs->halfHeight;
  // Integer halves: a width of 320 centres at 160, and one of 201 at 100. kx is pixels per unit of
  // the view plane at depth 1.
  p.halfW = width / 2, p.halfH = height / 2;
  p.kx = width / (p.hw * 2.0) * zoomX;
  p.ky = height / (p.hh * 2.0) * zoomY;
  for (int i = 0; i < scene->count; ++i) {
    wavesObject* o = scene->objects[i];
    for (int k = 0; k < o->vertexCount; ++k) {
      wavesVertex& v = o->vertices[k];
      v.visible = project(p, v, v.sx, v.sy) ? 1 : 0;
    }
  }
}

void wavesRenderScene(wavesScene* scene) {
  // Needs this frame's wavesProjectScene, whose visible flags and screen points are read, and the
  // table from wavesNewFaceSortTable.
  if (scene->count == 0 || !scene->sortTable) return;
  const wavesVertex& eye = scene->observer->axes->origin;
  auto dist = [&](const wavesVertex& v) {
    double dx = eye.x - v.x, dy = eye.y - v.y, dz = eye.z - v.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  int n = 0;
  for (int i = 0; i < scene->count; ++i) {
    wavesObject* o = scene->objects[i];
    for (int f = 0; f < o->faceCount && n < scene->sortCapacity; ++f) {
      wavesFace& face = o->faces[f];
      const wavesVertex &a = o->vertices[face.a], &b = o->vertices[face.b], &c = o->vertices[face.c];
      // A face with any vertex behind the eye is dropped whole rather than cut.
      if (!(a.visible && b.visible && c.visible)) continue;
      // Screen-space cross product of b to c and b to a; negative winding is culled, while
      // zero-area faces pass.
      float w = (c.sx - b.sx) * (a.sy - b.sy) - (a.sx - b.sx) * (c.sy - b.sy);
      if (w < 0) continue;
      // The key is the sum of the three eye distances in thousandths, so farther faces get larger
      // keys and sort, and draw, first.
      scene->sortTable[n++] = {static_cast<float>((dist(a) + dist(b) + dist(c)) * 1000.0), &face, o};
    }
  }
  if (n == 0) return;
  mergeSort(scene->sortTable, static_cast<size_t>(n),
            [](const wavesSortEntry& x, const wavesSortEntry& y) { return compareKeys(x, y) < 0; });
  for (int i = 0; i < n; ++i) {
    const wavesSortEntry& e = scene->sortTable[i];
    const wavesVertex* vs = e.object->vertices;
    // Vertices go to the triangle drawer in reverse order, c, b, a; only the first three of the
    // CLIP_STORAGE entries are filled.
    const wavesVertex* order[3] = {&vs[e.face->c], &vs[e.face->b], &vs[e.face->a]};
    clipVertex2 tri[CLIP_STORAGE];
    for (int k = 0; k < 3; ++k) tri[k] = {order[k]->sx, order[k]->sy, order[k]->u, order[k]->v, 0};
    drawTextureTriangle8(tri, e.object->texture);
  }
}

namespace {

// Builds the sky sphere once: each tetrahedron face split 8 ways per edge into 64 triangles,
// every point pushed out to radius 100 and cut to whole units.
struct SkySphere {
  std::vector<wavesMeshVertex> vertices;
  std::vector<std::array<uint16_t, 3>> faces;
  int16_t position[3] = {1, 0, 0};
  wavesMeshData mesh{};

  SkySphere() {
    // Radius of the circle at height -33 on which the three lower corners sit 120 degrees apart,
    // so all four corners lie at distance 100.
    const double ring = std::sqrt(100.0 * 100.0 - 33.0 * 33.0);
    double corner[4][3] = {{0, 0, 100}};
    for (int k = 0; k < 3; ++k) {
      double a = k * 2.0 * M_PI / 3.0;
      corner[k + 1][0] = ring * trig::cos(a);
      corner[k + 1][1] = ring * trig::sin(a);
      corner[k + 1][2] = -33.0;
    }
    // Faces of the tetrahedron, wound to face the inside: the sky is seen from within.
    const int tet[4][3] = {{0, 2, 1}, {0, 3, 2}, {0, 1, 3}, {1, 2, 3}};
    // Points are shared by their rounded position, so grid points on an edge common to two
    // tetrahedron faces become one vertex.
    std::map<std::tuple<int, int, int>, uint16_t> index;
    auto vertexAt = [&](const double* p0, const double* p1, const double* p2, int i, int j) -> uint16_t {
      // Point (i, j) of the face's grid: p0 + i/8 (p1 - p0) + j/8 (p2 - p0).
      double p[3];
      for (int c = 0; c < 3; ++c) p[c] = p0[c] + (p1[c] - p0[c]) * i / 8.0 + (p2[c] - p0[c]) * j / 8.0;
      double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      // Whole units, nearest first; a point that rounding pushed outside the radius gives back
      // the component that grew most.
      double exact[3] = {p[0] * 100.0 / len, p[1] * 100.0 / len, p[2] * 100.0 / len};
      int q[3];
      for (int c = 0; c < 3; ++c) q[c] = static_cast<int>(std::lround(exact[c]));
      // With exact (70.71, 70.71, 0), rounding gives (71, 71, 0), whose squared length is 10082.
      // Both x and y grew by 0.29 and the first wins, so (70, 71, 0) at 9941 fits.
      while (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] > 100 * 100) {
        int worst = 0;
        double grown = -1.0;
        for (int c = 0; c < 3; ++c) {
          double g = std::fabs(static_cast<double>(q[c])) - std::fabs(exact[c]);
          if (g > grown) grown = g, worst = c;
        }
        q[worst] += q[worst] > 0 ? -1 : 1;
      }
      const int x = q[0], y = q[1], z = q[2];
      auto key = std::make_tuple(x, y, z);
      auto it = index.find(key);
      if (it != index.end()) return it->second;
      double lon = trig::atan2(static_cast<double>(y), static_cast<double>(x)) * 180.0 / M_PI;
      double polar = trig::acos(std::max(-1.0, std::min(1.0, z / std::sqrt(double(x * x + y * y + z * z))))) * 180.0 / M_PI;
      // u wraps longitude into 0..256, with longitude 0 at 192 and 90 degrees at 0; v runs from
      // 256 at the top pole to 0 at the bottom. Both are stored times 256 and capped, so the top's
      // 65536 is kept as 65535.
      double u = std::fmod(192.0 + lon * 256.0 / 360.0 + 512.0, 256.0);
      double v = 256.0 * (1.0 - polar / 180.0);
      wavesMeshVertex mv{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z),
                         static_cast<uint16_t>(std::min(65535L, std::lround(u * 256.0))),
                         static_cast<uint16_t>(std::min(65535L, std::lround(v * 256.0)))};
      uint16_t id = static_cast<uint16_t>(vertices.size());
      vertices.push_back(mv);
      index.emplace(key, id);
      return id;
    };
    for (const auto& t : tet) {
      const double *p0 = corner[t[0]], *p1 = corner[t[1]], *p2 = corner[t[2]];
      for (int i = 0; i < 8; ++i) {
        // Each grid cell gives one triangle, plus a second unless the cell touches the far edge:
        // 36 + 28 = 64 per face, 256 over the four faces.
        for (int j = 0; i + j < 8; ++j) {
          uint16_t a = vertexAt(p0, p1, p2, i, j), b = vertexAt(p0, p1, p2, i + 1, j),
                   c = vertexAt(p0, p1, p2, i, j + 1);
          faces.push_back({a, b, c});
          if (i + j < 7) {
            uint16_t d = vertexAt(p0, p1, p2, i + 1, j + 1);
            faces.push_back({b, d, c});
          }
        }
      }
    }
    mesh.vertexCount = static_cast<int32_t>(vertices.size());
    mesh.faceCount = static_cast<int32_t>(faces.size());
    mesh.reserved = 1;
    mesh.vertices = vertices.data();
    mesh.faces = reinterpret_cast<const uint16_t(*)[3]>(faces.data());
    mesh.position = position;
  }
};

}  // namespace

// Built on the first call; the mesh points into the static's vectors, so the returned data stays
// valid for the rest of the program.
const wavesMeshData& wavesSkySphere() {
  static const SkySphere sphere;
  return sphere.mesh;
}
