// The 3D scene's five 256x256 textures, named by its materials: floor plates and wall panels
// (32-bit, flat shading), the core's lit-sphere map (32-bit, phong shading: the renderer looks it
// up by the world-space vertex normal), and the column and halo textures (8-bit palettised,
// gouraud shading: the renderer shades them through their palette). All tile seamlessly.
#include "tools/mkdata/scene.h"

#include <algorithm>

#include "tools/mkdata/mkmath.h"

namespace mkdata {

namespace {

constexpr int S = 256;

Col clamp01(Col c) { return {m::clamp(c.r, 0, 1), m::clamp(c.g, 0, 1), m::clamp(c.b, 0, 1)}; }

// Diffuse light on a tileable height field, light from the top left, plus a tight highlight.
template <typename HeightFn>
double relief(HeightFn h, int x, int y, double strength, double* specular) {
  double hx = h(m::wrap(x + 1, S), y) - h(m::wrap(x - 1, S), y);
  double hy = h(x, m::wrap(y + 1, S)) - h(x, m::wrap(y - 1, S));
  double nx = -hx * strength, ny = -hy * strength, nl = m::sqrt(nx * nx + ny * ny + 1);
  nx /= nl, ny /= nl;
  const double nz = 1 / nl, lx = -0.45, ly = -0.55, lz = 0.70;
  double hvz = lz + 1, hl = m::sqrt(lx * lx + ly * ly + hvz * hvz);
  *specular = m::pow(std::max(0.0, (nx * lx + ny * ly + nz * hvz) / hl), 40);
  return std::max(0.0, nx * lx + ny * ly + nz * lz);
}

template <typename HeightFn>
std::vector<double> heightField(HeightFn fn) {
  std::vector<double> h(S * S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) h[static_cast<size_t>(y) * S + x] = fn(x, y);
  return h;
}

}  // namespace

// Deck plates: four 128-texel plates with bevelled edges and bolts, a glowing cyan seam between
// them, scuffs from noise. Dark so that the core and the light strips carry the picture.
Canvas paintSceneFloor() {
  auto field = heightField([](int x, int y) {
    int px = x & 127, py = y & 127;
    double e = std::min({px, 127 - px, py, 127 - py}) * 1.0;
    double h = m::smoothstep(1, 6, e) * 0.9;
    // A recessed cross of grooves splits each plate in four.
    double g = std::min(std::abs(px - 64), std::abs(py - 64));
    h -= 0.35 * (1 - m::smoothstep(1.5, 3, g));
    for (int bx : {10, 117})
      for (int by : {10, 117}) {
        double d2 = ((px - bx) * (px - bx) + (py - by) * (py - by)) / 9.0;
        if (d2 < 1) h += 0.35 * m::sqrt(1 - d2);
      }
    h += 0.04 * m::fbm(x / 32.0, y / 32.0, 4, 8, 8, 901);
    return h;
  });
  auto H = [&](int x, int y) { return field[static_cast<size_t>(m::wrap(y, S)) * S + m::wrap(x, S)]; };
  Canvas c(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      double specular = 0, d = relief(H, x, y, 6, &specular);
      double wear = m::fbm(x / 64.0, y / 64.0, 4, 4, 4, 907);
      Col metal = mixc(hexc(0x20262e), hexc(0x4a5462), 0.5 + 0.5 * wear);
      Col col = metal * (0.35 + 0.9 * d) + Col(0.7, 0.8, 0.9) * (specular * 0.6);
      int px = x & 127, py = y & 127;
      double seam = std::min({px, 127 - px, py, 127 - py}) * 1.0;
      col += hexc(0x20d8ff) * (0.9 * (1 - m::smoothstep(0, 2.2, seam)));
      c.at(x, y) = clamp01(col);
    }
  return c;
}

// Wall panels: tall plates 64 texels wide, a warm light strip across each at two thirds of the
// height, vents below it. One repetition spans the wall's height.
Canvas paintSceneWall() {
  auto field = heightField([](int x, int y) {
    int px = x & 63;
    double e = std::min(px, 63 - px) * 1.0;
    double h = m::smoothstep(0.5, 4, e) * 0.8;
    double strip = std::abs(y - 80.0);
    if (strip < 7) h -= 0.4 * m::smoothstep(7, 5, strip);
    if (y > 150 && y < 220 && px > 12 && px < 52) h -= 0.25 * ((y / 6) & 1);  // vents
    h += 0.03 * m::fbm(x / 32.0, y / 32.0, 3, 8, 8, 911);
    return h;
  });
  auto H = [&](int x, int y) { return field[static_cast<size_t>(m::wrap(y, S)) * S + m::wrap(x, S)]; };
  Canvas c(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      double specular = 0, d = relief(H, x, y, 5, &specular);
      double tint = m::fbm(x / 64.0, y / 64.0, 3, 4, 4, 913);
      Col base = mixc(hexc(0x1c2233), hexc(0x38425c), 0.5 + 0.5 * tint);
      Col col = base * (0.3 + 0.85 * d) + Col(0.6, 0.7, 0.9) * (specular * 0.4);
      double strip = std::abs(y - 80.0);
      int px = x & 63;
      if (strip < 5 && px > 3 && px < 60) col += hexc(0xffa040) * (1 - strip / 5);
      col += hexc(0xff7020) * (0.25 * m::exp(-strip * strip / 120.0));
      c.at(x, y) = clamp01(col);
    }
  return c;
}

// The core's lit-sphere map. The renderer reads texel (128 ny + 128, 128 nz + 128) of the vertex
// normal as the scene library stores it, which points into the mesh; so the outward normal's up
// component is (128 - u) / 128 and its horizontal depth component (128 - v) / 128. Plasma bands
// run around the up axis, hot where the normal faces up, a white glint up and to the front.
Canvas paintSceneCore() {
  Canvas c(S, S);
  for (int v = 0; v < S; ++v)
    for (int u = 0; u < S; ++u) {
      double up = (128.0 - u) / 128.0, depth = (128.0 - v) / 128.0;
      double r2 = up * up + depth * depth;
      double side = r2 < 1 ? m::sqrt(1 - r2) : 0;
      double t = 0.5 + 0.5 * up;
      Col base = mixc(mixc(hexc(0x2a0638), hexc(0xc0206a), m::smoothstep(0, 0.55, t)),
                      hexc(0xffb030), m::smoothstep(0.5, 1, t));
      double bands = 0.5 + 0.5 * m::sin(up * 9 * m::kPi + 2.5 * m::fbm(u / 64.0, v / 64.0, 3, 4, 4, 921));
      Col col = base * (0.55 + 0.45 * bands);
      col += hexc(0x40c0ff) * (0.35 * m::pow(side, 6));  // cold rim
      double gx = up - 0.55, gz = depth + 0.35;
      col += Col(1, 1, 1) * m::exp(-(gx * gx + gz * gz) * 28);
      c.at(u, v) = clamp01(col);
    }
  return c;
}

// Fluted column shaft: eight flutes around (u), a bronze band every 64 texels up (v), weathered
// sandstone between. Mid-bright colours: shade level 32 shows them as painted, 63 near white.
Canvas paintScenePillar() {
  auto field = heightField([](int x, int y) {
    double flute = 0.5 + 0.5 * m::cos((x % 32) / 32.0 * m::kTwoPi);
    double band = std::abs((y & 63) - 32.0);
    double h = 0.6 * flute;
    if (band > 26) h = 0.9 + 0.1 * m::cos((band - 26) * 0.9);
    h += 0.08 * m::fbm(x / 16.0, y / 16.0, 4, 16, 16, 931);
    return h;
  });
  auto H = [&](int x, int y) { return field[static_cast<size_t>(m::wrap(y, S)) * S + m::wrap(x, S)]; };
  Canvas c(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      double specular = 0, d = relief(H, x, y, 4, &specular);
      double band = std::abs((y & 63) - 32.0);
      double grime = m::fbm(x / 32.0, y / 32.0, 4, 8, 8, 937);
      Col stone = mixc(hexc(0x8a7660), hexc(0xb8a486), 0.5 + 0.5 * grime);
      Col bronze = hexc(0xa06a2a);
      Col col = (band > 26 ? bronze : stone) * (0.45 + 0.6 * d) + Col(1, 0.9, 0.7) * (specular * 0.3);
      c.at(x, y) = clamp01(col);
    }
  return c;
}

// The halo: gold hexagonal cells with glowing edges, the glow pulsing along u.
Canvas paintSceneHalo() {
  Canvas c(S, S);
  const double k = 16.0;  // cells across
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      // Hex grid in skewed coordinates; 16 cells across and 16 down tile 256 exactly.
      double q = x / k, r = y / k;
      double fq = m::fract(q), fr = m::fract(r + 0.5 * (static_cast<int>(m::floor(q)) & 1));
      double dq = std::abs(fq - 0.5), dr = std::abs(fr - 0.5);
      double edge = std::max(dq * 1.5, dr * 1.0 + dq * 0.5);
      double glow = m::smoothstep(0.38, 0.5, edge);
      double pulse = 0.5 + 0.5 * m::sin(x / 256.0 * m::kTwoPi * 4);
      Col cell = mixc(hexc(0x5a3208), hexc(0xb07818), m::fbm(x / 32.0, y / 32.0, 3, 8, 8, 941) * 0.5 + 0.5);
      Col col = cell * (1 - glow) + mixc(hexc(0xffd060), hexc(0xfff4c0), pulse) * glow;
      c.at(x, y) = clamp01(col);
    }
  return c;
}

}  // namespace mkdata
