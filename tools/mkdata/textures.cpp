// 256x256 textures: the three tunnel layers, the rotozoomer tile, the waves part's sky and sea,
// the translucent object's texture, and the planet part's environment, sky and moon maps.
// Everything that repeats on screen tiles seamlessly.
#include <algorithm>

#include "tools/mkdata/gen.h"
#include "tools/mkdata/mkmath.h"

namespace mkdata {

namespace {

constexpr int S = 256;

Col clamp01(Col c) { return {m::clamp(c.r, 0, 1), m::clamp(c.g, 0, 1), m::clamp(c.b, 0, 1)}; }

// Distance on a torus of size `period`.
double wrapDelta(double d, double period) {
  d = d - period * std::floor(d / period + 0.5);
  return d;
}

// Tileable cellular noise: distances to the nearest and second nearest feature points of a grid
// of `cells` x `cells` cells covering the 256x256 square, and the nearest point's id.
struct Cell {
  double f1, f2;
  uint32_t id;
};
Cell cellular(double x, double y, int cells, uint32_t seed) {
  const double size = double(S) / cells;
  int cx = static_cast<int>(std::floor(x / size)), cy = static_cast<int>(std::floor(y / size));
  Cell r{1e9, 1e9, 0};
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      int gx = m::wrap(cx + i, cells), gy = m::wrap(cy + j, cells);
      double px = (gx + 0.15 + 0.7 * m::hash01(gx, gy, seed)) * size;
      double py = (gy + 0.15 + 0.7 * m::hash01(gx, gy, seed + 1)) * size;
      double dx = wrapDelta(px - x, S), dy = wrapDelta(py - y, S), d = m::sqrt(dx * dx + dy * dy);
      if (d < r.f1) {
        r.f2 = r.f1;
        r.f1 = d;
        r.id = m::hash(gx, gy, seed + 2);
      } else if (d < r.f2) {
        r.f2 = d;
      }
    }
  return r;
}

// Lambert and a little specular for a height field given as a function, light from the top left.
template <typename HeightFn>
double reliefLight(HeightFn h, int x, int y, double strength, double* specOut = nullptr) {
  double hx = h(m::wrap(x + 1, S), y) - h(m::wrap(x - 1, S), y);
  double hy = h(x, m::wrap(y + 1, S)) - h(x, m::wrap(y - 1, S));
  double nx = -hx * strength, ny = -hy * strength, nz = 1, nl = m::sqrt(nx * nx + ny * ny + 1);
  nx /= nl, ny /= nl, nz /= nl;
  const double lx = -0.5, ly = -0.6, lz = 0.62;
  double d = std::max(0.0, nx * lx + ny * ly + nz * lz);
  if (specOut) {
    double hvx = lx, hvy = ly, hvz = lz + 1, hl = m::sqrt(hvx * hvx + hvy * hvy + hvz * hvz);
    *specOut = m::pow(std::max(0.0, (nx * hvx + ny * hvy + nz * hvz) / hl), 30);
  }
  return d;
}

Canvas scaled(Canvas c, double k) {
  for (Col& p : c.px) p = clamp01(p * k);
  return c;
}

// ---- tunnel layers -------------------------------------------------------------------------------

// Layer 0: machined panels with bevels, rivets and glowing slots. Cold steel and cyan.
Canvas paintPanels() {
  std::vector<double> height(S * S);
  std::vector<double> glowMask(S * S, 0.0);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      // 8x8 cells of 32; some cells join their right neighbour into a wide panel.
      int cx = x / 32, cy = y / 32;
      int left = cx;
      if (cx > 0 && (m::hash(cx - 1, cy, 5) & 3) == 0 && ((cx - 1) & 1) == 0) left = cx - 1;
      int width = ((m::hash(left, cy, 5) & 3) == 0 && (left & 1) == 0 && left < 7) ? 2 : 1;
      double px = x - left * 32.0, py = y - cy * 32.0, pw = width * 32.0;
      double e = std::min({px, pw - 1 - px, py, 31 - py});
      double h = m::smoothstep(0.5, 4.0, e) * 0.8;
      // Recessed slot across wide panels, raised boss on single ones.
      if (width == 2) {
        double sx = std::abs(px - pw / 2) - 18, sy = std::abs(py - 16) - 3;
        double sd = std::max(sx, sy);
        if (sd < 0) {
          h -= 0.5 * m::smoothstep(0, -1.5, sd);
          glowMask[static_cast<size_t>(y) * S + x] = m::smoothstep(0, -2.5, sd);
        }
      } else {
        double dx = px - 16, dy = py - 16, r = m::sqrt(dx * dx + dy * dy);
        h += 0.35 * (1 - m::smoothstep(6, 8, r)) - 0.2 * (1 - m::smoothstep(2, 3.5, r));
        if (r < 3) glowMask[static_cast<size_t>(y) * S + x] = 1 - r / 3;
      }
      // Rivets near the corners.
      for (double rx : {4.0, pw - 5.0})
        for (double ry : {4.0, 27.0}) {
          double d2 = ((px - rx) * (px - rx) + (py - ry) * (py - ry)) / 2.2;
          if (d2 < 1) h += 0.3 * m::sqrt(1 - d2);
        }
      h += 0.03 * m::fbm(x / 32.0, y / 32.0, 3, 8, 8, 201);
      height[static_cast<size_t>(y) * S + x] = h;
    }
  auto H = [&](int x, int y) { return height[static_cast<size_t>(m::wrap(y, S)) * S + m::wrap(x, S)]; };
  Canvas c(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      double params = 0;
      double d = reliefLight(H, x, y, 5, &params);
      double tint = 0.5 + 0.5 * m::fbm(x / 64.0, y / 64.0, 3, 4, 4, 211);
      Col steel = mixc(hexc(0x3c4a58), hexc(0x7890a8), tint);
      Col col = steel * (0.25 + 0.85 * d) + Col(0.8, 0.95, 1.0) * (params * 0.5);
      col = col + hexc(0x30f0ff) * (glowMask[static_cast<size_t>(y) * S + x] * 0.9);
      c.at(x, y) = clamp01(col);
    }
  return c;
}

