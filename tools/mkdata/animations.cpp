// The full-screen animations: three 30-frame 1-bit loops (two colours each, chosen by the show)
// and the 10-frame grainy grey film loop of the planet part, all ".pak" members of exact size.
#include <algorithm>
#include <mutex>

#include "tools/mkdata/gen.h"
#include "tools/mkdata/mkmath.h"
#include "files/members.h"

namespace mkdata {

namespace {

constexpr int W = kFrameWidth, H = kFrameHeight, kPixels = kFramePixels;

// A grey field in 0..1 for frame t of n (t / n is the loop phase).
using Field = std::function<double(double x, double y, int t)>;

// ---- 1-bit loops ---------------------------------------------------------------------------------

// Signed distance to a capsule from a to b of radius r.
double capsule(double px, double py, double ax, double ay, double bx, double by, double r) {
  double pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
  double h = m::clamp((pax * bax + pay * bay) / (bax * bax + bay * bay), 0, 1);
  double dx = pax - bax * h, dy = pay - bay * h;
  return m::sqrt(dx * dx + dy * dy) - r;
}

// Rounded-box distance.
double roundBox(double px, double py, double cx, double cy, double hw, double hh, double r) {
  double qx = std::abs(px - cx) - hw + r, qy = std::abs(py - cy) - hh + r;
  double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  return m::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

// Animation 0: a board of tiles flipping in a diagonal wave.
double chips(double x, double y, int t) {
  const double cell = 32;
  double cx = std::floor(x / cell), cy = std::floor(y / cell);
  double lx = x - (cx + 0.5) * cell, ly = y - (cy + 0.5) * cell;
  double phase = (t / 30.0 - (cx + cy) / 16.0) * m::kTwoPi;
  double a = m::sin(phase) * 1.2;  // flip angle about the tile's vertical axis
  double w = std::abs(m::cos(a)) * 13 + 0.5;
  double d = roundBox(lx, ly, 0, 0, w, 13, 3);
  double face = m::cos(a) > 0 ? 0.85 : 0.35;
  double shade = face * (0.55 + 0.45 * (1 - std::abs(m::sin(a)))) - 0.15 * (lx / 14) * m::sin(a);
  double bg = 0.12 + 0.08 * m::sin(y / 200.0 * m::kPi);
  double edge = m::clamp(0.5 - d, 0, 1);
  // An engraved ring on each face.
  double ring = std::abs(m::sqrt(lx * lx / (w * w / 169.0 + 1e-6) + ly * ly) - 7) < 1.2 ? -0.3 : 0;
  return m::mix(bg, m::clamp(shade + ring, 0, 1), edge);
}

// Animation 1: a hand that opens and closes in front of rippling rings.
double hand(double x, double y, int t) {
  const double ph = t / 30.0 * m::kTwoPi;
  // Background: rings travelling outwards, one ring spacing per loop.
  double rx = x - 160, ry = y - 110, r = m::sqrt(rx * rx + ry * ry);
  double bg = 0.22 + 0.16 * m::sin(r / 12.0 - ph) * m::exp(-r / 260.0);
  // The hand: palm, four fingers of two joints each, thumb, wrist.
  const double px = 160, py = 118;
  double d = roundBox(x, y, px, py, 30, 26, 12);
  d = std::min(d, capsule(x, y, px, py + 20, px + 4, 210, 20));
  const double fx[4] = {-21, -7, 7, 21}, flen[4] = {30, 36, 38, 33};
  for (int i = 0; i < 4; ++i) {
    double curl = 0.5 + 0.5 * m::sin(ph - i * 0.55);  // 0 open .. 1 curled
    double a1 = m::kPi / 2 - fx[i] * 0.012 + curl * 1.1;  // fanned out when open, curling inwards
    double bx = px + fx[i], by = py - 22;
    double mx = bx + flen[i] * 0.55 * -m::cos(a1 - m::kPi), my = by - flen[i] * 0.55 * m::sin(a1);
    double a2 = a1 + curl * 1.3;
    double ex = mx + flen[i] * 0.45 * -m::cos(a2 - m::kPi), ey = my - flen[i] * 0.45 * m::sin(a2);
    d = std::min(d, capsule(x, y, bx, by, mx, my, 7));
    d = std::min(d, capsule(x, y, mx, my, ex, ey, 6.3));
  }
  double th = 0.5 + 0.5 * m::sin(ph + 0.8);
  double tx = px - 30, ty = py + 4;
  double tex = tx - 22 + th * 14, tey = ty - 26 + th * 10;
  d = std::min(d, capsule(x, y, tx + 6, ty + 10, tx, ty, 10));
  d = std::min(d, capsule(x, y, tx, ty, tex, tey, 7.5));
  // Rounded shading inside the silhouette, lit from the upper left, with a dark rim.
  double inside = m::clamp(-d / 12.0, 0, 1);
  double light = 0.45 + 0.5 * m::sqrt(inside) - 0.0015 * ((x - px) + (y - py));
  double rim = d > -2.2 && d < 0 ? 0.05 : light;
  double cover = m::clamp(0.5 - d, 0, 1);
  // Cast shadow on the background.
  double ds = roundBox(x - 10, y - 8, px, py, 30, 26, 12);
  double shadow = ds < 0 ? 0.55 : 1.0;
  return m::mix(bg * shadow, m::clamp(rim, 0, 1), cover);
}

// Animation 2: rows of big arrows marching to the right over a slow light band; one arrow
// spacing per loop.
double arrows(double x, double y, int t) {
  const double ph = t / 30.0;
  const double spacing = 64, rowH = 50;
  int row = static_cast<int>(std::floor(y / rowH));
  double dir = (row & 1) ? -1 : 1;
  double lx = m::fract((x - dir * ph * spacing) / spacing + row * 0.5) * spacing - spacing / 2;
  double ly = y - (row + 0.5) * rowH;
  lx *= dir;
  // Arrow: a shaft and a triangular head pointing along +x.
  auto inside = [&](double ax, double ay) {
    bool shaft = ax > -26 && ax < 4 && std::abs(ay) < 7;
    bool head = ax >= 4 && ax < 24 && std::abs(ay) < (24 - ax) * 0.9;
    return shaft || head;
  };
  double light = 0.5 + 0.5 * m::cos((x / 320.0 - ph) * m::kTwoPi);
  double bg = 0.10 + 0.22 * light * (0.6 + 0.4 * m::sin(y / 200.0 * m::kPi));
  if (inside(lx, ly)) return 0.95 - 0.25 * (ly + 14) / 28.0 * (1 - light * 0.5);
  if (inside(lx - 3 * dir, ly - 3)) return bg * 0.35;  // drop shadow
  return bg;
}

// Packs one frame of 1-bit pixels: bit j of little-endian word w is pixel 32w + j.
void packBits(const std::vector<uint8_t>& on, uint8_t* out) {
  for (int i = 0; i < kPixels / 8; ++i) {
    uint8_t b = 0;
    for (int k = 0; k < 8; ++k) b |= static_cast<uint8_t>(on[i * 8 + k] << k);
    out[i] = b;
  }
}

// A 1-bit loop: the field is rendered once and drawn with an ordered dither. Its tones are
// posterised to `levels` steps, which packs small; the knob gives a growing, scattered share of
// pixels their exact tone (finer half-tones), which tunes the packed length.
void addOneBit(Registry& registry, std::string name, std::string content, size_t target,
               Field field, uint32_t fg, uint32_t bg, uint32_t word, int levels) {
  struct State {
    std::once_flag once;
    std::vector<float> grey;  // 30 frames of 320x200
  };
  auto st = std::make_shared<State>();
  constexpr int kFrames = members::kOneBitFilmFrames;
  FitParams params;
  params.targetPacked = target;
  params.capacity = members::kOneBitFilmBytes;
  params.knobMin = 0;
  // knob = share * 8 + variant: `share` (0..2^20) is the fraction of pixels drawn with their
  // exact tone; the variant reseeds which pixels of the next slice join, so that neighbouring
  // knobs scatter by a few bytes and one of them hits the target.
  params.knobMax = (1L << 23) - 1;
  params.knobGuess = 1L << 21;
  params.bytesPerStep = 0.02;
  auto build = [st, field, levels](long knob) {
    std::call_once(st->once, [&] {
      st->grey.resize(static_cast<size_t>(kFrames) * kPixels);
      for (int t = 0; t < kFrames; ++t)
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            st->grey[static_cast<size_t>(t) * kPixels + y * W + x] = static_cast<float>(field(x + 0.5, y + 0.5, t));
    });
    const uint64_t limit = static_cast<uint64_t>(knob / 8) << 12;
    const uint64_t band = limit + (64u << 12);
    const uint32_t variant = static_cast<uint32_t>(knob % 8);
    Bytes out(static_cast<size_t>(kFrames) * members::kOneBitFrameBytes);
    std::vector<uint8_t> on(kPixels);
    for (int t = 0; t < kFrames; ++t) {
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const size_t i = static_cast<size_t>(y) * W + x;
          double g = st->grey[static_cast<size_t>(t) * kPixels + i];
          const uint64_t h = m::hash(x, y, t, 1234);
          const bool exact = h < limit || (h < band && (m::hash(x, y, t, 99 + variant) & 1));
          if (!exact) g = std::floor(g * (levels - 1) + 0.5) / (levels - 1);
          on[i] = g > bayer8(x, y) ? 1 : 0;
        }
      packBits(on, out.data() + static_cast<size_t>(t) * members::kOneBitFrameBytes);
    }
    return out;
  };
  registry.addPacked(std::move(name), word, std::move(content), params, build,
                     [fg, bg](const std::filesystem::path& dir, const std::string& stem, const Bytes& p) {
                       for (int t = 0; t < kFrames; ++t) {
                         Rgb32 img{W, H, std::vector<uint32_t>(kPixels)};
                         for (int i = 0; i < kPixels; ++i)
                           img.px[i] = (p[static_cast<size_t>(t) * members::kOneBitFrameBytes + i / 8] >> (i % 8)) & 1 ? fg : bg;
                         char n[16];
                         std::snprintf(n, sizeof n, "_%02d.png", t);
                         writePng(dir / (stem + n), img);
                       }
                     });
}

// ---- the grey film loop --------------------------------------------------------------------------

// The eight reachable grey levels of the planet part's palette.
constexpr double kGrey[8] = {0x00, 0x24, 0x4A, 0x52, 0x5A, 0x63, 0x6B, 0x73};

// Old footage of a ringed planet turning: flicker, vignette, scratches and dust.
double film(double x, double y, int t) {
  const double ph = t / 10.0;
  double dx = x - 150, dy = y - 104, r = m::sqrt(dx * dx + dy * dy);
  double v = 0.18;
  // Ring behind the planet (upper half of the ellipse), then the globe, then the ring in front.
  auto ring = [&](bool front) {
    double ex = dx / 1.0, ey = (dy + dx * 0.18) / 0.28;
    double er = m::sqrt(ex * ex + ey * ey);
    bool inFront = (dy + dx * 0.18) > 0;
    if (inFront != front) return -1.0;
    if (er > 78 && er < 122) return 0.55 + 0.25 * m::sin(er * 0.5) - (er > 100 && er < 104 ? 0.35 : 0);
    return -1.0;
  };
  double back = ring(false);
  if (back >= 0) v = back * 0.8;
  if (r < 58) {
    double z = m::sqrt(58 * 58 - r * r);
    double lon = m::atan2(dx, z) / m::kTwoPi + ph / 3.0;  // a third of a turn per loop, bands repeat 3x
    double lat = dy / 58.0;
    double bands = 0.5 + 0.5 * m::sin(lat * 9 + 0.8 * m::sin(lon * m::kTwoPi * 3));
    double spots = m::valueNoise(lon * 24, lat * 8 + 8, 24, 0, 77);
    double lit = m::clamp((-dx * 0.5 - dy * 0.4 + z * 0.75) / 58.0, 0, 1);
    v = (0.25 + 0.55 * bands * 0.7 + 0.2 * spots) * (0.15 + 0.95 * lit);
  }
  double front = ring(true);
  if (front >= 0) v = front;
  // Flicker and vignette.
  static const double flicker[10] = {1.0, 0.93, 1.04, 0.97, 1.08, 0.95, 1.0, 0.9, 1.05, 0.98};
  v *= flicker[t];
  double vx = (x - 160) / 160, vy = (y - 100) / 100;
  v *= 1.05 - 0.55 * (vx * vx + vy * vy);
  // Vertical scratches and dust, different on every frame.
  for (int k = 0; k < 2; ++k) {
    double sx = 20 + 280 * m::hash01(t, k, 91);
    if (std::abs(x - sx - 3 * m::sin(y / 40.0 + t)) < 0.8) v = m::hash01(t, k, 92) > 0.5 ? 0.95 : 0.02;
  }
  for (int k = 0; k < 6; ++k) {
    double sx = 320 * m::hash01(t, k, 93), sy = 200 * m::hash01(t, k, 94), sr = 1 + 2.5 * m::hash01(t, k, 95);
    if ((x - sx) * (x - sx) + (y - sy) * (y - sy) < sr * sr) v = k & 1 ? 1.0 : 0.0;
  }
  return m::clamp(v, 0, 1);
}

void addFilm(Registry& registry) {
  struct State {
    std::once_flag once;
    std::vector<float> grey;
  };
  auto st = std::make_shared<State>();
  constexpr int kFrames = 10;
  FitParams params;
  params.targetPacked = members::kFilmAged.packed;
  params.capacity = members::kFilmAged.unpacked;
  params.knobMin = 0;
  params.knobMax = 1L << 24;
  params.knobGuess = 3L << 22;
  params.bytesPerStep = 0.04;
  // Knob: the share of pixels that carry film grain (in a scattered order).
  auto build = [st](long knob) {
    std::call_once(st->once, [&] {
      st->grey.resize(static_cast<size_t>(kFrames) * kPixels);
      for (int t = 0; t < kFrames; ++t)
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            st->grey[static_cast<size_t>(t) * kPixels + y * W + x] = static_cast<float>(film(x + 0.5, y + 0.5, t));
    });
    const uint32_t limit = static_cast<uint32_t>(std::min<long>(knob, (1L << 24) - 1)) << 8;
    Bytes out(static_cast<size_t>(kFrames) * 32000, 0);
    for (int t = 0; t < kFrames; ++t)
      for (int i = 0; i < kPixels; ++i) {
        const int x = i % W, y = i / W;
        // Tones are spread over the palette's index range; the grain is a wide jitter of the
        // index, so grained pixels scatter over all eight greys like coarse old film stock.
        double v = st->grey[static_cast<size_t>(t) * kPixels + i] * 7.0 + (bayer4(x, y) - 0.5);
        // Grain creeps in from the frame's edges, so the middle of the picture stays readable.
        const double ex = (x - 160) / 160.0, ey = (y - 100) / 100.0;
        const double key = 0.6 * (1 - m::clamp(m::sqrt(ex * ex + ey * ey) / 1.2, 0, 1)) +
                           0.4 * (m::hash(x, y, t, 555) * (1.0 / 4294967296.0));
        if (key * 4294967296.0 < static_cast<double>(limit)) v += (m::hash(x, y, t, 556) * (1.0 / 4294967296.0) - 0.5) * 10.0;
        int best = static_cast<int>(std::floor(v + 0.5));
        // Fold the jitter back into range rather than piling it up on black and white.
        if (best < 0) best = -best - 1;
        if (best > 7) best = 15 - best;
        best = std::clamp(best, 0, 7);
        // Pixel j of a little-endian word sits in bits 4j..4j+2: low nibble first.
        uint8_t& b = out[static_cast<size_t>(t) * 32000 + i / 2];
        b |= static_cast<uint8_t>(best << ((i & 1) * 4));
      }
    return out;
  };
  registry.addPacked(members::kFilmAged.name, cfl::kBest,
                     "10 frames 320x200, 3-bit grey in nibbles, old-film loop", params, build,
                     [](const std::filesystem::path& dir, const std::string& stem, const Bytes& p) {
                       for (int t = 0; t < kFrames; ++t) {
                         Rgb32 img{W, H, std::vector<uint32_t>(kPixels)};
                         for (int i = 0; i < kPixels; ++i) {
                           int lv = (p[static_cast<size_t>(t) * 32000 + i / 2] >> ((i & 1) * 4)) & 7;
                           uint32_t g = static_cast<uint32_t>(kGrey[lv]);
                           img.px[i] = g * 0x010101u;
                         }
                         char n[16];
                         std::snprintf(n, sizeof n, "_%02d.png", t);
                         writePng(dir / (stem + n), img);
                       }
                     });
}

}  // namespace

void addAnimationMembers(Registry& registry) {
  addOneBit(registry, members::kFilmChips.name, "30 frames 320x200 1-bit, flipping tiles",
            members::kFilmChips.packed, chips,
            members::kFilmChipsColours.foreground, members::kFilmChipsColours.background, cfl::kNone, 5);
  addOneBit(registry, members::kFilmHand.name, "30 frames 320x200 1-bit, opening hand",
            members::kFilmHand.packed, hand,
            members::kFilmHandColours.foreground, members::kFilmHandColours.background, cfl::kNone, 5);
  addOneBit(registry, members::kFilmArrows.name, "30 frames 320x200 1-bit, arrow tunnel",
            members::kFilmArrows.packed, arrows,
            members::kFilmArrowsColours.foreground, members::kFilmArrowsColours.background, cfl::kBest, 5);
  addFilm(registry);
}

}  // namespace mkdata
