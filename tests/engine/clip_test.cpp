#include "engine/clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tests/engine/engine_fixtures.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Clip : testing::Test {
  void SetUp() override { enginetest::standardWindow(); }
};

TEST_F(Clip, Outcodes) {
  const struct {
    float x, y;
    uint32_t code;
  } cases[] = {
      {0, 0, 0},           {320, 200, 0},        {160, 100, 0},
      {-0.001f, 100, CLIP_LEFT},  {320.001f, 100, CLIP_RIGHT}, {100, -1e-30f, CLIP_ABOVE},
      {100, 200.0001f, CLIP_BELOW}, {-1, -1, CLIP_LEFT | CLIP_ABOVE}, {400, 300, CLIP_RIGHT | CLIP_BELOW},
      {kNaN, 100, CLIP_LEFT},      {100, kNaN, CLIP_ABOVE},    {kNaN, kNaN, CLIP_LEFT | CLIP_ABOVE},
      {-INFINITY, INFINITY, CLIP_LEFT | CLIP_BELOW},
  };
  for (const auto& c : cases) EXPECT_EQ(clipOutcode(c.x, c.y), c.code) << c.x << ", " << c.y;
  clipXMin = 10, clipYMin = 20, clipXMax = 30, clipYMax = 40;
  EXPECT_EQ(clipOutcode(5, 50), CLIP_LEFT | CLIP_BELOW);
  EXPECT_EQ(clipOutcode(30, 20), 0u);
}

template <typename V>
void setOutcodes(V* v) {
  for (int k = 0; k < 3; ++k) v[k].outcode = clipOutcode(v[k].x, v[k].y);
}

TEST_F(Clip, OneVertexLeftGivesQuadrilateralInInputOrder) {
  clipVertex2 v[CLIP_STORAGE] = {{-10, 100, 0, 0, 0}, {10, 50, 100, 20, 0}, {10, 150, 100, 40, 0}};
  setOutcodes(v);
  clipVertex2* poly[CLIP_MAX_POLYGON];
  ASSERT_EQ(clipPolygon2(v, poly), 4);
  // The outside vertex is replaced by the crossing on its way in, then the one on its way out.
  EXPECT_EQ(poly[1], &v[1]);
  EXPECT_EQ(poly[2], &v[2]);
  const clipVertex2 expected[2] = {{0, 75, 50, 10, 0}, {0, 125, 50, 20, 0}};
  const clipVertex2* got[2] = {poly[0], poly[3]};
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(got[k]->x, expected[k].x) << k;
    EXPECT_EQ(got[k]->y, expected[k].y) << k;
    EXPECT_EQ(got[k]->a, expected[k].a) << k;
    EXPECT_EQ(got[k]->b, expected[k].b) << k;
    EXPECT_GE(got[k], &v[3]);  // written into the caller's storage
  }
}

