#include "engine/transform.h"

#include <cmath>
#include <vector>

#include "engine/render.h"
#include "platform/extended.h"
#include "platform/trig.h"

float cosTable[ANGLE_STEPS];
float sinTable[ANGLE_STEPS];

namespace {

constexpr double kPi = 3.14159265358979323846;

// The components an operation works on, chosen at compile time so that the loops see plain
// field accesses.
using Component = float worldVertex::*;

// Turns the pair (p, q) by (c, s): p' = c p - s q, q' = s p + c q. Products and the sum are
// formed in extended precision and rounded to f32 once, on store. The turns by degrees take a
// double sine and cosine, whose products with a float do not fit a double, and the sum of two
// products needs more bits than either, so Extended pins the rounding of each step.
template <Component P, Component Q>
void turnPairs(worldVertex* vertices, int count, Extended c, Extended s) {
  for (int k = 0; k < count; ++k) {
    worldVertex& v = vertices[k];
    const Extended lp = v.*P, lq = v.*Q;
    v.*P = (c * lp - s * lq).toFloat();
    v.*Q = (s * lp + c * lq).toFloat();
  }
}

// About x the pair is (y, z), about z (x, y), about y (z, x): x' = s z + c x, z' = c z - s x.
void turnX(worldVertex* v, int selector, int count, Extended c, Extended s) {
  if (selector) turnPairs<&worldVertex::ry, &worldVertex::rz>(v, count, c, s);
  else turnPairs<&worldVertex::y, &worldVertex::z>(v, count, c, s);
}
void turnY(worldVertex* v, int selector, int count, Extended c, Extended s) {
  if (selector) turnPairs<&worldVertex::rz, &worldVertex::rx>(v, count, c, s);
  else turnPairs<&worldVertex::z, &worldVertex::x>(v, count, c, s);
}
void turnZ(worldVertex* v, int selector, int count, Extended c, Extended s) {
  if (selector) turnPairs<&worldVertex::rx, &worldVertex::ry>(v, count, c, s);
  else turnPairs<&worldVertex::x, &worldVertex::y>(v, count, c, s);
}

template <Component X, Component Y, Component Z>
void translateAll(worldVertex* vertices, int count, float dx, float dy, float dz) {
  for (int k = 0; k < count; ++k) {
    vertices[k].*X += dx;
    vertices[k].*Y += dy;
    vertices[k].*Z += dz;
  }
}

template <Component X, Component Y, Component Z>
void scaleAll(worldVertex* vertices, int count, float fx, float fy, float fz) {
  for (int k = 0; k < count; ++k) {
    vertices[k].*X *= fx;
    vertices[k].*Y *= fy;
    vertices[k].*Z *= fz;
  }
}

inline float tableCos(int angle) { return cosTable[angle & (ANGLE_STEPS - 1)]; }
inline float tableSin(int angle) { return sinTable[angle & (ANGLE_STEPS - 1)]; }

inline double radians(double degrees) { return degrees * kPi / 180.0; }

// Projection constants, written at the start of each projection call.
struct Projection {
  double ox, oy, oz;
  double fx, fy, fz;
  double rx, ry, rz;
  double ux, uy, uz;
  double kx, ky, hw, hh;
  int halfW, halfH;
};

Projection projectionFor(const worldObserver& observer, int width, int height, float zoomX,
                         float zoomY) {
  const worldAxes& a = *observer.axes;
  Projection p;
  p.ox = a.origin.x, p.oy = a.origin.y, p.oz = a.origin.z;
  p.fx = a.forward.x - p.ox, p.fy = a.forward.y - p.oy, p.fz = a.forward.z - p.oz;
  p.rx = a.right.x - p.ox, p.ry = a.right.y - p.oy, p.rz = a.right.z - p.oz;
  p.ux = a.up.x - p.ox, p.uy = a.up.y - p.oy, p.uz = a.up.z - p.oz;
  p.hw = observer.halfWidth;
  p.hh = observer.halfHeight;
  p.kx = width / (p.hw * 2.0) * zoomX;
  p.ky = height / (p.hh * 2.0) * zoomY;
  p.halfW = width / 2;
  p.halfH = height / 2;
  return p;
}

// Projects one position; returns false (leaving sx, sy alone) when it is not in front of the eye.
// px, py, pz receive the position relative to the eye.
template <typename V>
inline bool projectPoint(const Projection& p, V& v, double& px, double& py, double& pz) {
  px = v.x - p.ox, py = v.y - p.oy, pz = v.z - p.oz;
  const double depth = px * p.fx + py * p.fy + pz * p.fz;
  if (!(depth > 0.0)) {  // behind, in the eye plane, or not a number
    v.visible = 0;
    return false;
  }
  v.visible = 1;
  const double across = px * p.rx + py * p.ry + pz * p.rz;
  const double upward = px * p.ux + py * p.uy + pz * p.uz;
  v.sx = static_cast<float>(across * p.kx / (depth * p.hw) + p.halfW);
  v.sy = static_cast<float>(p.halfH - upward * p.ky / (depth * p.hh));
  return true;
}

}  // namespace

