#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

#include "src/toolkit/knotmeshes.h"

namespace {

struct MeshCase {
  const char* name;
  const worldMeshData& (*mesh)();
  int vertices, faces;
  int lowest, highest;  // extreme coordinate over x, y and z
  int16_t position[3];
};

const MeshCase kMeshes[] = {
    {"mirror", mirrorMesh, 990, 744, -50, 50, {0, 1, 1}},
    {"translucent", translucentMesh, 907, 1280, -161, 133, {-37, 0, 7}},
};

using Coords = std::tuple<int, int, int>;
Coords at(const worldMeshData& m, uint16_t i) {
  const worldMeshVertex& v = m.vertices[i];
  return {v.x, v.y, v.z};
}

TEST(KnotMeshes, CountsRangesAndPosition) {
  for (const MeshCase& c : kMeshes) {
    SCOPED_TRACE(c.name);
    const worldMeshData& m = c.mesh();
    EXPECT_EQ(m.vertexCount, c.vertices);
    EXPECT_EQ(m.faceCount, c.faces);
    EXPECT_EQ(m.reserved, 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.position[k], c.position[k]);
    int lo = 0, hi = 0;
    for (int i = 0; i < m.vertexCount; ++i) {
      const worldMeshVertex& v = m.vertices[i];
      lo = std::min({lo, int(v.x), int(v.y), int(v.z)});
      hi = std::max({hi, int(v.x), int(v.y), int(v.z)});
    }
    // "About" the promised range: within a few units of it, never beyond the mirror's 50.
    EXPECT_NEAR(lo, c.lowest, 4);
    EXPECT_NEAR(hi, c.highest, 4);
    if (c.highest == 50) {
      EXPECT_TRUE(lo >= -50 && hi <= 50);
    }
    for (int f = 0; f < m.faceCount; ++f) {
      const worldMeshFace& face = m.faces[f];
      ASSERT_TRUE(face.a < m.vertexCount && face.b < m.vertexCount && face.c < m.vertexCount) << f;
    }
  }
}

// Closed: every edge, by position, borders exactly two faces, once in each direction (so the
// faces agree on which side is out); and the enclosed volume is positive, so that side is out.
TEST(KnotMeshes, ClosedAndWoundOutward) {
  for (const MeshCase& c : kMeshes) {
    SCOPED_TRACE(c.name);
    const worldMeshData& m = c.mesh();
    std::map<std::pair<Coords, Coords>, int> directed;
    double volume6 = 0;
    for (int f = 0; f < m.faceCount; ++f) {
      const worldMeshFace& face = m.faces[f];
      const Coords p[3] = {at(m, face.a), at(m, face.b), at(m, face.c)};
      ASSERT_TRUE(p[0] != p[1] && p[1] != p[2] && p[0] != p[2]) << "face " << f << " is degenerate";
      for (int k = 0; k < 3; ++k) ++directed[{p[k], p[(k + 1) % 3]}];
      const auto [ax, ay, az] = p[0];
      const auto [bx, by, bz] = p[1];
      const auto [cx, cy, cz] = p[2];
      volume6 += double(ax) * (double(by) * cz - double(bz) * cy) - double(ay) * (double(bx) * cz - double(bz) * cx) +
                 double(az) * (double(bx) * cy - double(by) * cx);
    }
    int open = 0;
    for (const auto& [edge, count] : directed) {
      auto back = directed.find({edge.second, edge.first});
      if (count != 1 || back == directed.end() || back->second != 1) ++open;
    }
    EXPECT_EQ(open, 0);
    EXPECT_GT(volume6, 0.0);
  }
}

// The texture coordinates of a face never straddle a wrap of the texture: neighbouring
// vertices are less than half the texture apart, so the affine mapping never runs backwards
// across the whole texture; and no textured face is squashed to a line in texture space.
TEST(KnotMeshes, TranslucentTextureHasNoSeam) {
  const worldMeshData& m = translucentMesh();
  for (int f = 0; f < m.faceCount; ++f) {
    const worldMeshFace& face = m.faces[f];
    const worldMeshVertex* v[3] = {&m.vertices[face.a], &m.vertices[face.b], &m.vertices[face.c]};
    for (int k = 0; k < 3; ++k) {
      const worldMeshVertex &p = *v[k], &q = *v[(k + 1) % 3];
      ASSERT_LT(std::abs(int(p.u) - int(q.u)), 128 * 256) << "face " << f;
      ASSERT_LT(std::abs(int(p.v) - int(q.v)), 128 * 256) << "face " << f;
    }
    const long area = (long(v[1]->u) - v[0]->u) * (long(v[2]->v) - v[0]->v) -
                      (long(v[2]->u) - v[0]->u) * (long(v[1]->v) - v[0]->v);
    ASSERT_NE(area, 0) << "face " << f;
  }
}

// Generated once: the same storage on every call, so the meshes can be handed out as constants.
TEST(KnotMeshes, BuiltOnce) {
  EXPECT_EQ(&mirrorMesh(), &mirrorMesh());
  EXPECT_EQ(mirrorMeshList().count, 1);
  EXPECT_EQ(mirrorMeshList().meshes[0], &mirrorMesh());
  EXPECT_EQ(translucentMeshList().meshes[0], &translucentMesh());
}

}  // namespace
