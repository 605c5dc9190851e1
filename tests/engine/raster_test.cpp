// Rasterizer coverage, edge walking, texture addressing and the setups' clipping, checked against
// exact geometry on a 320x200 target framed by guard bands that must stay untouched.
#include "engine/raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int W = 320, H = 200, G = 8;  // frame and guard band
constexpr uint32_t kGuard32 = 0xDEADBEEF;
constexpr uint8_t kGuard8 = 0xA5;

struct V2 {
  float x, y, a, b;
};

// A 320x200 target of 32-bit or 8-bit pixels inside a guard band.
class Target {
 public:
  explicit Target(int bytesPerPixel) : bpp_(bytesPerPixel), pitch_((W + 2 * G) * bytesPerPixel) {
    mem_.assign(static_cast<size_t>(pitch_) * (H + 2 * G), 0);
    clear();
  }
  void clear() {
    for (int y = -G; y < H + G; ++y) {
      for (int x = -G; x < W + G; ++x) {
        const bool inside = x >= 0 && x < W && y >= 0 && y < H;
        put(x, y, inside ? 0 : (bpp_ == 4 ? kGuard32 : kGuard8));
      }
    }
  }
  void bind() {
    renderTarget = &mem_[static_cast<size_t>(G) * pitch_ + G * bpp_];
    screenPitch = pitch_;
    clipXMin = 0;
    clipYMin = 0;
    clipXMax = float(W);
    clipYMax = float(H);
  }
  uint32_t at(int x, int y) const {
    const uint8_t* p = &mem_[static_cast<size_t>(y + G) * pitch_ + (x + G) * bpp_];
    if (bpp_ == 1) return *p;
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  bool guardIntact() const {
    for (int y = -G; y < H + G; ++y) {
      for (int x = -G; x < W + G; ++x) {
        if (x >= 0 && x < W && y >= 0 && y < H) continue;
        if (at(x, y) != (bpp_ == 4 ? kGuard32 : kGuard8)) return false;
      }
    }
    return true;
  }
  int count() const {
    int n = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) n += at(x, y) != 0;
    return n;
  }

 private:
  void put(int x, int y, uint32_t v) {
    uint8_t* p = &mem_[static_cast<size_t>(y + G) * pitch_ + (x + G) * bpp_];
    if (bpp_ == 1)
      *p = static_cast<uint8_t>(v);
    else
      std::memcpy(p, &v, 4);
  }
  int bpp_;
  int pitch_;
  std::vector<uint8_t> mem_;
};

clipVertex2 cv(const V2& v) { return {v.x, v.y, v.a, v.b, 0}; }

// Where a triangle's pixel centres lie: +1 strictly inside, -1 strictly outside, 0 on an edge.
int classify(const V2* t, double px, double py) {
  double cross = (double(t[1].x) - t[0].x) * (double(t[2].y) - t[0].y) -
                 (double(t[1].y) - t[0].y) * (double(t[2].x) - t[0].x);
  int sign = cross > 0 ? 1 : -1;
  bool onEdge = false;
  for (int i = 0; i < 3; ++i) {
    const V2& p = t[i];
    const V2& q = t[(i + 1) % 3];
    double e = ((double(q.x) - p.x) * (py - p.y) - (double(q.y) - p.y) * (px - p.x)) * sign;
    if (e < 0) return -1;
    if (e == 0) onEdge = true;
  }
  return onEdge ? 0 : 1;
}

