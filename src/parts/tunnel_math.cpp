#include "src/parts/tunnel_math.h"

#include <cmath>

#include "files/frame.h"
#include "platform/trig.h"
#include "src/toolkit/multable.h"

namespace {

// Distance of the field's corner (256, 200), held in single precision.
const float kCornerDistance = static_cast<float>(std::sqrt(105536.0));

}  // namespace

uint32_t tunnelEntry(int x, int y) {
  const double a = trig::atan2(static_cast<double>(y), static_cast<double>(x));
  const double angle = a * 256.0 * 0.3183098861837907 * 0.5;  // 128/pi units per radian
  double d = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
  if (d < 1.0) d = 1.0;
  const uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(angle * 4.0)) & 0xFF;
  const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(3550.0 / d * 8.0)) & 0xFF;
  int shade = static_cast<int>(d / static_cast<double>(kCornerDistance) * 64.0 * 1.8);
  if (shade > 63) shade = 63;
  return static_cast<uint32_t>(shade) << 18 | (((v << 8) + u) & 0xFFFF);
}

void buildTunnelTable(uint32_t* table) {
  for (int y = -200; y < 200; ++y)
    for (int x = -256; x < 256; ++x) table[(y + 200) * kTunnelCols + (x + 256)] = tunnelEntry(x, y);
}

void buildTunnelShadeTable(const uint32_t* palette, float factor, uint32_t* table) {
  // Every product here is exact in a double, so no machine rounds it otherwise: a component
  // (8 bits) times the float factor (24) takes 32 bits, a lit component times the float 1/63
  // another 32 and times a level below 64 at most 38; truncating an exact value is the same
  // everywhere.
  const double k = 1.0f / 63.0f;
  const double f = factor;
  for (int m = 0; m < 256; ++m) {
    uint32_t lit[3];
    for (int c = 0; c < 3; ++c) {
      const uint32_t component = palette[m] >> (16 - 8 * c) & 0xFF;
      const double scaled = component * f;
      lit[c] = scaled >= 255.0 ? 255u : static_cast<uint32_t>(scaled);
    }
    for (int n = 0; n < kTunnelShadeLevels; ++n) {
      uint32_t word = 0;
      for (int c = 0; c < 3; ++c) word |= static_cast<uint32_t>(lit[c] * k * n) << (16 - 8 * c);
      table[m * kTunnelShadeLevels + n] = word;
    }
  }
}

void fillTunnelTrig(TunnelTrig& trig) {
  buildAngleTable(trig.sine, [](double a) { return static_cast<float>(trig::sin(a)); });
  buildAngleTable(trig.cosine, [](double a) { return static_cast<float>(trig::cos(a)); });
}

void stepTunnel(qelTunnel& layer, const TunnelTrig& trig) {
  ++layer.tick;
  layer.u += layer.du;
  layer.v += layer.dv;
  if (layer.tick > kTunnelWanderTick) {
    const int i = layer.tick & 1023;
    layer.windowX = static_cast<int32_t>(trig.cosine[i] * 96.0f + 96.0f);
    layer.windowY = static_cast<int32_t>(trig.sine[i] * 100.0f + 100.0f);
  }
}

uint16_t tunnelScroll(const qelTunnel& layer) {
  const uint32_t u = static_cast<uint32_t>(static_cast<int64_t>(layer.u)) & 0xFF;
  const uint32_t v = static_cast<uint32_t>(static_cast<int64_t>(layer.v)) & 0xFF;
  return static_cast<uint16_t>((v << 8) + u);
}

void mapTunnel(uint32_t* destination, const qelTunnel& layer) {
  const uint16_t scroll = tunnelScroll(layer);
  const uint8_t* texture = layer.texture;
  const uint32_t* shade = layer.shade;
  // The texel trails the entry by one pixel, across row ends too; the first pixel reads texel 0.
  uint32_t texel = texture[0];
  for (int r = 0; r < kFrameHeight; ++r) {
    const uint32_t* entries = layer.table + (layer.windowY + r) * kTunnelCols + layer.windowX;
    for (int c = 0; c < kFrameWidth; ++c) {
      const uint32_t e = entries[c];
      *destination++ = shade[texel * kTunnelShadeLevels + (e >> 18 & 63)];
      texel = texture[static_cast<uint16_t>(e + scroll)];
    }
  }
}

void mixTunnel(const uint32_t* p, int weightP, uint32_t* q) {
  const uint8_t* rp = mulRow(weightP);
  const uint8_t* rq = mulRow(255 - weightP);
  for (int i = 0; i < kTunnelFramePixels; ++i) {
    const uint32_t a = p[i], b = q[i];
    // The weights add up to 255, so no channel exceeds 253 and none carries.
    q[i] = static_cast<uint32_t>(rp[a >> 16 & 0xFF] + rq[b >> 16 & 0xFF]) << 16 |
           static_cast<uint32_t>(rp[a >> 8 & 0xFF] + rq[b >> 8 & 0xFF]) << 8 |
           static_cast<uint32_t>(rp[a & 0xFF] + rq[b & 0xFF]);
  }
}
