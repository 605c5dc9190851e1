// The show's full-screen pictures: four 320x200 32-bit backgrounds packed as ".pak" members (one
// mood per part) and the 8-bit title picture shown between the two modules.
#include <algorithm>

#include "tools/mkdata/font.h"
#include "tools/mkdata/gen.h"
#include "tools/mkdata/mkmath.h"
#include "files/members.h"

namespace mkdata {

namespace {

constexpr int W = kFrameWidth, H = kFrameHeight;

Col clamp01(Col c) { return {m::clamp(c.r, 0, 1), m::clamp(c.g, 0, 1), m::clamp(c.b, 0, 1)}; }

// Screen-blends a soft glow.
void glow(Canvas& c, double cx, double cy, double radius, Col colour, double strength) {
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      double dx = x - cx, dy = y - cy, d2 = (dx * dx + dy * dy) / (radius * radius);
      double k = strength / (1.0 + 4.0 * d2) * m::exp(-d2 * 0.5);
      Col& p = c.at(x, y);
      p = p + (Col(1, 1, 1) - p) * colour * k;
    }
}

void vignette(Canvas& c, double amount) {
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      double dx = (x - c.w / 2.0) / (c.w / 2.0), dy = (y - c.h / 2.0) / (c.h / 2.0);
      double v = 1.0 - amount * m::clamp((dx * dx + dy * dy) * 0.5, 0.0, 1.0);
      c.at(x, y) = c.at(x, y) * v;
    }
}

// Paints a text mask with a vertical gradient fill, a dark outline and a drop shadow.
void stamp(Canvas& c, const TextMask& t, int ox, int oy, Col top, Col bottom, Col outline,
           int outlineR, int shadow) {
  TextMask o = outlineR > 0 ? dilate(t, outlineR) : t;
  for (int y = -outlineR; y < t.h + outlineR + shadow; ++y)
    for (int x = -outlineR; x < t.w + outlineR + shadow; ++x) {
      int px = ox + x, py = oy + y;
      if (px < 0 || py < 0 || px >= c.w || py >= c.h) continue;
      Col& p = c.at(px, py);
      double sh = shadow > 0 ? o.at(x - shadow, y - shadow) * 0.6 : 0.0;
      p = p * (1 - sh);
      double ol = o.at(x, y);
      p = mixc(p, outline, ol);
      double a = t.at(x, y);
      if (a > 0) {
        double ty = m::clamp(double(y) / t.h, 0, 1);
        Col fill = mixc(top, bottom, ty);
        // A bright bevel on the upper edge of each stroke.
        double edge = a - t.at(x, y - std::max(1, t.h / 28));
        fill = fill + Col(1, 1, 1) * (0.35 * m::clamp(edge, 0, 1));
        p = mixc(p, clamp01(fill), a);
      }
    }
}

// ---- lights: a bronze relief lit from the top left --------------------------------------------