// Test texture data: a 32-bit strip texture whose every texel is its own strip index with bit 24
// set (so no texel is 0), the same in 8 bits (index modulo 251, plus 1), and a shaded texture
// whose texels hash their position and whose shade entries encode (t, s).
struct Textures {
  std::vector<uint32_t> strip32 = std::vector<uint32_t>(65536);
  std::vector<uint8_t> strip8 = std::vector<uint8_t>(65536);
  std::vector<uint8_t> shadedMem = std::vector<uint8_t>(3 * 65536);
  uint8_t* shaded;
  std::vector<uint32_t> wide = std::vector<uint32_t>(W * H);  // exactly the image, no slack
  Textures() {
    for (uint32_t i = 0; i < 65536; ++i) {
      strip32[i] = 0x01000000u | i;
      strip8[i] = static_cast<uint8_t>(i % 251 + 1);
    }
    shaded = shadedMem.data();
    shaded += (65536 - reinterpret_cast<uintptr_t>(shaded) % 65536) % 65536;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) shaded[y * 256 + x] = shadedTexelAt(x, y);
    uint32_t* table = reinterpret_cast<uint32_t*>(shaded + 65536);
    for (uint32_t e = 0; e < 256 * 64; ++e) table[e] = 0x01000000u | e;
    for (int i = 0; i < W * H; ++i) wide[i] = 0x01000000u | static_cast<uint32_t>(i);
  }
  static uint8_t shadedTexelAt(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13 + 1); }
};
Textures& textures() {
  static Textures t;
  return t;
}

uint32_t stripIndex(int x, int y) { return static_cast<uint32_t>((x / 8) * 2048 + y * 8 + x % 8); }

// Every setup, drawing a triangle given as (x, y, a, b) with the right target bound.
struct Drawer {
  const char* name;
  int bpp;
  std::function<void(const V2*)> draw;
};
std::vector<Drawer> drawers() {
  Textures& t = textures();
  return {
      {"flat", 1,
       [](const V2* v) {
         clipVertex2 c[3] = {cv(v[0]), cv(v[1]), cv(v[2])};
         drawFlatTriangle(c, 77);
       }},
      {"gouraud", 4,
       [](const V2* v) {
         clipVertex2 c[3] = {cv(v[0]), cv(v[1]), cv(v[2])};
         for (auto& k : c) k.a = 100;
         drawGouraudTriangle(c);
       }},
      {"palette", 4,
       [&t](const V2* v) {
         clipVertex2 c[3] = {cv(v[0]), cv(v[1]), cv(v[2])};
         drawPaletteTriangle(c, t.shaded);
       }},
      {"shaded", 4,
       [&t](const V2* v) {
         clipVertex3 c[3];
         for (int k = 0; k < 3; ++k) c[k] = {v[k].x, v[k].y, v[k].a, v[k].b, 10.0f, 0};
         drawShadedTextureTriangle(c, t.shaded);
       }},
      {"wide", 4,
       [&t](const V2* v) {
         clipVertex2 c[3] = {cv(v[0]), cv(v[1]), cv(v[2])};
         drawWideTextureTriangle(c, t.wide.data(), W, H);
       }},
      {"strip32", 4,
       [&t](const V2* v) {
         clipVertex2 c[3] = {cv(v[0]), cv(v[1]), cv(v[2])};
         drawTextureTriangle(c, t.strip32.data());
       }},
      {"strip8", 1,
       [&t](const V2* v) {
         clipVertex2 c[3] = {cv(v[0]), cv(v[1]), cv(v[2])};
         drawTextureTriangle8(c, t.strip8.data());
       }},
  };
}

// Coverage of one triangle by one setup: 1 where a pixel was written.
std::vector<uint8_t> cover(const Drawer& d, const V2* tri, bool* guardOk = nullptr) {
  Target target(d.bpp);
  target.bind();
  d.draw(tri);
  if (guardOk) *guardOk = target.guardIntact();
  std::vector<uint8_t> mask(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) mask[y * W + x] = target.at(x, y) != 0;
  return mask;
}