void initAngleTables() {
  for (int i = 0; i < ANGLE_STEPS; ++i) {
    const double angle = i * 0.3515625 * kPi * (1.0 / 180.0);
    cosTable[i] = static_cast<float>(trig::cos(angle));
    sinTable[i] = static_cast<float>(trig::sin(angle));
  }
}

void translateVertices(worldVertex* vertices, int selector, int count, float dx, float dy, float dz) {
  if (selector) translateAll<&worldVertex::rx, &worldVertex::ry, &worldVertex::rz>(vertices, count, dx, dy, dz);
  else translateAll<&worldVertex::x, &worldVertex::y, &worldVertex::z>(vertices, count, dx, dy, dz);
}

void scaleVertices(worldVertex* vertices, int selector, int count, float fx, float fy, float fz) {
  if (selector) scaleAll<&worldVertex::rx, &worldVertex::ry, &worldVertex::rz>(vertices, count, fx, fy, fz);
  else scaleAll<&worldVertex::x, &worldVertex::y, &worldVertex::z>(vertices, count, fx, fy, fz);
}

void rotateVerticesX(worldVertex* vertices, int selector, int count, int angle) {
  turnX(vertices, selector, count, tableCos(angle), tableSin(angle));
}
void rotateVerticesY(worldVertex* vertices, int selector, int count, int angle) {
  turnY(vertices, selector, count, tableCos(angle), tableSin(angle));
}
void rotateVerticesZ(worldVertex* vertices, int selector, int count, int angle) {
  turnZ(vertices, selector, count, tableCos(angle), tableSin(angle));
}
void rotateNormalsX(worldVertex* vertices, int count, int angle) {
  turnPairs<&worldVertex::ny, &worldVertex::nz>(vertices, count, tableCos(angle), tableSin(angle));
}
void rotateNormalsY(worldVertex* vertices, int count, int angle) {
  turnPairs<&worldVertex::nz, &worldVertex::nx>(vertices, count, tableCos(angle), tableSin(angle));
}
void rotateNormalsZ(worldVertex* vertices, int count, int angle) {
  turnPairs<&worldVertex::nx, &worldVertex::ny>(vertices, count, tableCos(angle), tableSin(angle));
}

void rotateVerticesXDeg(worldVertex* vertices, int selector, int count, double degrees) {
  const double r = radians(degrees);
  turnX(vertices, selector, count, trig::cos(r), trig::sin(r));
}
void rotateVerticesYDeg(worldVertex* vertices, int selector, int count, double degrees) {
  const double r = radians(degrees);
  turnY(vertices, selector, count, trig::cos(r), trig::sin(r));
}
void rotateVerticesZDeg(worldVertex* vertices, int selector, int count, double degrees) {
  const double r = radians(degrees);
  turnZ(vertices, selector, count, trig::cos(r), trig::sin(r));
}

void worldFromRest(worldObject* object) {
  if (!object || !object->axes) return;
  const worldVertex& o = object->axes->origin;
  for (int k = 0; k < object->vertexCount; ++k) {
    worldVertex& v = object->vertices[k];
    v.x = v.rx + o.x;
    v.y = v.ry + o.y;
    v.z = v.rz + o.z;
  }
}

void restFromWorld(worldObject* object) {
  if (!object || !object->axes) return;
  const worldVertex& o = object->axes->origin;
  for (int k = 0; k < object->vertexCount; ++k) {
    worldVertex& v = object->vertices[k];
    v.rx = v.x + -o.x;
    v.ry = v.y + -o.y;
    v.rz = v.z + -o.z;
  }
}

void worldFromRestScene(worldScene* scene) {
  if (!scene) return;
  for (int i = 0; i < scene->count; ++i) worldFromRest(scene->objects[i]);
}

void restFromWorldScene(worldScene* scene) {
  if (!scene) return;
  for (int i = 0; i < scene->count; ++i) restFromWorld(scene->objects[i]);
}