Rgb32 paintBronze() {
  std::vector<double> height(W * H, 0.0);
  auto H_ = [&](int x, int y) -> double& { return height[static_cast<size_t>(y) * W + x]; };
  const double cx = 160, cy = 100;
  TextMask title = renderText("QUILLIMAR", 4);
  TextMask titleSoft = blur(title, 1);
  const int tx = static_cast<int>(cx) - title.w / 2, ty = static_cast<int>(cy) - title.h / 2;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double h = 0;
      // Plate with a bevelled frame.
      double ex = std::min(x, W - 1 - x), ey = std::min(y, H - 1 - y), e = std::min(ex, ey);
      h += m::smoothstep(0, 6, e) * 0.6 - m::smoothstep(9, 11, e) * 0.25;
      // Medallion: concentric ridges around the centre.
      double dx = (x - cx) / 1.0, dy = (y - cy), r = m::sqrt(dx * dx + dy * dy);
      double disc = 1 - m::smoothstep(86, 90, r);
      h += disc * 0.35;
      h += disc * 0.12 * m::sin(r * 0.55) * m::smoothstep(42, 60, r);
      h += 0.25 * (1 - m::smoothstep(0, 2.5, std::abs(r - 40)));
      h += 0.25 * (1 - m::smoothstep(0, 2.0, std::abs(r - 80)));
      // Radial spokes between the rings.
      double ang = m::atan2(dy, dx);
      h += disc * m::smoothstep(42, 46, r) * (1 - m::smoothstep(76, 78, r)) * 0.08 *
           m::smoothstep(0.6, 1.0, m::cos(ang * 24));
      // Rivets along the frame and around the medallion.
      auto rivet = [&](double rx, double ry, double rad) {
        double d2 = ((x - rx) * (x - rx) + (y - ry) * (y - ry)) / (rad * rad);
        if (d2 < 1) h += 0.35 * m::sqrt(1 - d2);
      };
      for (int i = 0; i < 9; ++i) {
        rivet(20 + i * 35, 18, 3.2);
        rivet(20 + i * 35, 182, 3.2);
      }
      for (int i = 0; i < 4; ++i) {
        rivet(18, 50 + i * 33.3, 3.2);
        rivet(302, 50 + i * 33.3, 3.2);
      }
      for (int i = 0; i < 16; ++i)
        rivet(cx + 84 * m::cos(i * m::kPi / 8 + 0.2), cy + 84 * m::sin(i * m::kPi / 8 + 0.2), 2.2);
      // The title, raised out of the medallion.
      h += 0.45 * titleSoft.at(x - tx, y - ty);
      // Hammered, brushed metal.
      h += 0.02 * m::fbm(x / 18.0, y / 18.0, 4, 0, 0, 11) + 0.012 * m::fbm(x / 1.5, y / 40.0, 2, 0, 0, 12);
      H_(x, y) = h;
    }
  // The height's local mean over 25x25 pixels (two box passes of radius 6), clamped at the edges.
  std::vector<double> lowland(height), pass(height.size());
  auto box = [&](const std::vector<double>& in, std::vector<double>& out, int dx, int dy) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        double sum = 0;
        for (int k = -6; k <= 6; ++k) {
          const int sx = std::clamp(x + k * dx, 0, W - 1), sy = std::clamp(y + k * dy, 0, H - 1);
          sum += in[static_cast<size_t>(sy) * W + sx];
        }
        out[static_cast<size_t>(y) * W + x] = sum / 13;
      }
  };
  for (int round = 0; round < 2; ++round) {
    box(lowland, pass, 1, 0);
    box(pass, lowland, 0, 1);
  }
  Canvas c(W, H);
  const double lx = -0.55, ly = -0.6, lz = 0.58;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double hx = H_(std::min(x + 1, W - 1), y) - H_(std::max(x - 1, 0), y);
      double hy = H_(x, std::min(y + 1, H - 1)) - H_(x, std::max(y - 1, 0));
      double nx = -hx * 6, ny = -hy * 6, nz = 1, nl = m::sqrt(nx * nx + ny * ny + nz * nz);
      nx /= nl, ny /= nl, nz /= nl;
      double diff = std::max(0.0, nx * lx + ny * ly + nz * lz);
      // Half vector towards a viewer straight above.
      double hvx = lx, hvy = ly, hvz = lz + 1, hl = m::sqrt(hvx * hvx + hvy * hvy + hvz * hvz);
      double params = m::pow(std::max(0.0, (nx * hvx + ny * hvy + nz * hvz) / hl), 40);
      // Patina in blotches where the metal lies low against its broad surroundings; a wide
      // neighbourhood keeps it from outlining every raised edge.
      const double cav = lowland[static_cast<size_t>(y) * W + x] - H_(x, y);
      double pat = m::clamp(cav * 2.5 + 0.55 * (m::fbm(x / 30.0, y / 30.0, 4, 0, 0, 21) + 0.1), 0, 1);
      pat = m::smoothstep(0.3, 0.75, pat);
      Col bronze = mixc(hexc(0x6b3f1c), hexc(0xc08a4a), 0.5 + 0.5 * m::fbm(x / 60.0, y / 60.0, 3, 0, 0, 31));
      Col verd = hexc(0x4e6650);  // a dull, darkened verdigris
      Col base = mixc(bronze, verd, pat * 0.45);
      Col col = base * (0.25 + 0.9 * diff) + hexc(0xffe0b0) * (params * (1 - pat) * 0.8);
      c.at(x, y) = clamp01(col);
    }
  vignette(c, 0.35);
  return toRgb32(c, 1);
}