TEST_F(Clip, VerticesOnTheWindowEdgeAreNotClipped) {
  clipVertex2 v[CLIP_STORAGE] = {{0, 0, 1, 2, 0}, {320, 200, 3, 4, 0}, {320, 0, 5, 6, 0}};
  setOutcodes(v);
  EXPECT_EQ(v[0].outcode | v[1].outcode | v[2].outcode, 0u);
  clipVertex2* poly[CLIP_MAX_POLYGON];
  ASSERT_EQ(clipPolygon2(v, poly), 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(poly[k], &v[k]);
}

TEST_F(Clip, WhollyOutsideLeavesNothing) {
  // Each vertex outside a different edge: no outcode bit is common, yet nothing is inside.
  clipVertex2 v[CLIP_STORAGE] = {{-50, -10, 0, 0, 0}, {-10, -50, 0, 0, 0}, {-60, -60, 0, 0, 0}};
  setOutcodes(v);
  EXPECT_NE(v[0].outcode & v[1].outcode & v[2].outcode, 0u);  // rejected before clipping
  clipVertex2 w[CLIP_STORAGE] = {{-10, 190, 0, 0, 0}, {5, 260, 0, 0, 0}, {-40, 400, 0, 0, 0}};
  setOutcodes(w);
  EXPECT_EQ(w[0].outcode & w[1].outcode & w[2].outcode, 0u);
  clipVertex2* poly[CLIP_MAX_POLYGON];
  EXPECT_LT(clipPolygon2(w, poly), 3);
}

// Checks a clipped polygon: inside the window, convex and counter-clockwise like its input, and
// every attribute equal to the plane through the input's attributes at the vertex's position.
template <typename V, int N>
void checkClipped(V* const* poly, int n, const double (&plane)[N][3]) {
  for (int i = 0; i < n; ++i) {
    const V& p = *poly[i];
    // Interpolating between two vertices on an edge may land a rounding step beyond it.
    EXPECT_GE(p.x, clipXMin - 1e-4f);
    EXPECT_LE(p.x, clipXMax * (1 + 1e-6f));
    EXPECT_GE(p.y, clipYMin - 1e-4f);
    EXPECT_LE(p.y, clipYMax * (1 + 1e-6f));
    const float* attr = &p.a;
    for (int k = 0; k < N; ++k) {
      const double want = plane[k][0] * p.x + plane[k][1] * p.y + plane[k][2];
      EXPECT_NEAR(attr[k], want, 1e-3 * (1 + std::fabs(want))) << "vertex " << i << " attribute " << k;
    }
    const V& q = *poly[(i + 1) % n];
    const V& r = *poly[(i + 2) % n];
    const double turn = (double(q.x) - p.x) * (double(r.y) - q.y) - (double(q.y) - p.y) * (double(r.x) - q.x);
    const double scale = std::hypot(double(q.x) - p.x, double(q.y) - p.y) *
                         std::hypot(double(r.x) - q.x, double(r.y) - q.y);
    EXPECT_LE(turn, 1e-4 * scale) << "vertex " << i;  // y down: counter-clockwise turns are negative
  }
}

TEST_F(Clip, SevenVerticesWithInterpolatedAttributes) {
  // A triangle that cuts off every corner of the window except one.
  clipVertex3 v[CLIP_STORAGE] = {{-40, 60, 0, 0, 0, 0}, {160, 330, 0, 0, 0, 0}, {390, -80, 0, 0, 0, 0}};
  // Attributes on planes: a = 0.5x + 0.25y, b = -x + 2y + 100, c = 0.1x - 0.3y + 7.
  const double plane[3][3] = {{0.5, 0.25, 0}, {-1, 2, 100}, {0.1, -0.3, 7}};
  for (int k = 0; k < 3; ++k) {
    float* attr = &v[k].a;
    for (int j = 0; j < 3; ++j) attr[j] = static_cast<float>(plane[j][0] * v[k].x + plane[j][1] * v[k].y + plane[j][2]);
  }
  setOutcodes(v);
  clipVertex3* poly[CLIP_MAX_POLYGON];
  const int n = clipPolygon3(v, poly);
  ASSERT_EQ(n, 7);
  checkClipped(poly, n, plane);
  // None of the input vertices survives; every result vertex lies on a window edge.
  for (int i = 0; i < n; ++i) {
    EXPECT_GE(poly[i], &v[3]);
    const clipVertex3& p = *poly[i];
    EXPECT_TRUE(p.x == clipXMin || p.x == clipXMax || p.y == clipYMin || p.y == clipYMax) << i;
  }
}

TEST_F(Clip, AttributeAtTheCrossingIsLinear) {
  clipVertex2 v[CLIP_STORAGE] = {{-10, 0, 0, 0, 0}, {10, 0, 100, 0, 0}, {10, 50, 100, 0, 0}};
  setOutcodes(v);
  clipVertex2* poly[CLIP_MAX_POLYGON];
  ASSERT_EQ(clipPolygon2(v, poly), 4);
  EXPECT_EQ(poly[0]->x, 0.0f);
  EXPECT_EQ(poly[0]->a, 50.0f);
}

TEST_F(Clip, RandomTrianglesStayInBounds) {
  // Wide, thin, huge and not-a-number triangles: the result always fits the caller's room (the
  // sanitizer build checks the storage), lies inside the window, and keeps planar attributes.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> wideX(-500, 820), wideY(-400, 600), huge(-1e30f, 1e30f);
  const double plane[2][3] = {{0.25, -0.5, 3}, {0.01, 0.02, -4}};
  int clipped = 0;
  for (int t = 0; t < 20000; ++t) {
    clipVertex2 v[CLIP_STORAGE];
    for (int k = 0; k < 3; ++k) {
      const bool big = t % 50 == 0;
      v[k].x = big ? huge(rng) : wideX(rng);
      v[k].y = big ? huge(rng) : wideY(rng);
      if (t % 997 == 0 && k == 1) v[k].y = kNaN;
      v[k].a = static_cast<float>(plane[0][0] * v[k].x + plane[0][1] * v[k].y + plane[0][2]);
      v[k].b = static_cast<float>(plane[1][0] * v[k].x + plane[1][1] * v[k].y + plane[1][2]);
    }
    // Counter-clockwise on screen, as the pipeline passes front faces.
    const double w = (double(v[1].x) - v[0].x) * (double(v[2].y) - v[0].y) -
                     (double(v[1].y) - v[0].y) * (double(v[2].x) - v[0].x);
    if (w > 0) std::swap(v[1], v[2]);
    setOutcodes(v);
    clipVertex2* poly[CLIP_MAX_POLYGON];
    const int n = clipPolygon2(v, poly);
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 7);
    bool finite = true;
    for (int k = 0; k < 3; ++k) finite = finite && std::isfinite(v[k].y) && std::fabs(v[k].x) < 1e6f && std::fabs(v[k].y) < 1e6f;
    if (n >= 3 && finite) {
      ++clipped;
      SCOPED_TRACE(t);
      checkClipped(poly, n, plane);
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(clipped, 1000);
}

}  // namespace