// Triangles in front (counter-clockwise on screen) order, with u, v in a and b. Vertices are
// multiples of 1/64 so float, 16.16 and the exact reference agree.
const V2 kTriangles[][3] = {
    {{50.25f, 10.5f, 0, 0}, {20.75f, 80.125f, 0, 200}, {90.5f, 70.0f, 120, 180}},
    {{160, 0, 10, 10}, {0, 200, 10, 250}, {320, 200, 250, 250}},          // window-sized
    {{10, 10, 0, 0}, {10, 11.5f, 0, 5}, {300, 12.25f, 250, 5}},           // long sliver
    {{100.5f, 50.5f, 5, 5}, {100.5f, 150.5f, 5, 100}, {101.25f, 90, 6, 40}},  // thin, steep
    {{-40, -30, 0, 0}, {-10, 260, 0, 255}, {400, 120, 255, 128}},          // clipped on all sides
    {{300, 180, 0, 0}, {250, 230, 0, 100}, {350, 230, 100, 100}},          // clipped bottom-right
};

TEST(RasterCoverage, EverySetupFillsExactlyThePixelCentresInside) {
  for (const Drawer& d : drawers()) {
    for (const auto& tri : kTriangles) {
      bool guardOk = false;
      std::vector<uint8_t> mask = cover(d, tri, &guardOk);
      EXPECT_TRUE(guardOk) << d.name << ": wrote outside the frame";
      int wrong = 0;
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
          const int where = classify(tri, x, y);
          if (where != 0 && mask[y * W + x] != (where > 0)) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0) << d.name << " triangle at " << tri[0].x << "," << tri[0].y;
    }
  }
}

TEST(RasterCoverage, ClockwiseTriangleDrawsNothing) {
  for (const Drawer& d : drawers()) {
    for (const auto& tri : kTriangles) {
      const V2 cw[3] = {tri[0], tri[2], tri[1]};
      std::vector<uint8_t> mask = cover(d, cw);
      int set = 0;
      for (uint8_t m : mask) set += m;
      EXPECT_EQ(set, 0) << d.name;
    }
  }
}

TEST(RasterCoverage, DegenerateAndNonFiniteTrianglesDrawNothing) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  const V2 cases[][3] = {
      {{10, 20, 0, 0}, {50, 20, 0, 0}, {90, 20, 0, 0}},         // one y
      {{10, 10, 0, 0}, {20, 20, 0, 0}, {40, 40, 0, 0}},         // collinear
      {{10.5f, 10.5f, 0, 0}, {10.5f, 10.5f, 0, 0}, {10.5f, 10.5f, 0, 0}},
      {{nan, 10, 0, 0}, {20, 80, 0, 0}, {90, 70, 0, 0}},
      {{50, 10, 0, 0}, {20, inf, 0, 0}, {90, 70, 0, 0}},
      {{50, 10, 0, 0}, {-inf, 80, 0, 0}, {inf, 70, 0, 0}},
      {{-50, 10, 0, 0}, {-20, 80, 0, 0}, {-1, 70, 0, 0}},       // all left of the window
  };
  for (const Drawer& d : drawers()) {
    for (const auto& tri : cases) {
      bool guardOk = false;
      std::vector<uint8_t> mask = cover(d, tri, &guardOk);
      int set = 0;
      for (uint8_t m : mask) set += m;
      EXPECT_EQ(set, 0) << d.name << " case at " << (&tri - cases);
      EXPECT_TRUE(guardOk) << d.name;
    }
  }
}