// Layer 1: living cells with bright membranes and nuclei. Violet and rose.
Canvas paintCells() {
  Canvas c(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      // A slow warp keeps the cells from looking like a grid.
      double wx = x + 10 * m::fbm(x / 64.0, y / 64.0, 3, 4, 4, 301);
      double wy = y + 10 * m::fbm(x / 64.0 + 7, y / 64.0, 3, 4, 4, 302);
      Cell ce = cellular(wx, wy, 8, 303);
      double edge = ce.f2 - ce.f1;
      double membrane = 1 - m::smoothstep(0.5, 3.5, edge);
      double inner = m::smoothstep(3, 14, edge);
      double nucleus = 1 - m::smoothstep(2.5, 5.0, ce.f1);
      double hue = (ce.id & 255) / 255.0;
      Col body = mixc(hexc(0x2a0e3a), hexc(0x5a1850), hue) * (0.6 + 0.4 * inner);
      Col col = body + hexc(0xff7ad0) * (membrane * 0.85) + hexc(0xffd0f0) * (nucleus * 0.6);
      col = col * (0.85 + 0.15 * m::fbm(x / 16.0, y / 16.0, 3, 16, 16, 304));
      c.at(x, y) = clamp01(col);
    }
  return c;
}

// Layer 2: sparks and speed streaks along the tunnel on black. Gold.
Canvas paintSparks() {
  Canvas c(S, S);
  m::Rng rng(401);
  // Streaks run along v (the tunnel's depth), so they rush past.
  for (int i = 0; i < 40; ++i) {
    int x0 = rng.below(S);
    int y0 = rng.below(S);
    int len = 20 + rng.below(90);
    double bright = rng.range(0.4, 1.0);
    for (int k = 0; k < len; ++k) {
      int y = m::wrap(y0 + k, S);
      double t = double(k) / len;
      double a = bright * m::smoothstep(0, 0.2, t) * (1 - t);
      for (int dx = -1; dx <= 1; ++dx) {
        Col& p = c.at(m::wrap(x0 + dx, S), y);
        p = clamp01(p + hexc(0xffb040) * (a * (dx == 0 ? 1.0 : 0.35)));
      }
    }
  }
  // Round sparks with soft halos.
  for (int i = 0; i < 70; ++i) {
    double sx = rng.range(0, S), sy = rng.range(0, S), r = rng.range(1.0, 3.5);
    Col tint = mixc(hexc(0xffe080), hexc(0xff7020), rng.uniform());
    for (int y = static_cast<int>(sy - 4 * r); y <= sy + 4 * r; ++y)
      for (int x = static_cast<int>(sx - 4 * r); x <= sx + 4 * r; ++x) {
        double dx = wrapDelta(x - sx, S), dy = wrapDelta(y - sy, S);
        double d2 = (dx * dx + dy * dy) / (r * r);
        double a = m::exp(-d2) + 0.15 * m::exp(-d2 / 6);
        Col& p = c.at(m::wrap(x, S), m::wrap(y, S));
        p = clamp01(p + tint * a);
      }
  }
  // Faint rings across the tunnel.
  for (int ring : {40, 41, 168})
    for (int x = 0; x < S; ++x)
      if (m::hash(x / 6, ring, 402) & 1) c.at(x, ring) = clamp01(c.at(x, ring) + hexc(0x603010));
  return c;
}

