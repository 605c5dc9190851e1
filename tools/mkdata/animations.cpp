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

// Animation 2: a gull flying past banks of cloud: its wings beat once per loop, its body rides up
// as they sweep down, and the clouds drift by one bank spacing per loop.
double gull(double x, double y, int t) {
  const double ph = t / 30.0 * m::kTwoPi;
  // Background: long banks of cloud, their billows drifting left, brighter towards the top.
  const double drift = x / 80.0 + t / 30.0;
  const double banks = 0.5 + 0.5 * m::sin(y / 13.0 + 1.6 * m::sin(drift * m::kTwoPi) +
                                           0.5 * m::sin(2 * drift * m::kTwoPi + y / 40.0));
  double bg = 0.1 + 0.32 * banks * (0.55 + 0.45 * m::sin(y / 200.0 * m::kPi)) + 0.1 * (1 - y / 200.0);
  const double bob = 5 * m::sin(ph + m::kPi * 0.8);
  const double sx = 160, sy = 98 + bob;  // the near shoulder
  // Wing angle: up at the start of the loop, swept down half a loop later; the hand lags.
  const double lift = m::sin(ph), lag = m::sin(ph - 0.7);
  auto wing = [&](double ox, double oy, double span) {
    const double ex = ox - 10, ey = oy - span * 0.5 * lift;
    const double tx = ex - 26, ty = ey - span * 0.55 * lag - 4;
    // Leading edge, and the flight feathers trailing behind it.
    double w = std::min(capsule(x, y, ox, oy, ex, ey, 10), capsule(x, y, ex, ey, tx, ty, 6.5));
    w = std::min(w, capsule(x, y, ox - 14, oy + 3, ex - 14, ey + 3 * (1 - lift), 8));
    return std::min(w, capsule(x, y, ex - 12, ey + 2, tx - 6, ty + 6, 5));
  };
  // The far wing first, darker and a little higher; then body, head, beak, tail and near wing.
  const double far = wing(sx + 12, sy - 4, 70);
  double d = capsule(x, y, sx - 34, sy + 8, sx + 28, sy + 2, 13);
  d = std::min(d, capsule(x, y, sx + 28, sy + 2, sx + 42, sy - 8, 10));
  d = std::min(d, capsule(x, y, sx + 48, sy - 8, sx + 62, sy - 4, 3));
  d = std::min(d, capsule(x, y, sx - 34, sy + 8, sx - 58, sy + 14, 6));
  d = std::min(d, wing(sx, sy, 78));
  auto shade = [&](double dist, double bright) {
    const double inside = m::clamp(-dist / 10.0, 0, 1);
    const double light = bright * (0.5 + 0.5 * m::sqrt(inside)) - 0.0015 * ((x - sx) + (y - sy));
    return dist > -2.0 && dist < 0 ? 0.06 : light;  // a dark rim
  };
  double v = m::mix(bg, m::clamp(shade(far, 0.7), 0, 1), m::clamp(0.5 - far, 0, 1));
  v = m::mix(v, m::clamp(shade(d, 1.0), 0, 1), m::clamp(0.5 - d, 0, 1));
  // The eye.
  const double exx = x - (sx + 44), eyy = y - (sy - 11);
  if (exx * exx + eyy * eyy < 4.5) v = 0.05;
  return v;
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

// Old footage of the planet, where the planet part draws its own: a banded globe lit from the upper
// left before a grainy sky, a corona streaming out round it. The globe stays clean; the grain
// lives in the sky, where the palette's top six greys lie close together (0x4A..0x73), so even a
// coarse grain stays a fine flicker.
constexpr double kFilmCx = 160, kFilmCy = 100, kFilmRadius = 36;  // the planet on screen
constexpr int kSkyLowest = 2;                                       // sky levels 2..7

bool filmSky(double x, double y) {
  const double dx = x - kFilmCx, dy = y - kFilmCy;
  return dx * dx + dy * dy >= kFilmRadius * kFilmRadius;
}

// The film's tone at a pixel of frame t, in levels 0..7 of the film palette.
double film(double x, double y, int t) {
  const double ph = t / 10.0;
  const double dx = x - kFilmCx, dy = y - kFilmCy, r = m::sqrt(dx * dx + dy * dy);
  const double ang = m::atan2(dy, dx);
  if (!filmSky(x, y)) {
    // The globe, lit from the upper left, with soft cloud bands that drift round it.
    const double nx = dx / kFilmRadius, ny = dy / kFilmRadius, nz = m::sqrt(1 - nx * nx - ny * ny);
    const double lit = m::clamp(-0.55 * nx - 0.6 * ny + 0.58 * nz, 0, 1);
    const double lon = m::atan2(nx, nz) + ph * 0.6;
    const double bands = 0.8 + 0.2 * m::sin(ny * 16 + 1.5 * m::fbm(lon * 2, ny * 3, 3, 0, 0, 75));
    return 0.2 + 7.2 * lit * bands;
  }
  // Corona: streamers that turn slowly, brightest at the limb, over an even sky.
  const double streamers = 0.55 + 0.45 * m::sin(ang * 7 + ph * 0.6 + 2.5 * m::fbm(ang * 2, r / 60.0, 3, 0, 0, 74));
  const double corona = m::exp(-(r - kFilmRadius) / (28 + 30 * streamers));
  static const double flicker[10] = {1.0, 0.96, 1.03, 0.98, 1.05, 0.97, 1.0, 0.95, 1.03, 0.99};
  return kSkyLowest + 5.0 * m::clamp((0.08 + 0.92 * corona) * flicker[t], 0, 1);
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
  params.knobMax = (1L << 24) - 1;
  params.knobGuess = 5L << 20;
  params.bytesPerStep = 0.04;
  auto build = [st](long knob) {
    std::call_once(st->once, [&] {
      st->grey.resize(static_cast<size_t>(kFrames) * kPixels);
      for (int t = 0; t < kFrames; ++t)
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            st->grey[static_cast<size_t>(t) * kPixels + y * W + x] = static_cast<float>(film(x + 0.5, y + 0.5, t));
    });
    constexpr double kGrain = 4.0;  // levels, peak to peak
    // knob = share * 8 + variant: `share` (0..2^21) is the fraction of sky pixels drawn at any
    // level; the variant reseeds which pixels of the next slice join, so that neighbouring knobs
    // scatter by a few bytes and one of them hits the target.
    const uint64_t limit = static_cast<uint64_t>(std::min<long>(knob, (1L << 24) - 1) / 8) << 11;
    const uint64_t band = limit + (64u << 11);
    const uint32_t variant = static_cast<uint32_t>(knob % 8);
    Bytes out(static_cast<size_t>(kFrames) * 32000, 0);
    for (int t = 0; t < kFrames; ++t)
      for (int i = 0; i < kPixels; ++i) {
        const int x = i % W, y = i / W;
        // Grain in the sky: a jitter of the level folded back into the sky's six greys; the knob's
        // share of sky pixels (in a scattered order) takes any of the six, which tunes the packed
        // length. The disc is only dithered.
        const double tone = st->grey[static_cast<size_t>(t) * kPixels + i];
        const double u = m::hash(x, y, t, 557) * (1.0 / 4294967296.0);
        int best;
        if (!filmSky(x + 0.5, y + 0.5)) {
          best = std::clamp(static_cast<int>(std::floor(tone + bayer4(x, y))), 0, 7);
        } else if (const uint64_t h = m::hash(x, y, t, 555);
                   h < limit || (h < band && (m::hash(x, y, t, 99 + variant) & 1))) {
          best = kSkyLowest + static_cast<int>(u * (8 - kSkyLowest));
        } else {
          int v = static_cast<int>(std::floor(tone + (u - 0.5) * kGrain + 0.5)) - kSkyLowest;
          const int span = 7 - kSkyLowest;
          while (v < 0 || v > span) v = v < 0 ? -v - 1 : 2 * span + 1 - v;
          best = kSkyLowest + v;
        }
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
  addOneBit(registry, members::kFilmArrows.name, "30 frames 320x200 1-bit, flying gull",
            members::kFilmArrows.packed, gull,
            members::kFilmArrowsColours.foreground, members::kFilmArrowsColours.background, cfl::kBest, 5);
  addFilm(registry);
}

}  // namespace mkdata
