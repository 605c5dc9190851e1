#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "src/toolkit/multable.h"
#include "src/parts/tunnel_math.h"

namespace {

struct TunnelMath : testing::Test {
  static void SetUpTestSuite() {
    setupMulTable();
    table.resize(kTunnelEntries);
    buildTunnelTable(table.data());
    fillTunnelTrig(trig);
  }
  static void TearDownTestSuite() { freeMulTable(); }
  static uint32_t at(int x, int y) { return table[(y + 200) * kTunnelCols + (x + 256)]; }
  static std::vector<uint32_t> table;
  static TunnelTrig trig;
};
std::vector<uint32_t> TunnelMath::table;
TunnelTrig TunnelMath::trig;

uint32_t entry(int shade, int v, int u) { return static_cast<uint32_t>(shade) << 18 | v << 8 | u; }

TEST_F(TunnelMath, WorkedExamples) {
  // The centre and its neighbours: distance clamped to 1, v = 3550 x 8 = 28400 = 0x6EF0 -> 0xF0.
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) EXPECT_EQ(at(x, y), 0x0000F000u) << x << "," << y;
  EXPECT_EQ(at(100, 0), entry(35, 28, 0));
  EXPECT_EQ(at(50, 50), entry(25, 145, 128));  // 45 degrees = 32 units, four repeats: u 128
  // Below the axis the angle is negative: -151 cut to 8 bits is 105; v = 568 & 255, shade 17.
  EXPECT_EQ(at(30, -40), entry(17, 56, 105));
  // The corners lie at the table's reference distance.
  EXPECT_EQ(tunnelShade(at(-256, -200)), 63);
  for (uint32_t e : table) ASSERT_EQ(e & 0xFF030000u, 0u);  // only bits 0-15 and 18-23 used
}

TEST_F(TunnelMath, ShadeIs63FromDistance178On) {
  for (int y = -200; y < 200; ++y)
    for (int x = -256; x < 256; ++x) {
      const double d = std::sqrt(double(x) * x + double(y) * y);
      const int shade = tunnelShade(at(x, y));
      if (d >= 178.0) {
        ASSERT_EQ(shade, 63) << x << "," << y;
      }
      if (d < 177.6) {  // 63 x 324.863 / 115.2 = 177.66
        ASSERT_LT(shade, 63) << x << "," << y;
      }
    }
  EXPECT_EQ(tunnelShade(at(178, 0)), 63);
  EXPECT_EQ(tunnelShade(at(177, 0)), 62);
}

TEST_F(TunnelMath, ShadeTableOfASmallPalette) {
  std::vector<uint32_t> palette(256, 0);
  palette[1] = 0x6A6A6A;  // 106 x 2.4 = 254.4
  palette[2] = 0x808080;  // 128 x 2.4 = 307 -> 255
  // 2.04f is 2.0399999618...; 100 times it is 203.9999962, which rounded to single precision
  // would be 204.0 (and give 204). The code keeps the product in extended precision, so it
  // truncates 203.9999962 to 203.
  palette[3] = 0x640000;
  std::vector<uint32_t> shade24(kTunnelShadeEntries), shade204(kTunnelShadeEntries);
  buildTunnelShadeTable(palette.data(), 2.4f, shade24.data());
  buildTunnelShadeTable(palette.data(), 2.04f, shade204.data());
  EXPECT_EQ(shade24[1 * 64 + 63], 0xFEFEFEu);
  EXPECT_EQ(shade24[1 * 64 + 0], 0u);
  EXPECT_EQ(shade24[1 * 64 + 31], 0x7C7C7Cu);  // trunc(254 x (1/63 in single precision) x 31) = 124
  EXPECT_EQ(shade24[2 * 64 + 63], 0xFFFFFFu);
  EXPECT_EQ(shade204[3 * 64 + 63], 0xCB0000u);
  for (int n = 0; n < 64; ++n) EXPECT_EQ(shade24[n], 0u);  // palette colour 0 is black
}

TEST_F(TunnelMath, StepsWanderFromTheFirstFrame) {
  qelTunnel layer;
  layer.du = layer.dv = 4.5f;
  stepTunnel(layer, trig);
  EXPECT_EQ(layer.tick, 1156);  // table index 132
  EXPECT_EQ(layer.windowX, 162);
  EXPECT_EQ(layer.windowY, 172);
  EXPECT_EQ(layer.u, 4.5f);
  EXPECT_EQ(tunnelScroll(layer), 0x0404);
  for (int i = 0; i < 2000; ++i) {
    stepTunnel(layer, trig);
    ASSERT_GE(layer.windowX, 0);
    ASSERT_LE(layer.windowX, kTunnelWindowMaxX);
    ASSERT_GE(layer.windowY, 0);
    ASSERT_LE(layer.windowY, kTunnelWindowMaxY);
  }
}