// ---- rotozoomer tile -------------------------------------------------------------------------------

// A 4x4 board of bevelled steel rings and studs on black (black lets the picture through).
Canvas paintThing() {
  Canvas c(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      int tx = x / 64, ty = y / 64;
      double px = x - tx * 64 - 31.5, py = y - ty * 64 - 31.5;
      double r = m::sqrt(px * px + py * py);
      Col col;
      double nx = 0, ny = 0, cover = 0;
      if (((tx + ty) & 1) == 0) {
        // Torus: tube of radius 7 around a circle of radius 20.
        double d = r - 20;
        if (std::abs(d) < 8) {
          double tube = std::abs(d) / 8;
          cover = m::clamp((8 - std::abs(d)) * 1.5, 0, 1);
          double nr = d / 8;
          nx = r > 0 ? px / r * nr : 0;
          ny = r > 0 ? py / r * nr : 0;
          (void)tube;
        }
      } else {
        // Diamond stud.
        double dd = std::abs(px) + std::abs(py);
        if (dd < 24) {
          cover = m::clamp((24 - dd) * 1.5, 0, 1);
          double k = dd > 12 ? 0.8 : 0.0;
          nx = (px > 0 ? 1 : -1) * k * 0.6;
          ny = (py > 0 ? 1 : -1) * k * 0.6;
        }
      }
      if (cover > 0) {
        double nz = m::sqrt(std::max(0.05, 1 - nx * nx - ny * ny));
        double d = std::max(0.0, -0.5 * nx - 0.6 * ny + 0.62 * nz);
        double params = m::pow(std::max(0.0, (-0.5 * nx - 0.6 * ny + 1.62 * nz) /
                                               m::sqrt(0.25 + 0.36 + 1.62 * 1.62)), 24);
        Col base = ((tx + ty) & 1) ? hexc(0x4a7a9a) : hexc(0x88a8c0);
        col = base * (0.2 + 0.9 * d) + Col(0.9, 1, 1) * (params * 0.8);
        col = col * cover;
      }
      c.at(x, y) = clamp01(col);
    }
  return c;
}

// ---- waves part: sky and sea -----------------------------------------------------------------------

// The sky sphere shows the top-left quarter of this texture (its coordinates are halved), so the
// clouds repeat every 128 texels across.
Canvas paintSky() {
  Canvas c(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      double t = (y < 128 ? y : 255 - y) / 127.0;  // 0 zenith .. 1 horizon, mirrored below
      Col col = mixc(hexc(0x1a1440), hexc(0x7a3a70), m::smoothstep(0.0, 0.75, t));
      col = mixc(col, hexc(0xf0905a), m::smoothstep(0.7, 1.0, t));
      double v = m::fbm(x / 32.0, y / 16.0, 5, 4, 16, 501);
      double cl = m::smoothstep(-0.05, 0.5, v);
      Col cloud = mixc(hexc(0x4a2a5a), hexc(0xffc8a0), m::clamp(0.3 + t * 0.8 + v * 0.5, 0, 1));
      c.at(x, y) = clamp01(mixc(col, cloud, cl * 0.8));
    }
  return c;
}

