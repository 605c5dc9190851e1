#include "src/toolkit/knotmeshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/trig.h"

namespace {

constexpr double kTwoPi = 2.0 * M_PI;

struct Vec {
  double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec unit(Vec a) { return (1.0 / std::sqrt(dot(a, a))) * a; }

// Grows one mesh; positions are rounded to whole units, texture coordinates (in texels) to 8.8
// and kept below 256.
struct MeshBuilder {
  std::vector<worldMeshVertex> vertices;
  std::vector<worldMeshFace> faces;
  int16_t position[3];
  worldMeshData mesh{};
  const worldMeshData* entry[1] = {&mesh};
  worldMeshList list{1, entry};

  // Built in place: `list` and `mesh` point into this object, so it is never copied.
  MeshBuilder(int16_t px, int16_t py, int16_t pz, void (*build)(MeshBuilder&)) : position{px, py, pz} {
    build(*this);
    mesh = {static_cast<int32_t>(vertices.size()), static_cast<int32_t>(faces.size()), 1, vertices.data(),
            faces.data(), position};
  }
  MeshBuilder(const MeshBuilder&) = delete;
  MeshBuilder& operator=(const MeshBuilder&) = delete;

  uint16_t vertex(Vec p, double u, double v) {
    auto texel = [](double t) {
      return static_cast<uint16_t>(std::clamp(std::lround(t * 256.0), 0L, 65535L));
    };
    vertices.push_back({static_cast<int16_t>(std::lround(p.x)), static_cast<int16_t>(std::lround(p.y)),
                        static_cast<int16_t>(std::lround(p.z)), texel(u), texel(v)});
    return static_cast<uint16_t>(vertices.size() - 1);
  }
  void face(uint16_t a, uint16_t b, uint16_t c) { faces.push_back({a, b, c}); }
};

// A (p, q) torus knot: p times round the z axis, q times round the torus tube, so it shows q
// lobes from above. Centre line radius `major`, lobe depth `minor`.
struct TorusKnot {
  int p, q;
  double major, minor;

