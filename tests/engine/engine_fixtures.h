// Small meshes and scenes shared by the engine's tests and benchmarks.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/clip.h"
#include "engine/rendertarget.h"
#include "engine/transform.h"
#include "engine/world.h"

namespace enginetest {

// A mesh kept alive with its arrays, usable as worldMeshData.
struct OwnedMesh {
  std::vector<worldMeshVertex> vertices;
  std::vector<worldMeshFace> faces;
  int16_t position[3] = {0, 0, 0};
  worldMeshData data{};

  const worldMeshData* finish() {
    data = {static_cast<int32_t>(vertices.size()), static_cast<int32_t>(faces.size()), 1,
            vertices.data(), faces.data(), position};
    return &data;
  }
};

// A torus around the y axis with `around` x `tube` quads (2 x around x tube faces), texture
// coordinates wrapping once around each way, faces outward.
inline OwnedMesh makeTorus(int around, int tube, double major, double minor) {
  OwnedMesh m;
  for (int i = 0; i <= around; ++i) {
    for (int j = 0; j <= tube; ++j) {
      const double a = 2 * M_PI * i / around, b = 2 * M_PI * j / tube;
      const double r = major + minor * std::cos(b);
      m.vertices.push_back({static_cast<int16_t>(std::lround(r * std::cos(a))),
                            static_cast<int16_t>(std::lround(minor * std::sin(b))),
                            static_cast<int16_t>(std::lround(r * std::sin(a))),
                            static_cast<uint16_t>(std::min(65535, 65536 * i / around)),
                            static_cast<uint16_t>(std::min(65535, 65536 * j / tube))});
    }
  }
  auto at = [&](int i, int j) { return static_cast<uint16_t>(i * (tube + 1) + j); };
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < tube; ++j) {
      m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return m;
}

// An octahedron of radius r, faces outward, texture coordinates spread over the texture.
inline OwnedMesh makeOctahedron(int16_t r) {
  OwnedMesh m;
  m.vertices = {{r, 0, 0, 0x0000, 0x8000},    {0, r, 0, 0x8000, 0x0000},
                {0, 0, r, 0x8000, 0x8000},    {static_cast<int16_t>(-r), 0, 0, 0xFFFF, 0x8000},
                {0, static_cast<int16_t>(-r), 0, 0x8000, 0xFFFF}, {0, 0, static_cast<int16_t>(-r), 0x4000, 0x4000}};
  m.faces = {{0, 1, 2}, {2, 1, 3}, {3, 1, 5}, {5, 1, 0},
             {2, 4, 0}, {3, 4, 2}, {5, 4, 3}, {0, 4, 5}};
  return m;
}

// A 32-bit 256x256 strip texture of a checker whose colour depends on the texel.
inline std::vector<uint32_t> makeStripChecker() {
  std::vector<uint32_t> texture(65536);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const uint32_t c = ((x / 32 + y / 32) & 1) ? 0x00E0E0E0u : (0x000000FFu + (uint32_t(x) << 16) + (uint32_t(y) << 8));
      texture[(x / 8) * 2048 + y * 8 + (x % 8)] = c & 0xFFFFFF;
    }
  }
  return texture;
}

// A solid 256x256 strip texture.
inline std::vector<uint32_t> makeSolid(uint32_t colour) { return std::vector<uint32_t>(65536, colour); }

// A 320x200 frame with its pixels and the render target pointing at it.
struct Frame {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(320 * 200, 0);
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(pixels.data()); }
  uint32_t at(int x, int y) const { return pixels[y * 320 + x]; }
  void target() {
    renderTarget = bytes();
    screenPitch = 1280;
  }
};

inline void standardWindow() {
  clipXMin = 0.0f, clipYMin = 0.0f, clipXMax = 320.0f, clipYMax = 200.0f;
}

// 64-bit FNV-1a of a pixel buffer (colour bits only).
inline uint64_t hashPixels(const std::vector<uint32_t>& pixels) {
  uint64_t h = 14695981039346656037ull;
  for (uint32_t p : pixels) {
    p &= 0xFFFFFF;
    for (int k = 0; k < 4; ++k) {
      h ^= (p >> (8 * k)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return h;
}

}  // namespace enginetest