// The wave sheet's water: deep violet-blue swells with warm glints and a faint caustic net.
Canvas paintSea() {
  Canvas c(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      double swell = m::fbm(x / 64.0, y / 16.0, 5, 4, 16, 601);
      double chop = m::fbm(x / 16.0, y / 8.0, 3, 16, 32, 602);
      double wx = x + 12 * swell, wy = y + 6 * chop;
      Cell ce = cellular(wx, wy, 16, 603);
      double net = 1 - m::smoothstep(0.0, 2.0, ce.f2 - ce.f1);
      double depth = 0.5 + 0.5 * swell;
      Col col = mixc(hexc(0x0a1034), hexc(0x2e2c70), depth);
      double glint = m::smoothstep(0.15, 0.7, swell + 0.5 * chop);
      col = col + hexc(0xff9a70) * (glint * glint * 0.7) + hexc(0x6a70c0) * (net * 0.16 * (0.5 + depth));
      c.at(x, y) = clamp01(col);
    }
  return c;
}

// ---- translucent object's texture ----------------------------------------------------------------

Canvas paintMarble() {
  Canvas c(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      double qx = m::fbm(x / 64.0, y / 64.0, 4, 4, 4, 701), qy = m::fbm(x / 64.0 + 3, y / 64.0, 4, 4, 4, 702);
      double v = m::fbm(x / 64.0 + 1.5 * qx, y / 64.0 + 1.5 * qy, 5, 4, 4, 703);
      double bands = 0.5 + 0.5 * m::sin((x + y) * m::kTwoPi / 128.0 + 6 * v);
      Col col = mixc(hexc(0x1e5a5a), hexc(0xd87a3a), m::smoothstep(0.2, 0.8, bands));
      col = mixc(col, hexc(0xffe0a0), m::smoothstep(0.9, 0.98, bands));
      col = col * (0.75 + 0.35 * (0.5 + 0.5 * v));
      c.at(x, y) = clamp01(col);
    }
  return c;
}

// ---- planet part ------------------------------------------------------------------------------

// A chrome-ball environment map: normal (x, y) of the sphere facing the viewer at each texel.
Canvas paintChrome() {
  Canvas c(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      double nx = (x - 127.5) / 127.5, ny = (y - 127.5) / 127.5, r2 = nx * nx + ny * ny;
      if (r2 > 0.999) {
        double r = m::sqrt(r2);
        nx /= r / 0.999, ny /= r / 0.999, r2 = 0.998;
      }
      double nz = m::sqrt(1 - r2);
      // Reflect the view ray (0, 0, -1) about the normal.
      double rx = 2 * nz * nx, ry = 2 * nz * ny, rz = 2 * nz * nz - 1;
      double up = -ry;  // screen up is -y
      Col sky = mixc(hexc(0xb8d8ff), hexc(0x3a5aa8), m::smoothstep(0.0, 0.9, up));
      Col ground = mixc(hexc(0xa89888), hexc(0x4a3e34), m::smoothstep(0.0, 0.7, -up));
      // Sky and ground meet in a soft, bright haze: the sphere turns, so a sharp horizon would
      // run across it as a seam.
      Col col = mixc(ground, sky, m::smoothstep(-0.35, 0.3, up));
      col = col + Col(1, 0.97, 0.92) * (0.45 * m::exp(-(up * up) / 0.03));
      // Two soft boxes.
      double s1 = m::exp(-((rx + 0.45) * (rx + 0.45) + (up - 0.55) * (up - 0.55)) / 0.02);
      double s2 = m::exp(-((rx - 0.6) * (rx - 0.6) + (up - 0.25) * (up - 0.25)) / 0.008);
      col = col + Col(1, 1, 1) * (s1 * 1.2 + s2 * 0.9);
      (void)rz;
      c.at(x, y) = clamp01(col);
    }
  return c;
}

