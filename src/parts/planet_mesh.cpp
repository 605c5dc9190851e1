// Builds the planet part's globe and hands out the shared sky sphere in the engine's mesh form.
#include "src/parts/planet_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/trig.h"
#include "src/toolkit/wavesm.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStep = 2.0 * kPi / kGlobeSegments;  // longitude between neighbours of a ring
constexpr double kBand = kPi / (kGlobeRings + 1);      // latitude between rings
constexpr double kSkyDiskRadius = 127.5;               // texels from the centre to the fold

// 8.8 fixed point of a texel coordinate in [0, 256]; 256 itself stores the largest value.
uint16_t texel88(double t) { return static_cast<uint16_t>(std::clamp<long>(std::lround(t * 256.0), 0, 65535)); }

struct Globe {
  std::vector<worldMeshVertex> vertices;
  std::vector<worldMeshFace> faces;
  int16_t position[3] = {0, 0, 0};
  worldMeshData mesh{};

  // Vertex index of ring k (1..kGlobeRings), longitude step j (wrapping).
  static uint16_t at(int k, int j) {
    return static_cast<uint16_t>(1 + (k - 1) * kGlobeSegments + (j % kGlobeSegments + kGlobeSegments) % kGlobeSegments);
  }

  void addVertex(double polar, double longitude) {
    const double r = kGlobeRadius * trig::sin(polar);
    const long x = std::lround(r * trig::cos(longitude));
    const long y = std::lround(kGlobeRadius * trig::cos(polar));
    const long z = std::lround(r * trig::sin(longitude));
    vertices.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z),
                        texel88(std::fmod(longitude, 2.0 * kPi) * 256.0 / (2.0 * kPi)),
                        texel88(polar * 256.0 / kPi)});
  }

  // Appends the face wound so that (b - a) x (c - b) points away from the centre.
  void addFace(uint16_t a, uint16_t b, uint16_t c) {
    auto p = [&](uint16_t i) {
      const worldMeshVertex& v = vertices[i];
      return std::array<double, 3>{double(v.x), double(v.y), double(v.z)};
    };
    const auto pa = p(a), pb = p(b), pc = p(c);
    const double e1[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    const double e2[3] = {pc[0] - pb[0], pc[1] - pb[1], pc[2] - pb[2]};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double outward = n[0] * (pa[0] + pb[0] + pc[0]) + n[1] * (pa[1] + pb[1] + pc[1]) + n[2] * (pa[2] + pb[2] + pc[2]);
    faces.push_back(outward >= 0.0 ? worldMeshFace{a, b, c} : worldMeshFace{a, c, b});
  }

  Globe() {
    vertices.reserve(kGlobeVertices);
    faces.reserve(kGlobeFaces);
    addVertex(0.0, 0.0);  // +y pole
    // Ring k is turned k half steps, so each vertex sits above the gap of the ring below.
    for (int k = 1; k <= kGlobeRings; ++k)
      for (int j = 0; j < kGlobeSegments; ++j) addVertex(k * kBand, (j + 0.5 * k) * kStep);
    addVertex(kPi, 0.0);  // -y pole
    const uint16_t south = static_cast<uint16_t>(kGlobeVertices - 1);

    for (int j = 0; j < kGlobeSegments; ++j) addFace(0, at(1, j), at(1, j + 1));
    for (int k = 1; k < kGlobeRings; ++k)
      for (int j = 0; j < kGlobeSegments; ++j) {
        // Ring k + 1's vertex j lies between ring k's j and j + 1.
        addFace(at(k, j), at(k, j + 1), at(k + 1, j));
        addFace(at(k + 1, j), at(k, j + 1), at(k + 1, j + 1));
      }
    for (int j = 0; j < kGlobeSegments; ++j) addFace(at(kGlobeRings, j), at(kGlobeRings, j + 1), south);

    mesh.vertexCount = static_cast<int32_t>(vertices.size());
    mesh.faceCount = static_cast<int32_t>(faces.size());
    mesh.reserved = 1;
    mesh.vertices = vertices.data();
    mesh.faces = faces.data();
    mesh.position = position;
  }
};

// The waves part's sky geometry with texture coordinates of its own. A closed mesh has no
// duplicated seam vertices, so any wrapping coordinate leaves a column of faces that span the
// texture the long way round. Here the sphere is folded instead: each hemisphere about the xy
// plane is laid azimuthally on the same disk of radius 127.5 texels around the texture's centre
// (u from the angle about z, distance from the pole proportional to the polar angle), the two
// meeting in a mirror line at z = 0. Continuous everywhere, so every face samples a small patch.
struct Sky {
  std::vector<worldMeshVertex> vertices;
  std::vector<worldMeshFace> faces;
  int16_t position[3];
  worldMeshData mesh{};

  Sky() {
    const wavesMeshData& w = wavesSkySphere();
    for (int i = 0; i < w.vertexCount; ++i) {
      const wavesMeshVertex& v = w.vertices[i];
      const double x = v.x, y = v.y, z = v.z, r = std::sqrt(x * x + y * y + z * z);
      const double polar = trig::acos(std::clamp(std::fabs(z) / r, 0.0, 1.0));  // 0 at either pole
      const double rho = kSkyDiskRadius * polar / (kPi / 2.0);
      const double azimuth = trig::atan2(y, x);
      vertices.push_back({v.x, v.y, v.z, texel88(128.0 + rho * trig::cos(azimuth)),
                          texel88(128.0 + rho * trig::sin(azimuth))});
    }
    for (int i = 0; i < w.faceCount; ++i) faces.push_back({w.faces[i][0], w.faces[i][1], w.faces[i][2]});
    std::copy(w.position, w.position + 3, position);
    mesh.vertexCount = w.vertexCount;
    mesh.faceCount = w.faceCount;
    mesh.reserved = 1;
    mesh.vertices = vertices.data();
    mesh.faces = faces.data();
    mesh.position = position;
  }
};

}  // namespace

const worldMeshData& planetGlobeMesh() {
  static const Globe globe;
  return globe.mesh;
}

const worldMeshData& planetSkyMesh() {
  static const Sky sky;
  return sky.mesh;
}