TEST(RasterCoverage, TrianglesSharingEdgesCoverEachPixelOnce) {
  // Fans around a centre: every inner edge is shared, several pass exactly through pixel centres.
  struct Fan {
    float cx, cy;
    std::vector<std::pair<float, float>> rim;  // counter-clockwise on screen
  };
  const Fan fans[] = {
      {100, 100, {{100, 20}, {40, 60}, {30, 140}, {100, 180}, {190, 140}, {170, 50}}},
      {160.5f, 99.75f, {{160.5f, -30}, {-25.25f, 99.75f}, {160.5f, 240}, {350.125f, 99.75f}}},
      {77.3f, 43.9f, {{70.1f, 3.7f}, {12.9f, 61.3f}, {88.4f, 120.6f}, {150.2f, 22.2f}}},
  };
  const Drawer d = drawers()[1];  // grey gouraud
  for (const Fan& fan : fans) {
    std::vector<int> hits(W * H, 0);
    const size_t n = fan.rim.size();
    for (size_t i = 0; i < n; ++i) {
      const auto& p = fan.rim[i];
      const auto& q = fan.rim[(i + 1) % n];
      const V2 tri[3] = {{fan.cx, fan.cy, 0, 0}, {p.first, p.second, 0, 0},
                         {q.first, q.second, 0, 0}};
      bool guardOk = false;
      std::vector<uint8_t> mask = cover(d, tri, &guardOk);
      ASSERT_TRUE(guardOk);
      for (int k = 0; k < W * H; ++k) hits[k] += mask[k];
    }
    int twice = 0, holes = 0;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        twice += hits[y * W + x] > 1;
        // A pixel strictly inside some triangle of the fan must be hit.
        bool inside = false;
        for (size_t i = 0; i < n && !inside; ++i) {
          const V2 tri[3] = {{fan.cx, fan.cy, 0, 0},
                             {fan.rim[i].first, fan.rim[i].second, 0, 0},
                             {fan.rim[(i + 1) % n].first, fan.rim[(i + 1) % n].second, 0, 0}};
          inside = classify(tri, x, y) > 0;
        }
        holes += inside && hits[y * W + x] == 0;
      }
    }
    EXPECT_EQ(twice, 0) << "fan at " << fan.cx;
    EXPECT_EQ(holes, 0) << "fan at " << fan.cx;
  }
}

TEST(RasterEdges, OneScanlineEdgeSpansToItsCrossingOfThePixelCentre) {
  // Left edge vertical, right edge crossing scanline 21 at x: the single span is [x0, ceil(x)).
  struct Case {
    float yTop, yBottom, xRight;
  };
  const Case cases[] = {
      {20.5f, 21.5f, 200},                             // crossing exactly at 105.0: span ends 104
      {20.3f, 21.2f, 200},                             // crossing at 157.78
      {21 - 64 / 65536.0f, 21 + 64 / 65536.0f, 311},  // crossing 160.5; slope far beyond 32 bits
  };
  for (const Case& c : cases) {
    const double crossing = 10 + (c.xRight - 10) * (21.0 - c.yTop) / (double(c.yBottom) - c.yTop);
    const int expectEnd = int(std::ceil(crossing));
    Target t(4);
    t.bind();
    clipVertex2 tri[3] = {{10, c.yTop, 50, 0, 0}, {10, c.yBottom, 50, 0, 0},
                          {c.xRight, c.yBottom, 50, 0, 0}};
    drawGouraudTriangle(tri);
    int count = 0, first = W, last = -1;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (t.at(x, y)) {
          ++count;
          EXPECT_EQ(y, 21);
          first = std::min(first, x);
          last = std::max(last, x);
        }
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last + 1, expectEnd) << "crossing " << crossing;
    EXPECT_EQ(count, expectEnd - 10);
  }
}

// ---- Pixel production -----------------------------------------------------------------------------

// Draws a small triangle whose attributes are constant, returns the pixel at its centre.
uint32_t constantSample(const Drawer& d, float a, float b) {
  Target t(d.bpp);
  t.bind();
  const V2 tri[3] = {{20, 10, a, b}, {10, 30, a, b}, {30, 30, a, b}};
  d.draw(tri);
  return t.at(20, 25);
}

TEST(RasterPixels, StripTexturesWrapAt256AndUseStripOrder) {
  const Drawer strip32 = drawers()[5], strip8 = drawers()[6];
  struct Case {
    float u, v;
    int x, y;  // texel expected
  };
  const Case cases[] = {
      {1.5f, 0.5f, 1, 0},     {257.5f, 0.5f, 1, 0},     {-254.5f, 256.25f, 1, 0},
      {7.99f, 3.0f, 7, 3},    {8.0f, 3.0f, 8, 3},       {-0.5f, -0.5f, 255, 255},
      {255.9f, 255.9f, 255, 255}, {128.25f, 64.75f, 128, 64},
  };
  for (const Case& c : cases) {
    const uint32_t idx = stripIndex(c.x, c.y);
    EXPECT_EQ(constantSample(strip32, c.u, c.v), 0x01000000u | idx) << c.u << "," << c.v;
    EXPECT_EQ(constantSample(strip8, c.u, c.v), idx % 251 + 1) << c.u << "," << c.v;
  }
}