// ---- credits: a night landscape with a lake ------------------------------------------------------
//
// The credits part scrolls its texts through a band over rows 20 to 153 that lets only a third of
// their light through at most, so everything there is kept dark: a deep sky, low hills, a thin
// mist. The moon hangs small in the corner above the band, and its light lies on the lake below it.

Rgb32 paintNight() {
  Canvas c(W, H);
  const int horizon = 150;
  const double moonX = 40, moonY = 10, moonR = 8;
  auto sky = [&](double x, double y) {
    double t = m::clamp(y / horizon, 0, 1);
    Col col = mixc(hexc(0x02030c), hexc(0x0e0a24), m::smoothstep(0, 0.8, t));
    col = mixc(col, hexc(0x2a1a3e), m::smoothstep(0.75, 1.0, t) * 0.7);
    // Thin veils of cloud.
    double v = m::fbm(x / 90.0, y / 18.0, 5, 0, 0, 41);
    col = col + hexc(0x2a2448) * (0.25 * m::smoothstep(0.1, 0.6, v) * (0.4 + t));
    // Stars, fewer and fainter towards the horizon.
    int ix = static_cast<int>(x), iy = static_cast<int>(y);
    double s = m::hash01(ix, iy, 77);
    if (s > 0.9935 - 0.004 * (1 - t)) col = col + Col(1, 1, 1) * ((s - 0.99) * 60 * (1 - t));
    // The moon: a cratered disc.
    double dx = x - moonX, dy = y - moonY, d = m::sqrt(dx * dx + dy * dy);
    if (d < moonR + 1) {
      double a = m::clamp(moonR + 0.5 - d, 0, 1);
      double cr = 0.75 + 0.25 * m::fbm(x / 4.0, y / 4.0, 4, 0, 0, 51);
      double limb = m::sqrt(std::max(0.0, 1 - (d / moonR) * (d / moonR)));
      Col mc = hexc(0xf4ecd8) * (cr * (0.55 + 0.45 * limb));
      col = mixc(col, mc, a);
    }
    return col;
  };
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < W; ++x) c.at(x, y) = sky(x, y);
  glow(c, moonX, moonY, 24, hexc(0x8070c0), 0.3);
  // Mountain ranges, far to near, each darker and less hazy.
  struct Range { double base, amp, scale; uint32_t seed; Col col; };
  const Range ranges[] = {{124, 26, 120, 61, hexc(0x1e1836)}, {134, 20, 80, 62, hexc(0x141028)},
                          {142, 14, 50, 63, hexc(0x0a0818)}};
  for (const Range& r : ranges) {
    // Ridged noise gives sharp peaks; the broad shape alone decides which flank faces the moon.
    auto ridgeAt = [&](double x) {
      double n = 1 - std::abs(m::fbm(x / r.scale, r.seed * 0.1, 5, 0, 0, r.seed));
      return r.base - r.amp * (n * n);
    };
    auto broadAt = [&](double x) {
      double n = 1 - std::abs(m::fbm(x / r.scale, r.seed * 0.1, 2, 0, 0, r.seed));
      return r.base - r.amp * (n * n);
    };
    for (int x = 0; x < W; ++x) {
      double ridge = ridgeAt(x);
      double slope = (broadAt(x + 6) - broadAt(x - 6)) / 12.0;
      double facing = m::clamp((x < moonX ? -slope : slope) * 2.5, -0.6, 0.8);
      for (int y = 0; y < horizon; ++y) {
        double a = m::clamp(y - ridge + 0.5, 0, 1);
        if (a <= 0) continue;
        double below = y - ridge;
        double rock = 0.85 + 0.3 * m::fbm(x / 14.0, y / 7.0, 4, 0, 0, r.seed + 9);
        double lit = 1.0 + facing * m::exp(-below / 25.0) * 0.6;
        Col col = r.col * (rock * lit);
        // Snow caps on the far range catch the moonlight.
        if (r.seed == 61 && below < 10 * rock - 4) col = mixc(col, hexc(0x58547a), 0.4 * (1 + facing));
        c.at(x, y) = mixc(c.at(x, y), clamp01(col), a);
      }
    }
  }
  // Mist along the foot of the mountains.
  for (int y = 120; y < horizon; ++y)
    for (int x = 0; x < W; ++x) {
      double f = m::smoothstep(120, 148, y) * (0.35 + 0.3 * m::fbm(x / 70.0, y / 8.0, 3, 0, 0, 71));
      c.at(x, y) = mixc(c.at(x, y), hexc(0x241e3a), m::clamp(f, 0, 0.5));
    }
  // The lake mirrors the sky and the hills with rippled, darkened reflections.
  for (int y = horizon; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double depth = y - horizon;
      double ripple = 2.5 * m::sin(y * 0.9 + 3 * m::fbm(x / 40.0, y / 4.0, 2, 0, 0, 81)) * (0.3 + depth / 30);
      int sx = std::clamp(static_cast<int>(x + ripple), 0, W - 1);
      int sy = std::clamp(2 * horizon - y - 1, 0, horizon - 1);
      Col col = c.at(sx, sy) * (0.55 - depth * 0.004);
      col = col + hexc(0x0a0c24) * 0.5;
      c.at(x, y) = clamp01(col);
    }
  // Moon path on the water.
  for (int y = horizon; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double k = m::exp(-((x - moonX) * (x - moonX)) / (2 * (8 + (y - horizon) * 0.8) * (8 + (y - horizon) * 0.8)));
      double sparkle = m::smoothstep(0.55, 0.9, m::valueNoise(x / 3.0, y / 1.2, 0, 0, 91));
      c.at(x, y) = clamp01(c.at(x, y) + hexc(0xd8d0ff) * (k * sparkle * 0.7));
    }
  vignette(c, 0.3);
  return toRgb32(c, 1);
}