  Vec at(double t) const {
    const double r = major + minor * trig::cos(q * t);
    return {r * trig::cos(p * t), r * trig::sin(p * t), minor * trig::sin(q * t)};
  }
  // A frame for the profile at t: n points away from the torus core, b = tangent x n. It comes
  // back to itself after one turn, so a profile swept with it closes without a twist.
  void frame(double t, Vec& n, Vec& b) const {
    const double r = major + minor * trig::cos(q * t), dr = -q * minor * trig::sin(q * t);
    const Vec tangent = unit({dr * trig::cos(p * t) - p * r * trig::sin(p * t),
                              dr * trig::sin(p * t) + p * r * trig::cos(p * t), q * minor * trig::cos(q * t)});
    const Vec out = {trig::cos(q * t) * trig::cos(p * t), trig::cos(q * t) * trig::sin(p * t), trig::sin(q * t)};
    n = unit(out - dot(out, tangent) * tangent);
    b = cross(tangent, n);
  }
};

// A flat-cut octahedral diamond: eight faces of three vertices each, so every facet is a flat
// mirror. Half-extents `radial` along `out`, `side` along `across`, `tall` along z. Texture
// coordinates project the diamond onto the texture's centre.
void addDiamond(MeshBuilder& m, Vec centre, Vec out, double radial, double side, double tall) {
  const Vec across = cross({0, 0, 1}, out);
  const Vec axis[3] = {radial * out, side * across, {0, 0, tall}};
  for (int octant = 0; octant < 8; ++octant) {
    const double s[3] = {octant & 1 ? -1.0 : 1.0, octant & 2 ? -1.0 : 1.0, octant & 4 ? -1.0 : 1.0};
    Vec corner[3];
    double u[3], v[3];
    for (int k = 0; k < 3; ++k) {
      corner[k] = centre + s[k] * axis[k];
      u[k] = 128.0 + (k == 0 ? 100.0 * s[k] : 0.0);
      v[k] = 128.0 + (k == 1 ? 100.0 * s[k] : 0.0);
    }
    uint16_t a = m.vertex(corner[0], u[0], v[0]), b = m.vertex(corner[1], u[1], v[1]),
             c = m.vertex(corner[2], u[2], v[2]);
    // (x, y, z) winds outward in an octant with an even number of negative signs.
    if (s[0] * s[1] * s[2] > 0) {
      m.face(a, b, c);
    } else {
      m.face(a, c, b);
    }
  }
}

// The mirror knot: a trefoil of 104 segments with a triangular profile (circumradius 7) that
// turns by 4 x 120 degrees on the way round, then fifteen diamonds on a ring of radius 46, the
// larger ones facing the lobes.
void buildMirror(MeshBuilder& m) {
  const TorusKnot knot{2, 3, 24.0, 11.0};
  constexpr int kRings = 104, kSides = 3, kTurns = 4;
  constexpr double kProfile = 7.0;
  std::vector<std::array<Vec, kSides>> corners(kRings + 1);
  for (int i = 0; i < kRings; ++i) {
    const double t = kTwoPi * i / kRings;
    Vec n, b;
    knot.frame(t, n, b);
    const Vec centre = knot.at(t);
    for (int k = 0; k < kSides; ++k) {
      const double phi = kTwoPi * (kTurns * i / double(kRings) + k) / kSides;
      corners[i][k] = centre + kProfile * (trig::cos(phi) * n + trig::sin(phi) * b);
    }
  }
  // After the last segment the profile has turned by whole thirds: corner k lands on corner
  // k + kTurns of the first ring, exactly.
  for (int k = 0; k < kSides; ++k) corners[kRings][k] = corners[0][(k + kTurns) % kSides];
  // Each side is its own strip: two vertices per side and ring, so the edges stay sharp.
  auto index = [](int ring, int side, int end) { return static_cast<uint16_t>((ring * kSides + side) * 2 + end); };
  for (int i = 0; i <= kRings; ++i) {
    for (int k = 0; k < kSides; ++k) {
      const double u = 256.0 * i / kRings, v = 256.0 * k / kSides;
      m.vertex(corners[i][k], u, v);
      m.vertex(corners[i][(k + 1) % kSides], u, v + 256.0 / kSides);
    }
  }
  for (int i = 0; i < kRings; ++i) {
    for (int k = 0; k < kSides; ++k) {
      const uint16_t a = index(i, k, 0), b = index(i, k, 1), c = index(i + 1, k, 0), d = index(i + 1, k, 1);
      m.face(a, b, d);
      m.face(a, d, c);
    }
  }
  // The lobes reach out where cos(3t) = 1, at angles 2t = 4 pi j / 3: multiples of 120 degrees,
  // where every fifth diamond stands.
  for (int j = 0; j < 15; ++j) {
    const double a = kTwoPi * j / 15;
    const Vec out = {trig::cos(a), trig::sin(a), 0};
    const bool lobe = j % 5 == 0;
    addDiamond(m, 46.0 * out, out, lobe ? 3.5 : 2.5, lobe ? 3.5 : 2.5, lobe ? 7.0 : 4.5);
  }
}

// The translucent knot: a trefoil of 84 segments with a seven-sided round profile (radius 15),
// a tall diamond through its hole and twelve diamonds on a ring of radius 137; the whole emblem
// moved by -14 in x and y.
void buildTranslucent(MeshBuilder& m) {
  const TorusKnot knot{2, 3, 72.0, 36.0};
  constexpr int kRings = 84, kSides = 7;
  constexpr double kProfile = 15.0, kHalfPeriods = 7.0;
  const Vec shift = {-14.0, -14.0, 0.0};
  // Texture: back and forth along the tube, seven texture lengths with a turn every twelve rings
  // (the last ring's 256 meets the first ring's 0 where the texture wraps), and once back and
  // forth round it over half the texture, which keeps texels about square on the tube's
  // surface. The turning points fall on rings, and round the tube the seven samples sit off
  // them, so no two neighbours share a u or a v.
  auto triangle = [](double s) {
    const double w = std::fmod(s, 2.0);
    return w <= 1.0 ? w : 2.0 - w;
  };
  std::vector<std::array<Vec, kSides>> ring(kRings + 1);
  for (int i = 0; i < kRings; ++i) {
    const double t = kTwoPi * i / kRings;
    Vec n, b;
    knot.frame(t, n, b);
    const Vec centre = knot.at(t) + shift;
    for (int k = 0; k < kSides; ++k) {
      const double phi = kTwoPi * k / kSides;
      ring[i][k] = centre + kProfile * (trig::cos(phi) * n + trig::sin(phi) * b);
    }
  }
  ring[kRings] = ring[0];
  for (int i = 0; i <= kRings; ++i) {
    const double u = 256.0 * triangle(kHalfPeriods * i / kRings);
    for (int k = 0; k < kSides; ++k) m.vertex(ring[i][k], u, 128.0 * triangle((2.0 * k + 0.5) / kSides));
  }
  auto index = [](int i, int k) { return static_cast<uint16_t>(i * kSides + k % kSides); };
  for (int i = 0; i < kRings; ++i) {
    for (int k = 0; k < kSides; ++k) {
      m.face(index(i, k), index(i, k + 1), index(i + 1, k + 1));
      m.face(index(i, k), index(i + 1, k + 1), index(i + 1, k));
    }
  }
  addDiamond(m, shift, {1, 0, 0}, 16.0, 16.0, 60.0);
  for (int j = 0; j < 12; ++j) {
    const double a = kTwoPi * j / 12;
    const Vec out = {trig::cos(a), trig::sin(a), 0};
    addDiamond(m, 137.0 * out + shift, out, 10.0, 8.0, 18.0);
  }
}

const MeshBuilder& mirror() {
  static const MeshBuilder mesh(0, 1, 1, buildMirror);
  return mesh;
}
const MeshBuilder& translucent() {
  static const MeshBuilder mesh(-37, 0, 7, buildTranslucent);
  return mesh;
}

}  // namespace

const worldMeshData& mirrorMesh() { return mirror().mesh; }
const worldMeshData& translucentMesh() { return translucent().mesh; }
const worldMeshList& mirrorMeshList() { return mirror().list; }
const worldMeshList& translucentMeshList() { return translucent().list; }