// Deep space with nebulae and stars; repeats across (the sky sphere's longitude wraps).
Canvas paintSpace() {
  Canvas c(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      double n1 = m::fbm(x / 64.0, y / 64.0, 6, 4, 4, 801);
      double n2 = m::fbm(x / 32.0 + 9, y / 32.0, 5, 8, 8, 802);
      Col col = hexc(0x04040c);
      col = col + hexc(0x6a30a0) * (0.9 * m::smoothstep(-0.25, 0.5, n1));
      col = col + hexc(0x1a8ab0) * (0.7 * m::smoothstep(0.0, 0.6, n2) * m::smoothstep(-0.3, 0.2, n1));
      col = col + hexc(0xff8a60) * (0.45 * m::smoothstep(0.3, 0.7, n1 + 0.3 * n2));
      double s = m::hash01(x, y, 803);
      if (s > 0.992) col = col + Col(1, 1, 1) * ((s - 0.992) * 125);
      if (s > 0.9993) {
        for (int k = -2; k <= 2; ++k) {
          Col& a = c.at(m::wrap(x + k, S), y);
          a = clamp01(a + Col(0.6, 0.7, 1.0) * (0.3 / (1 + k * k)));
        }
      }
      c.at(x, y) = clamp01(c.at(x, y) + col);
    }
  return c;
}

// The moon as seen from the front, lit from the upper left: maria, craters with bright rims.
Canvas paintMoon() {
  struct Crater { double x, y, r; };
  std::vector<Crater> craters;
  m::Rng rng(901);
  for (int i = 0; i < 110; ++i) {
    double u = rng.uniform();
    double r = 2 + 18 * u * u * u;
    craters.push_back({rng.range(0, S), rng.range(0, S), r});
  }
  std::vector<double> height(S * S, 0.0);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      double h = 0.04 * m::fbm(x / 16.0, y / 16.0, 4, 16, 16, 902);
      for (const Crater& cr : craters) {
        double dx = x - cr.x, dy = y - cr.y, d = m::sqrt(dx * dx + dy * dy) / cr.r;
        if (d < 1.6) {
          double bowl = d < 1 ? (d * d - 1) * 0.3 : 0;
          double rim = 0.15 * m::exp(-((d - 1) * (d - 1)) / 0.05);
          h += (bowl + rim) * cr.r / 20;
        }
      }
      height[static_cast<size_t>(y) * S + x] = h;
    }
  auto H = [&](int x, int y) {
    return height[static_cast<size_t>(std::clamp(y, 0, S - 1)) * S + std::clamp(x, 0, S - 1)];
  };
  Canvas c(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      double nx = (x - 127.5) / 127.5, ny = (y - 127.5) / 127.5, r2 = std::min(0.999, nx * nx + ny * ny);
      double nz = m::sqrt(1 - r2);
      double hx = H(x + 1, y) - H(x - 1, y), hy = H(x, y + 1) - H(x, y - 1);
      double sx = nx - hx * 1.2, sy = ny - hy * 1.2, sz = nz, sl = m::sqrt(sx * sx + sy * sy + sz * sz);
      double d = std::max(0.0, (-0.55 * sx - 0.5 * sy + 0.67 * sz) / sl);
      double maria = m::smoothstep(0.05, 0.35, m::fbm(x / 90.0, y / 90.0, 4, 0, 0, 903));
      double albedo = mixc(Col(0.78, 0.77, 0.74), Col(0.42, 0.42, 0.44), maria).r;
      double v = albedo * (0.18 + 0.95 * d);
      c.at(x, y) = clamp01(Col(v, v * 0.99, v * 0.96));
    }
  return c;
}