TEST(RasterPixels, ShadedTextureAddressingShadeLevelsAndWrap) {
  Textures& tx = textures();
  struct Case {
    float u, v, shade;
    int x, y, s;
  };
  const Case cases[] = {
      {1.5f, 2.5f, 10.0f, 1, 2, 10},  {257.5f, 2.5f, 10.0f, 1, 2, 10},
      {1.5f, -253.5f, 0.0f, 1, 2, 0}, {200.2f, 100.7f, 63.9f, 200, 100, 63},
      {200.2f, 100.7f, 64.0f, 200, 100, 0}, {255.99f, 0.0f, 31.5f, 255, 0, 31},
  };
  for (const Case& c : cases) {
    Target t(4);
    t.bind();
    clipVertex3 tri[3] = {{20, 10, c.u, c.v, c.shade, 0},
                          {10, 30, c.u, c.v, c.shade, 0},
                          {30, 30, c.u, c.v, c.shade, 0}};
    drawShadedTextureTriangle(tri, tx.shaded);
    const uint32_t texel = Textures::shadedTexelAt(c.x, c.y);
    EXPECT_EQ(t.at(20, 25), 0x01000000u | (texel * 64 + c.s)) << c.u << "," << c.v << "," << c.shade;
    // The unshaded palette form always takes level 31.
    EXPECT_EQ(constantSample(drawers()[2], c.u, c.v), 0x01000000u | (texel * 64 + 31));
  }
}

TEST(RasterPixels, GreyIntensityWrapsAt256) {
  const std::pair<float, uint32_t> cases[] = {
      {0.0f, 0}, {1.0f, 0x010101}, {127.5f, 0x7F7F7F}, {255.99f, 0xFFFFFF}, {256.0f, 0}, {257.0f, 0x010101}};
  for (const auto& [i, want] : cases) {
    Target t(4);
    t.bind();
    clipVertex2 tri[3] = {{20, 10, i, 0, 0}, {10, 30, i, 0, 0}, {30, 30, i, 0, 0}};
    drawGouraudTriangle(tri);
    EXPECT_EQ(t.at(20, 25) & 0xFFFFFF, want) << i;
  }
}