// ---- mirror part: a cold portal over a glowing grid floor ----------------------------------------

Rgb32 paintPortal() {
  Canvas c(W, H);
  const int horizon = 112;
  const double cx = 160, cy = 78;
  auto ringField = [&](double x, double y) {
    double dx = x - cx, dy = (y - cy) * 1.02, r = m::sqrt(dx * dx + dy * dy);
    return r;
  };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      Col col;
      if (y < horizon) {
        // A cold, bright sky with broad veils of aurora: the mirror object reflects the whole
        // frame, its rim the frame's edges, so the picture is light and has large shapes.
        double t = double(y) / horizon;
        col = mixc(hexc(0x7cc8dc), hexc(0x0e3a50), m::smoothstep(0.0, 0.85, t));
        const double veil = m::smoothstep(0.1, 0.7, m::fbm(x / 90.0, y / 30.0, 4, 0, 0, 101));
        col = col + hexc(0x5ae0d0) * (0.35 * veil * (1 - 0.6 * t));
        double s = m::hash01(x, y, 103);
        if (s > 0.996) col = col + Col(0.7, 0.9, 1.0) * ((s - 0.996) * 150 * (1 - t));
      } else {
        // Floor: perspective grid of glowing lines.
        double z = 2400.0 / (y - horizon + 0.5);
        double wx = (x - cx) * z / 160.0;
        double fz = m::fract(z / 40.0), fx = m::fract(wx / 40.0 + 0.5);
        double lw = 0.02 + z * 0.0004;
        double lineZ = 1 - m::smoothstep(0, lw * 1.5, std::min(fz, 1 - fz));
        double lineX = 1 - m::smoothstep(0, lw * 1.2, std::min(fx, 1 - fx));
        double fade = m::exp(-z / 900.0);
        double t = double(y - horizon) / (H - horizon);
        col = mixc(hexc(0x062430), hexc(0x2a7a8c), m::smoothstep(0.0, 1.0, t));
        col = col + hexc(0x40e8f8) * (std::max(lineZ, lineX) * (0.3 + 0.7 * fade));
      }
      c.at(x, y) = col;
    }
  // The portal: three concentric rings with bevel shading and an inner glow.
  const double radii[] = {70, 58, 49};
  const double widths[] = {6.5, 3.0, 1.6};
  Canvas ring(W, H);
  for (int y = 0; y < horizon + 2; ++y)
    for (int x = 0; x < W; ++x) {
      double r = ringField(x, y);
      double ang = m::atan2(y - cy, x - cx);
      Col add;
      double cover = 0;
      Col metal;
      for (int i = 0; i < 3; ++i) {
        double d = (r - radii[i]) / widths[i];
        if (std::abs(d) < 1.2) {
          double a = m::clamp(1.2 - std::abs(d), 0, 1);
          double shade = 0.35 + 0.65 * m::clamp(0.5 - 0.5 * d * m::sin(ang), 0, 1);
          double band = 0.7 + 0.3 * m::cos(ang * 3 + i);
          Col mc = mixc(hexc(0x1c3440), hexc(0xbfefff), shade * band);
          if (a > cover) cover = a, metal = mc;
        }
      }
      // Through the portal: a deep dark, so that the object in front of it stands out.
      double inner = m::smoothstep(51, 46, r);
      add = hexc(0x0a3040) * (0.5 * (0.7 + 0.3 * m::fbm(x / 20.0, y / 20.0, 3, 0, 0, 111)));
      Col& p = c.at(x, y);
      p = mixc(p, add, inner);
      p = mixc(p, metal, cover);
      ring.at(x, y) = Col(cover, 0, 0);
    }
  // The portal's cold light and its reflection in the floor.
  for (int y = horizon; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int sy = 2 * horizon - y;
      if (sy < 0) continue;
      double wob = 1.5 * m::sin(y * 0.7 + x * 0.05);
      int sx = std::clamp(static_cast<int>(x + wob), 0, W - 1);
      Col refl = c.at(sx, std::max(sy, 0)) * (0.35 * m::exp(-(y - horizon) / 40.0));
      c.at(x, y) = clamp01(c.at(x, y) + refl);
    }
  // Horizon haze.
  for (int y = horizon - 10; y < horizon + 8; ++y)
    for (int x = 0; x < W; ++x) {
      double k = m::exp(-((y - horizon) * (y - horizon)) / 18.0);
      c.at(x, y) = clamp01(c.at(x, y) + hexc(0x1a7f95) * (0.5 * k));
    }
  vignette(c, 0.12);
  return toRgb32(c, 1);
}