Indexed withPaletteScaled(Indexed img, double k) {
  for (uint32_t& p : img.pal) {
    auto ch = [&](int sh) { return static_cast<uint32_t>(std::min(255.0, ((p >> sh) & 255) * k + 0.5)); };
    p = (ch(16) << 16) | (ch(8) << 8) | ch(0);
  }
  return img;
}

}  // namespace

void addTextureMembers(Registry& registry) {
  // Tunnel layers: the part brightens each palette by its factor (2.4, 2.04, 2.4), so the
  // palettes are stored dark and reach full brightness on screen.
  addImageJob(registry, "tex\\layer0.tga", cfl::kBest,
              "TGA 8-bit colour-mapped (24-bit map, bottom first) 256x256, tunnel panels", [] {
                Indexed img = quantize(scaled(paintPanels(), 1 / 2.4), 256, 0.4);
                return ImageFile{encodeTga8(img, 24, false), toPreview(withPaletteScaled(img, 2.4))};
              });
  addImageJob(registry, "tex\\layer1.tga", cfl::kLZO1X,
              "TGA 8-bit colour-mapped (32-bit map, top first) 256x256, tunnel cells", [] {
                Indexed img = quantize(scaled(paintCells(), 1 / 2.04), 256, 0.4);
                return ImageFile{encodeTga8(img, 32, true), toPreview(withPaletteScaled(img, 2.04))};
              });
  addImageJob(registry, "tex\\layer2.tga", cfl::kZlib,
              "TGA 8-bit colour-mapped (16-bit map, top first) 256x256, tunnel sparks", [] {
                Indexed img = quantize(scaled(paintSparks(), 1 / 2.4), 128, 0.3);
                return ImageFile{encodeTga8(img, 16, true), toPreview(withPaletteScaled(img, 2.4))};
              });
  addImageJob(registry, "tex\\thing4x4.tga", cfl::kLZO1X,
              "TGA 8-bit colour-mapped (24-bit map, top first) 256x256, rotozoomer tile", [] {
                Indexed img = quantize(paintThing(), 256, 0.3);
                // The rotozoomer leaves out pixels that are exactly black: the gaps must be.
                img.pal[0] = 0;
                return ImageFile{encodeTga8(img, 24, true), toPreview(img)};
              });
  addImageJob(registry, "tex\\cloud.tga", cfl::kDelta8 | cfl::kZlib,
              "TGA 8-bit colour-mapped (24-bit map, ID field) 256x256, indices 0-127, sky", [] {
                Indexed img = quantize(paintSky(), 128, 0.5);
                return ImageFile{encodeTga8(img, 24, true, "twilight sky"), toPreview(img)};
              });
  addImageJob(registry, "tex\\mirelle.tga", cfl::kNone,
              "PNG 8-bit palette 256x256, indices 0-127, wave sheet water", [] {
                Indexed img = quantize(paintSea(), 128, 0.5);
                return ImageFile{encodePngIndexed(img), toPreview(img)};
              });
  addImageJob(registry, "tex\\gourtex1.tga", cfl::kZlib,
              "TGA 24-bit (bottom first) 256x256, translucent object's texture", [] {
                Rgb32 img = toRgb32(paintMarble(), 1);
                return ImageFile{encodeTga24(img, false), img};
              });
  addImageJob(registry, "tex\\splink.tga", cfl::kDelta32 | cfl::kZlib,
              "TGA 32-bit (top first) 256x256, chrome environment map", [] {
                Rgb32 img = toRgb32(paintChrome(), 1);
                return ImageFile{encodeTga32(img, true), img};
              });
  addImageJob(registry, "tex\\planet.tga", cfl::kNone,
              "PNG RGB 16 bits per channel 256x256, space sky", [] {
                Rgb32 img = toRgb32(paintSpace(), 1);
                return ImageFile{encodePngRgb(img, true), img};
              });
  addImageJob(registry, "tex\\moon.tga", cfl::kDelta16 | cfl::kLZO1X,
              "TGA 16-bit 1-5-5-5 (bottom first) 256x256, moon environment map", [] {
                Rgb32 img = toRgb32(paintMoon(), 3);
                return ImageFile{encodeTga16(img, false), img};
              });
}

}  // namespace mkdata