// Along a triangle the attributes follow the affine map through its vertices. Where the exact
// value is not within a hair of a texel or level boundary, every filler must agree with it.
TEST(RasterPixels, AttributesFollowTheAffineMapAcrossTheTriangle) {
  Textures& tx = textures();
  const V2 tris[][3] = {
      {{30.5f, 5.25f, 3.2f, 250.7f}, {2.75f, 190.5f, 300.9f, -20.3f}, {317.0f, 120.0f, -100.4f, 40.6f}},
      {{200, 20, 10.0f, 10.0f}, {20, 180, 40.0f, 190.0f}, {300, 150, 250.0f, 120.0f}},
      {{-30, -20, 5, 5}, {-20, 230, 5, 195}, {340, 100, 315, 100}},  // clipped: screen-like map
  };
  for (const auto& tri : tris) {
    // Exact affine map q(x, y) = q0 + dq/dx (x - x0) + dq/dy (y - y0).
    const double x0 = tri[0].x, y0 = tri[0].y, x1 = tri[1].x, y1 = tri[1].y, x2 = tri[2].x,
                 y2 = tri[2].y;
    const double area = (y1 - y2) * (x0 - x2) - (y0 - y2) * (x1 - x2);
    auto attr = [&](double q0, double q1, double q2, double x, double y) {
      const double gx = ((q0 - q2) * (y1 - y2) - (q1 - q2) * (y0 - y2)) / area;
      const double gy = ((q1 - q2) * (x0 - x2) - (q0 - q2) * (x1 - x2)) / area;
      return q0 + gx * (x - x0) + gy * (y - y0);
    };
    // Edge slopes truncate and the strip fillers step with 15-bit fractions: across a whole
    // frame that drifts by up to about 0.01 of a texel or level.
    auto nearEdge = [](double q) { return std::fabs(q - std::round(q)) < 0.02; };
    const bool wideSafe = tri[0].x < 0;  // the third triangle keeps u, v inside 320x200

    Target t32(4), t8(1);
    int checked = 0, wrong = 0;
    auto checkEach = [&](Target& t, auto expect) {
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          if (classify(tri, x, y) <= 0) continue;
          const double u = attr(tri[0].a, tri[1].a, tri[2].a, x, y);
          const double v = attr(tri[0].b, tri[1].b, tri[2].b, x, y);
          if (nearEdge(u) || nearEdge(v)) continue;
          ++checked;
          const int iu = int(std::floor(u)), iv = int(std::floor(v));
          if (t.at(x, y) != expect(iu, iv, x, y)) ++wrong;
        }
    };
    clipVertex2 c[3] = {cv(tri[0]), cv(tri[1]), cv(tri[2])};
    t32.bind();
    drawTextureTriangle(c, tx.strip32.data());
    checkEach(t32, [](int iu, int iv, int, int) { return 0x01000000u | stripIndex(iu & 255, iv & 255); });
    t8.bind();
    drawTextureTriangle8(c, tx.strip8.data());
    checkEach(t8, [](int iu, int iv, int, int) { return stripIndex(iu & 255, iv & 255) % 251 + 1; });

    // Shaded: the third attribute runs 0..63.99 across the triangle.
    const float shades[3] = {2.5f, 60.25f, 33.0f};
    clipVertex3 c3[3];
    for (int k = 0; k < 3; ++k) c3[k] = {tri[k].x, tri[k].y, tri[k].a, tri[k].b, shades[k], 0};
    t32.clear();
    t32.bind();
    drawShadedTextureTriangle(c3, tx.shaded);
    checkEach(t32, [&](int iu, int iv, int x, int y) {
      const double s = attr(shades[0], shades[1], shades[2], x, y);
      if (nearEdge(s)) return t32.at(x, y);  // too close to a level boundary to judge
      const uint32_t texel = Textures::shadedTexelAt(iu & 255, iv & 255);
      return 0x01000000u | (texel * 64 + (int(std::floor(s)) & 63));
    });
    if (wideSafe) {
      t32.clear();
      t32.bind();
      drawWideTextureTriangle(c, tx.wide.data(), W, H);
      checkEach(t32, [](int iu, int iv, int, int) {
        return 0x01000000u | static_cast<uint32_t>(iv * W + iu);
      });
    }
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(wrong, 0) << "triangle at " << tri[0].x << "," << tri[0].y;
  }
}

TEST(RasterPixels, WideTextureClampsCoordinatesAtTheImageEdge) {
  // The texture vector holds exactly 320x200 words, so a read beyond it trips the sanitizer.
  Textures& tx = textures();
  Target t(4);
  t.bind();
  // u exactly 320 and v exactly 200 at pixel centres: the last texel of the row / column.
  const fillVertex<2> strip[3] = {{10 << 16, 10 << 16, {320 << 16, 200 << 16}},
                                  {10 << 16, 12 << 16, {320 << 16, 200 << 16}},
                                  {20 << 16, 12 << 16, {320 << 16, 200 << 16}}};
  fillWideTexture(strip, 3, 0, 0, tx.wide.data(), W, H);
  EXPECT_EQ(t.at(10, 11), 0x01000000u | (199 * W + 319));
  EXPECT_EQ(t.at(14, 11), 0x01000000u | (199 * W + 319));

  // A whole frame mapped from beyond the image on every side: u -40..360, v -30..230.
  t.clear();
  clipVertex2 a[3] = {{0, 0, -40, -30, 0}, {0, 200, -40, 230, 0}, {320, 200, 360, 230, 0}};
  clipVertex2 b[3] = {{0, 0, -40, -30, 0}, {320, 200, 360, 230, 0}, {320, 0, 360, -30, 0}};
  drawWideTextureTriangle(a, tx.wide.data(), W, H);
  drawWideTextureTriangle(b, tx.wide.data(), W, H);
  EXPECT_TRUE(t.guardIntact());
  EXPECT_EQ(t.at(0, 0), 0x01000000u);
  EXPECT_EQ(t.at(319, 0), 0x01000000u | 319);
  EXPECT_EQ(t.at(0, 199), 0x01000000u | (199 * W));
  EXPECT_EQ(t.at(319, 199), 0x01000000u | (199 * W + 319));
  EXPECT_EQ(t.at(161, 101), 0x01000000u | (101 * W + 161));  // u = 161.25, v = 101.3
}