// ---- translucent part: dunes at dusk ------------------------------------------------------------

Rgb32 paintDunes() {
  Canvas c(W, H);
  const double sunX = 104, sunY = 92, sunR = 30;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double t = y / 125.0;
      Col col = mixc(hexc(0x1c0a16), hexc(0x6a2430), m::smoothstep(0.0, 0.7, t));
      col = mixc(col, hexc(0xe0803a), m::smoothstep(0.55, 1.0, t));
      // Streaky evening clouds, lit from below.
      double v = m::fbm(x / 110.0, y / 9.0, 5, 0, 0, 121);
      double cl = m::smoothstep(0.05, 0.45, v) * m::smoothstep(10, 40, y) * (1 - m::smoothstep(70, 100, y));
      col = mixc(col, mixc(hexc(0x3a1420), hexc(0xf0a060), m::smoothstep(20, 90, y)), cl * 0.6);
      double dx = x - sunX, dy = y - sunY, d = m::sqrt(dx * dx + dy * dy);
      if (d < sunR + 1) {
        double a = m::clamp(sunR + 0.5 - d, 0, 1);
        // The low sun, cut by thin bands of haze.
        double bands = (y > sunY && m::fract((y - sunY) / 6.0) < 0.25 + (y - sunY) / 60.0) ? 0.55 : 1.0;
        col = mixc(col, mixc(hexc(0xfff0c0), hexc(0xff8a40), m::clamp((y - sunY + sunR) / (2 * sunR), 0, 1)), a * bands);
      }
      c.at(x, y) = col;
    }
  glow(c, sunX, sunY, 80, hexc(0xff9040), 0.6);
  // Dune layers from the back: sharp crests, lit flanks towards the sun, haze with distance.
  struct Dune { double base, amp, period, phase; uint32_t seed; Col lit, dark; double haze; };
  const Dune dunes[] = {
      {118, 10, 150, 0.3, 131, hexc(0xc0603a), hexc(0x6a2a2a), 0.55},
      {132, 16, 120, 1.7, 132, hexc(0xd8743e), hexc(0x5a2024), 0.35},
      {152, 20, 170, 0.9, 133, hexc(0xe88a48), hexc(0x461a1e), 0.18},
      {176, 26, 210, 2.4, 134, hexc(0xf09a52), hexc(0x34141a), 0.05},
  };
  for (const Dune& d : dunes) {
    auto crest = [&](double x) {
      double u = x / d.period + d.phase + 0.15 * m::fbm(x / 80.0, 0.5, 3, 0, 0, d.seed);
      double f = m::fract(u);
      // Asymmetric dune: a long windward slope, a short steep lee side.
      double shape = f < 0.7 ? f / 0.7 : 1 - (f - 0.7) / 0.3;
      return d.base - d.amp * (0.3 + 0.7 * m::smoothstep(0, 1, shape));
    };
    for (int x = 0; x < W; ++x) {
      double top = crest(x);
      double slope = crest(x + 1) - crest(x - 1);
      for (int y = 0; y < H; ++y) {
        double a = m::clamp(y - top + 0.5, 0, 1);
        if (a <= 0) continue;
        double side = m::clamp((x - sunX) / 80.0, -1, 1);  // which way the sun lies, softly
        double light = m::clamp(0.5 + slope * 0.35 * side, 0, 1);
        light *= m::exp(-(y - top) / 60.0);
        Col col = mixc(d.dark, d.lit, light);
        // Wind ripples on the nearer dunes.
        double rip = m::sin((x * 0.35 + y * 1.7) + 4 * m::fbm(x / 30.0, y / 10.0, 2, 0, 0, d.seed + 5));
        col = col * (1 + 0.06 * rip * (1 - d.haze));
        col = mixc(col, hexc(0xc06a48), d.haze);
        c.at(x, y) = mixc(c.at(x, y), col, a);
      }
    }
  }
  vignette(c, 0.4);
  return toRgb32(c, 1);
}