TEST_F(TunnelMath, TexelIndexCarriesFromUIntoV) {
  // Every entry addresses texel 0x00FF at shade 63; a scroll of u = 1 gives 0x0100.
  std::vector<uint32_t> flat(kTunnelEntries, entry(63, 0, 0xFF));
  std::vector<uint8_t> texture(kTunnelTexels, 0);
  texture[0x0100] = 7;
  std::vector<uint32_t> shade(kTunnelShadeEntries, 0);
  shade[7 * 64 + 63] = 0x123456;
  qelTunnel layer;
  layer.u = 1.0f;
  layer.table = flat.data();
  layer.texture = texture.data();
  layer.shade = shade.data();
  std::vector<uint32_t> frame(kTunnelFramePixels);
  mapTunnel(frame.data(), layer);
  EXPECT_EQ(frame[0], 0u);  // the first pixel reads texel index 0
  EXPECT_EQ(frame[1], 0x123456u);
  EXPECT_EQ(frame[kTunnelFramePixels - 1], 0x123456u);
}

// Worked by hand: a scroll of u = 3.7, v = 5 adds 0x0503 to the previous pixel's (v, u) = (0x12, 0x34),
// so pixel 1 shows texel 0x1737 at its own shade, 40.
TEST_F(TunnelMath, PixelReadsThePreviousEntrysTexelAtItsOwnShade) {
  std::vector<uint32_t> flat(kTunnelEntries, entry(0, 0, 0));
  std::vector<uint8_t> texture(kTunnelTexels, 0);
  std::vector<uint32_t> shade(kTunnelShadeEntries, 0);
  qelTunnel layer;
  layer.windowX = layer.windowY = 0;
  flat[0] = entry(12, 0x12, 0x34);
  flat[1] = entry(40, 0, 0);
  texture[0x1737] = 9;
  shade[9 * 64 + 40] = 0xABCDEF;
  layer.u = 3.7f, layer.v = 5.0f;
  layer.table = flat.data();
  layer.texture = texture.data();
  layer.shade = shade.data();
  std::vector<uint32_t> frame(kTunnelFramePixels);
  mapTunnel(frame.data(), layer);
  EXPECT_EQ(frame[1], 0xABCDEFu);
}

TEST_F(TunnelMath, MixWeights) {
  std::vector<uint32_t> p(kTunnelFramePixels, 0xFFFFFF), q(kTunnelFramePixels, 0xFFFFFFFF);
  mixTunnel(p.data(), 122, q.data());
  EXPECT_EQ(q[0], 0xFDFDFDu);  // 121 + 132; the top byte is cleared
  EXPECT_EQ(q[kTunnelFramePixels - 1], 0xFDFDFDu);
}

// Three layers mapped and mixed as a frame of the part does, against a per-pixel computation
// straight from the rules: the texel of the previous pixel's entry, the shade of its own, and
// (w x c) >> 8 per channel.
TEST_F(TunnelMath, MixedFrameMatchesDirectComputation) {
  std::mt19937 rng(11);
  std::vector<uint8_t> textures[3];
  std::vector<uint32_t> shades[3];
  qelTunnel layers[3];
  const float speeds[3] = {1.0f, 2.0f, 4.5f};
  for (int k = 0; k < 3; ++k) {
    textures[k].resize(kTunnelTexels);
    for (uint8_t& t : textures[k]) t = static_cast<uint8_t>(rng());
    std::vector<uint32_t> palette(256);
    for (uint32_t& c : palette) c = rng() & 0xFFFFFF;
    shades[k].resize(kTunnelShadeEntries);
    buildTunnelShadeTable(palette.data(), k == 1 ? 2.04f : 2.4f, shades[k].data());
    layers[k].du = layers[k].dv = speeds[k];
    layers[k].table = table.data();
    layers[k].texture = textures[k].data();
    layers[k].shade = shades[k].data();
    for (int f = 0; f < 70 + 13 * k; ++f) stepTunnel(layers[k], trig);  // scrolls past a v wrap
  }
  std::vector<uint32_t> q(kTunnelFramePixels), p(kTunnelFramePixels);
  mapTunnel(q.data(), layers[1]);
  mapTunnel(p.data(), layers[0]);
  mixTunnel(p.data(), 122, q.data());
  mapTunnel(p.data(), layers[2]);
  mixTunnel(p.data(), 56, q.data());

  auto pixel = [&](int k, int i) {
    const qelTunnel& l = layers[k];
    auto entryAt = [&](int j) { return table[(l.windowY + j / 320) * kTunnelCols + l.windowX + j % 320]; };
    const int su = static_cast<int>(l.u) & 255, sv = static_cast<int>(l.v) & 255;
    const int index = i == 0 ? 0 : ((entryAt(i - 1) & 0xFFFF) + (sv << 8) + su) & 0xFFFF;
    return l.shade[textures[k][index] * 64 + (entryAt(i) >> 18 & 63)];
  };
  auto mix = [](uint32_t a, int wa, uint32_t b) {
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) out |= (((a >> s & 255) * wa >> 8) + ((b >> s & 255) * (255 - wa) >> 8)) << s;
    return out;
  };
  for (int i = 0; i < kTunnelFramePixels; ++i) {
    const uint32_t expected = mix(pixel(2, i), 56, mix(pixel(0, i), 122, pixel(1, i)));
    ASSERT_EQ(q[i], expected) << "pixel " << i;
  }
}

}  // namespace