// One span of 297 pixels (row 11, x 3..299) started at exact 16.16 values, against the stepping
// rules: strip fillers add 15-bit fractions (u and v halved, wrapping at 256), the shaded and grey
// ones whole 16.16 values, the wide one whole values inside the image.
TEST(RasterFillers, SpansStepExactlyByTheirRules) {
  Textures& tx = textures();
  struct Case {
    int32_t u, du, v, dv, i, di;
  };
  std::vector<Case> cases = {
      {0, 65536, 0, 0, 0, 0},
      {0x12345, 0x10001, 0x0ABCD, 0x07FFF, 5 << 16, 0x3333},
      {-0x7777, -0x1FFFF, 0x1234567, 0x2C0001, 63 << 16, -0x2001},
      {0x00FF0001, 0x01000003, -1, -0x5555, 0, 0x10000},
      {7, 1, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFF0000, 0x0FFFFFFF},
      // Odd steps with scattered fractions: any drift of the 15-bit sums shows within a span.
      {0x3A5, 0x1B7F3, 0x4C21, -0x9E37, 0x2F0000, 0x1F3D},
      {-0x51234, -0x2A9B5, 0xFF7777, 0x13579, 0x100, -0x7B1F},
  };
  // And many more: a drift of a few 1/32768 per span only shows where a sum passes a texel edge.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX), step(-0x400000, 0x400000);
  for (int k = 0; k < 300; ++k) cases.push_back({any(random), step(random), any(random), step(random), any(random), step(random)});
  auto quad = [](int32_t u, int32_t v, int32_t i) {
    std::vector<fillVertex<3>> q = {{3 << 16, 21 << 15, {u, v, i}},
                                    {3 << 16, 23 << 15, {u, v, i}},
                                    {300 << 16, 23 << 15, {u, v, i}},
                                    {300 << 16, 21 << 15, {u, v, i}}};
    return q;
  };
  // Every case writes the same span, so the targets are shared and checked for strays at the end.
  Target t32(4), t8(1), ts(4), tp(4), tg(4);
  for (const Case& c : cases) {
    const auto q3 = quad(c.u, c.v, c.i);
    fillVertex<2> q2[4];
    fillVertex<1> q1[4];
    for (int k = 0; k < 4; ++k) {
      q2[k] = {q3[k].x, q3[k].y, {q3[k].attr[0], q3[k].attr[1]}};
      q1[k] = {q3[k].x, q3[k].y, {q3[k].attr[2]}};
    }
    tg.bind();
    fillGouraudGrey(q1, 4, c.di);
    t32.bind();
    fillStripTexture32(q2, 4, c.du, c.dv, tx.strip32.data());
    t8.bind();
    fillStripTexture8(q2, 4, c.du, c.dv, tx.strip8.data());
    ts.bind();
    fillShadedTexture(q3.data(), 4, c.du, c.dv, c.di, tx.shaded);
    tp.bind();
    fillPaletteTexture(q2, 4, c.du, c.dv, tx.shaded);
    int wrong = 0;
    uint32_t u15 = static_cast<uint32_t>(c.u >> 1), v15 = static_cast<uint32_t>(c.v >> 1);
    uint32_t u = static_cast<uint32_t>(c.u), v = static_cast<uint32_t>(c.v), i = static_cast<uint32_t>(c.i);
    for (int x = 3; x < 300; ++x) {
      const uint32_t strip = stripIndex(int(u15 >> 15 & 255), int(v15 >> 15 & 255));
      wrong += t32.at(x, 11) != (0x01000000u | strip);
      wrong += t8.at(x, 11) != strip % 251 + 1;
      const uint32_t texel = Textures::shadedTexelAt(int(u >> 16 & 255), int(v >> 16 & 255));
      wrong += ts.at(x, 11) != (0x01000000u | (texel * 64 + (i >> 16 & 63)));
      wrong += tp.at(x, 11) != (0x01000000u | (texel * 64 + 31));
      wrong += (tg.at(x, 11) & 0xFFFFFF) != (i >> 16 & 255) * 0x010101u;
      u15 += static_cast<uint32_t>(c.du >> 1);
      v15 += static_cast<uint32_t>(c.dv >> 1);
      u += static_cast<uint32_t>(c.du);
      v += static_cast<uint32_t>(c.dv);
      i += static_cast<uint32_t>(c.di);
    }
    EXPECT_EQ(wrong, 0) << "u " << c.u << " du " << c.du;
  }
  EXPECT_EQ(t32.count(), 297);
  EXPECT_TRUE(t32.guardIntact() && t8.guardIntact() && ts.guardIntact() && tp.guardIntact() &&
              tg.guardIntact());

  // Wide texture, wholly inside the image: texel v x 320 + u at every step.
  const int32_t wideCases[][4] = {{0, 65536, 0, 0}, {0x12345, 0xFFFF, 0x640000, 0x2000},
                                  {319 << 16, -0x10001, 199 << 16, -0xA000}};
  for (const auto& c : wideCases) {
    const fillVertex<2> q[4] = {{3 << 16, 21 << 15, {c[0], c[2]}}, {3 << 16, 23 << 15, {c[0], c[2]}},
                                {300 << 16, 23 << 15, {c[0], c[2]}}, {300 << 16, 21 << 15, {c[0], c[2]}}};
    Target t(4);
    t.bind();
    fillWideTexture(q, 4, c[1], c[3], tx.wide.data(), W, H);
    int wrong = 0;
    for (int x = 3; x < 300; ++x) {
      const int64_t u = c[0] + int64_t(x - 3) * c[1], v = c[2] + int64_t(x - 3) * c[3];
      wrong += t.at(x, 11) != (0x01000000u | uint32_t((v >> 16) * W + (u >> 16)));
    }
    EXPECT_EQ(wrong, 0) << "u " << c[0] << " du " << c[1];
  }
}