void computeObjectNormals(worldObject* object) {
  if (!object || !object->vertexCount) return;
  struct Sum {
    double x = 0, y = 0, z = 0;
    int count = 0;
  };
  // Accumulating per face in face order sums each vertex's face normals in the same order as
  // visiting every face for every vertex would, at the cost of one pass over the faces.
  std::vector<Sum> sums(object->vertexCount);
  const worldVertex* v = object->vertices;
  for (int f = 0; f < object->faceCount; ++f) {
    const worldFace& face = object->faces[f];
    const worldVertex &p0 = v[face.a], &p1 = v[face.b], &p2 = v[face.c];
    const double ax = double(p1.x) - p0.x, ay = double(p1.y) - p0.y, az = double(p1.z) - p0.z;
    const double bx = double(p2.x) - p1.x, by = double(p2.y) - p1.y, bz = double(p2.z) - p1.z;
    double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length != 0.0) {
      nx /= length, ny /= length, nz /= length;
    } else {
      nx = ny = nz = 0.0;
    }
    // A face counts once for a vertex even when it names the vertex twice.
    const uint16_t named[3] = {face.a, face.b, face.c};
    for (int k = 0; k < 3; ++k) {
      if ((k >= 1 && named[k] == named[0]) || (k == 2 && named[2] == named[1])) continue;
      Sum& s = sums[named[k]];
      s.x += nx, s.y += ny, s.z += nz;
      ++s.count;
    }
  }
  for (int i = 0; i < object->vertexCount; ++i) {
    const Sum& s = sums[i];
    double nx = 0, ny = 0, nz = 0;
    if (s.count) {
      nx = s.x / s.count, ny = s.y / s.count, nz = s.z / s.count;
      const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
      if (length != 0.0) {
        nx /= length, ny /= length, nz /= length;
      } else {
        nx = ny = nz = 0.0;
      }
    }
    worldVertex& out = object->vertices[i];
    out.nx = static_cast<float>(nx);
    out.ny = static_cast<float>(ny);
    out.nz = static_cast<float>(nz);
  }
}

void computeSceneNormals(worldScene* scene) {
  if (!scene) return;
  for (int i = 0; i < scene->count; ++i) computeObjectNormals(scene->objects[i]);
}

void lookAt(worldObserver* observer, const worldAxes* target, float tx, float ty, float tz) {
  if (!observer || !observer->axes) return;
  worldAxes& axes = *observer->axes;
  const double ox = axes.origin.x, oy = axes.origin.y, oz = axes.origin.z;
  if (target) tx = target->origin.x, ty = target->origin.y, tz = target->origin.z;
  double dx = tx - ox, dy = ty - oy, dz = tz - oz;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (length == 0.0) return;
  dx /= length, dy /= length, dz /= length;

  double ux, uy, uz;
  const double e = dx * dx + dz * dz;
  if (e >= 1e-8) {
    const double g = std::sqrt(e / (e + dy * dy));
    ux = -dx * dy * g / e;
    uy = g;
    uz = -dz * dy * g / e;
  } else {
    // Straight up or down: the horizontal direction is undefined, pick the z axis.
    ux = 0.0, uy = 0.0, uz = dy < 0.0 ? 1.0 : -1.0;
  }
  const double rx = uy * dz - uz * dy, ry = uz * dx - ux * dz, rz = ux * dy - uy * dx;
  const double hw = observer->halfWidth, hh = observer->halfHeight;

  auto place = [](worldVertex& p, double x, double y, double z) {
    p.x = static_cast<float>(x), p.y = static_cast<float>(y), p.z = static_cast<float>(z);
  };
  place(axes.forward, ox + dx, oy + dy, oz + dz);
  place(axes.right, ox + hw * rx, oy + hw * ry, oz + hw * rz);
  place(axes.up, ox + hh * ux, oy + hh * uy, oz + hh * uz);
}

void projectScene(worldScene* scene, int width, int height, float zoomX, float zoomY) {
  if (!scene || !scene->observer || !scene->observer->axes) return;
  const Projection p = projectionFor(*scene->observer, width, height, zoomX, zoomY);
  double px, py, pz;
  for (int i = 0; i < scene->count; ++i) {
    worldObject& object = *scene->objects[i];
    for (int k = 0; k < object.vertexCount; ++k) projectPoint(p, object.vertices[k], px, py, pz);
  }
}

void projectSceneWithParticles(worldScene* scene, int width, int height, float zoomX, float zoomY) {
  projectScene(scene, width, height, zoomX, zoomY);
  if (!scene || !scene->observer || !scene->observer->axes) return;
  const Projection p = projectionFor(*scene->observer, width, height, zoomX, zoomY);
  double px, py, pz;
  for (worldSaturnRingDot* set : particleSets) {
    if (!set) continue;
    for (int k = 0; k < PARTICLES_PER_SET; ++k) {
      worldSaturnRingDot& dot = set[k];
      if (!projectPoint(p, dot, px, py, pz)) continue;  // behind: keeps its colour
      const double distance = std::sqrt(px * px + py * py + pz * pz);
      dot.colour = distance > 500.0 ? DOT_FAR : distance > 350.0 ? DOT_MIDDLE : DOT_NEAR;
    }
  }
}

void scaleOffsetTexCoords(worldObject* object, float su, float sv, float ou, float ov) {
  if (!object) return;
  for (int k = 0; k < object->vertexCount; ++k) {
    worldVertex& v = object->vertices[k];
    v.u = v.u * su + ou;
    v.v = v.v * sv + ov;
  }
}