// ---- the title picture: a twilight sea -----------------------------------------------------------

Indexed paintTitle() {
  Canvas c(W, H);
  const int horizon = 128;
  const double sunX = 160;
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < W; ++x) {
      double t = double(y) / horizon;
      Col col = mixc(hexc(0x141038), hexc(0x5a2f6e), m::smoothstep(0, 0.6, t));
      col = mixc(col, hexc(0xf08a5a), m::smoothstep(0.55, 1.0, t));
      double v = m::fbm(x / 120.0, y / 14.0, 5, 0, 0, 141);
      double cl = m::smoothstep(0.0, 0.5, v) * m::smoothstep(50, 110, y);
      Col lit = mixc(hexc(0x6a3a7a), hexc(0xffc080), m::smoothstep(60, 125, y) * (1 - std::abs(x - sunX) / 400));
      col = mixc(col, lit, cl * 0.7);
      c.at(x, y) = col;
    }
  // The half-set sun.
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < W; ++x) {
      double dx = x - sunX, dy = y - horizon, d = m::sqrt(dx * dx + dy * dy);
      double a = m::clamp(26.5 - d, 0, 1);
      c.at(x, y) = mixc(c.at(x, y), hexc(0xffe6a8), a);
    }
  glow(c, sunX, horizon, 90, hexc(0xff9050), 0.7);
  // The sea: darkening towards the viewer, a glittering path under the sun.
  for (int y = horizon; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double depth = double(y - horizon) / (H - horizon);
      Col col = mixc(hexc(0x6a3a6a), hexc(0x0e1430), m::smoothstep(0, 0.6, depth));
      double wave = m::fbm(x / (40.0 + 60 * depth), (y - horizon) / (2.0 + 6 * depth), 4, 0, 0, 151);
      col = col * (0.85 + 0.3 * wave);
      double spread = 10 + 120 * depth;
      double path = m::exp(-((x - sunX) * (x - sunX)) / (2 * spread * spread));
      double glint = m::smoothstep(0.15, 0.55, wave) * path;
      col = col + hexc(0xffc890) * (glint * 0.9);
      c.at(x, y) = clamp01(col);
    }
  // Title in the sky.
  TextMask t = renderText("QUILLIMAR", 5);
  TextMask halo = blur(dilate(t, 3), 4);
  const int ox = (W - t.w) / 2, oy = 26;
  for (int y = 0; y < halo.h; ++y)
    for (int x = 0; x < halo.w; ++x) {
      int px = ox + x, py = oy + y;
      if (px >= 0 && py >= 0 && px < W && py < H)
        c.at(px, py) = clamp01(c.at(px, py) + hexc(0xff9a6a) * (0.35 * halo.at(x, y)));
    }
  stamp(c, t, ox, oy, hexc(0xfff4d0), hexc(0xf0a040), hexc(0x2a0c28), 2, 3);
  TextMask sub = renderText("VERSION 2.0", 2);
  stamp(c, sub, (W - sub.w) / 2, oy + t.h + 10, hexc(0xffe0c0), hexc(0xe09070), hexc(0x2a0c28), 1, 1);
  vignette(c, 0.3);
  return quantize(c, 256, 0.6);
}

}  // namespace

void addPictureMembers(Registry& registry) {
  addPackedPicture(registry, members::kPictureLights.name, "320x200 32-bit picture (lights)",
                   members::kPictureLights.packed,
                   paintBronze, 6);
  addPackedPicture(registry, members::kPictureCredits.name, "320x200 32-bit picture (credits)",
                   members::kPictureCredits.packed,
                   paintNight, 6);
  addPackedPicture(registry, members::kPictureMirror.name, "320x200 32-bit picture (mirror)",
                   members::kPictureMirror.packed,
                   paintPortal, 6);
  addPackedPicture(registry, members::kPictureTranslucent.name, "320x200 32-bit picture (translucent)",
                   members::kPictureTranslucent.packed, paintDunes, 6);
  addImageJob(registry, "tex\\mirelle0.tga", cfl::kZlib,
              "TGA 8-bit colour-mapped (24-bit map, top first) 320x200, title picture", [] {
                Indexed img = paintTitle();
                return ImageFile{encodeTga8(img, 24, true), toPreview(img)};
              });
}

}  // namespace mkdata