TEST(RasterFillers, PolygonWithMoreThanThreeVerticesAndPitchedTarget) {
  // A hexagon straight to the filler, 16.16 corners; spans must follow the ceil rule.
  const double pts[6][2] = {{100, 20.5}, {60.25, 40}, {60.25, 80.75}, {100, 100}, {140.5, 80.75},
                            {140.5, 40}};
  fillVertex<0> hex[6];
  for (int k = 0; k < 6; ++k)
    hex[k] = {int32_t(std::lround(pts[k][0] * 65536)), int32_t(std::lround(pts[k][1] * 65536))};
  Target t(1);
  t.bind();
  fillFlat8(hex, 6, 9);
  EXPECT_TRUE(t.guardIntact());
  // Rows 21..99; on the straight sides x from 61 to 140.
  EXPECT_EQ(t.at(61, 60), 9u);
  EXPECT_EQ(t.at(140, 60), 9u);
  EXPECT_EQ(t.at(60, 60), 0u);
  EXPECT_EQ(t.at(141, 60), 0u);
  EXPECT_EQ(t.at(100, 20), 0u);
  EXPECT_EQ(t.at(100, 21), 9u);
  EXPECT_EQ(t.at(100, 99), 9u);
  EXPECT_EQ(t.at(100, 100), 0u);
}

}  // namespace
