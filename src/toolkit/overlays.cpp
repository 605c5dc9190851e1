#include "src/toolkit/overlays.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "files/frame.h"
#include "platform/trig.h"

namespace {

// Deterministic hash noise: the same bytes on every machine.
uint32_t hash3(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// A candidate pixel: its place, a score (higher is kept first) and its tone: a fixed index
// into the tone table, or (tone < 0) a shade on any scale, spread over the table once the kept
// pixels are known.
struct Candidate {
  int c, r;
  int score;
  int tone;
  double shade = 0.0;
};

// Keeps the `count` highest-scoring candidates (ties broken by a fixed hash), always keeping
// one pixel of the last column so the picture's width is what it claims. Kept pixels with a
// shade are spread over the tone table above the highest fixed tone (all of it when no tone is
// fixed), so the picture uses its whole table.
OverlayImage finish(int width, int height, int count, std::vector<Candidate> cands,
                    const uint32_t* tones, int toneCount, uint32_t salt) {
  for (Candidate& k : cands) k.score = k.score * 1024 + static_cast<int>(hash3(k.c, k.r, salt) & 1023);
  int best = -1;
  for (size_t i = 0; i < cands.size(); ++i) {
    if (cands[i].c == width - 1 && (best < 0 || cands[i].score > cands[best].score)) best = static_cast<int>(i);
  }
  if (best >= 0) cands[best].score = 1 << 30;
  std::stable_sort(cands.begin(), cands.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  if (static_cast<int>(cands.size()) > count) cands.resize(count);
  std::sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) {
    return a.r != b.r ? a.r < b.r : a.c < b.c;
  });

  // Shaded pixels take the tones above the fixed ones in the order of their shades, an equal
  // share of them per tone (ties in row order): every tone is used and brighter stays brighter.
  int fixedTop = -1;
  std::vector<size_t> shaded;
  for (size_t i = 0; i < cands.size(); ++i) {
    if (cands[i].tone >= 0) fixedTop = std::max(fixedTop, cands[i].tone);
    else shaded.push_back(i);
  }
  std::stable_sort(shaded.begin(), shaded.end(), [&](size_t a, size_t b) { return cands[a].shade < cands[b].shade; });
  const int first = fixedTop + 1 < toneCount ? fixedTop + 1 : 0;
  const size_t levels = static_cast<size_t>(toneCount - first);
  for (size_t rank = 0; rank < shaded.size(); ++rank)
    cands[shaded[rank]].tone = first + static_cast<int>(rank * levels / shaded.size());

  OverlayImage img{width, height, {}, std::vector<uint32_t>(tones, tones + toneCount)};
  img.pixels.reserve(cands.size());
  for (const Candidate& k : cands)
    img.pixels.push_back({static_cast<uint32_t>(k.r * kFrameWidth + k.c), tones[std::clamp(k.tone, 0, toneCount - 1)]});
  return img;
}

std::array<uint32_t, 31> greyTones() {
  std::array<uint32_t, 31> t{};
  for (int i = 0; i < 31; ++i) {
    uint32_t v = 8 + i * 8;  // 0x08 .. 0xF8
    t[i] = v << 16 | v << 8 | v;
  }
  return t;
}

// Emblems: 15 steps from deep purple to orange.
std::array<uint32_t, 15> emblemTones() {
  std::array<uint32_t, 15> t{};
  const int from[3] = {0x4A, 0x12, 0x6E};
  const int to[3] = {0xFF, 0x9A, 0x1E};
  for (int i = 0; i < 15; ++i) {
    int rgb[3];
    for (int ch = 0; ch < 3; ++ch) rgb[ch] = from[ch] + (to[ch] - from[ch]) * i / 14;
    t[i] = static_cast<uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
  }
  return t;
}

// Word logos: 7 tones from steel blue to white.
std::array<uint32_t, 7> wordTones() {
  std::array<uint32_t, 7> t{};
  const int from[3] = {0x46, 0x82, 0xB4};
  for (int i = 0; i < 7; ++i) {
    int rgb[3];
    for (int ch = 0; ch < 3; ++ch) rgb[ch] = from[ch] + (0xFF - from[ch]) * i / 6;
    t[i] = static_cast<uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
  }
  return t;
}

// Concentric broken rings with tick marks, like a range finder.
OverlayImage makeRings() {
  const int w = 126, h = 133;
  std::vector<Candidate> cands;
  const double cx = 62.5, cy = 66.0;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      double dx = c - cx, dy = r - cy;
      double d = std::sqrt(dx * dx + dy * dy);
      double ang = trig::atan2(dy, dx);
      int deg = static_cast<int>(std::lround((ang + M_PI) * 180.0 / M_PI)) % 360;
      int score = 0;
      const double radii[] = {62.5, 52.0, 41.0, 27.0, 12.0};
      for (int k = 0; k < 5; ++k) {
        double off = std::fabs(d - radii[k]);
        bool gap = ((deg / 15 + k) % 4) == 3;  // each ring broken into arcs
        if (off < 1.6 && !gap) score = std::max(score, 40 - k);
      }
      if (std::fabs(d - 57.0) < 2.5 && deg % 10 == 0) score = std::max(score, 30);  // ticks
      if ((c == 62 || r == 66) && d < 64 && d > 5) score = std::max(score, 20);    // crosshair
      // Brighter towards the centre, each arc fading along its length.
      const double along = std::fmod((ang + M_PI) * 180.0 / M_PI / 3.0, 11.0);
      if (score > 0) cands.push_back({c, r, score, -1, -d * 20.0 / 64.0 - along});
    }
  }
  auto tones = greyTones();
  return finish(w, h, 2867, cands, tones.data(), 31, 11);
}

// Rows of digit-like glyphs, bar graphs and tick rules: a technical readout.
OverlayImage makeReadout(int w, int count, uint32_t salt) {
  const int h = 19;
  std::vector<Candidate> cands;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      int score = 0;
      double shade = 20;
      if (r < 7) {
        // A line of 3x5 glyph cells (4 px pitch, 5 px groups) from hashed segment patterns,
        // each group a step dimmer, the line fading to the right like a scanned display.
        int cell = c / 4, col = c % 4, row = r - 1;
        if (col < 3 && row >= 0 && row < 5 && (cell % 6) != 5) {
          uint32_t glyph = hash3(cell, salt, 7) & 0x7FFF;
          if (glyph >> (row * 3 + col) & 1) score = 30, shade = 30 - (cell % 6) * 2 - c * 8.0 / w;
        }
      } else if (r >= 9 && r <= 12) {
        // A bar graph of varying lengths, each bar brightening towards its tip.
        int bar = c / 8;
        int len = 2 + static_cast<int>(hash3(bar, salt, 3) % 6);
        if (c % 8 < len && c % 8 < 7) score = 20, shade = 8 + (r - 9) * 4 + len + (c % 8) * 0.75;
      } else if (r == 15) {
        score = 10, shade = 12 - c * 6.0 / w;  // base rule, fading to the right
      } else if (r >= 16 && c % 5 == 0) {
        score = (c % 25 == 0) ? 15 : (r == 16 ? 12 : 0), shade = 16;  // ticks
      }
      if (score > 0) cands.push_back({c, r, score, -1, shade});
    }
  }
  auto tones = greyTones();
  return finish(w, h, count, cands, tones.data(), 31, salt);
}

// A round badge: outer ring, inner disc with a symbol cut out, rows 4..98 only.
OverlayImage makeEmblem(int w, int count, int symbol, uint32_t salt) {
  const int h = 100;
  std::vector<Candidate> cands;
  const double cx = (w - 1) / 2.0, cy = 51.0, R = 47.0;
  for (int r = 4; r <= 98; ++r) {
    for (int c = 0; c < w; ++c) {
      double dx = (c - cx) * R / cx, dy = r - cy;  // the rim touches the first and last columns
      double d = std::sqrt(dx * dx + dy * dy);
      if (d > R) continue;
      double ang = trig::atan2(dy, dx);
      bool inSymbol = false;
      switch (symbol) {
        case 0: inSymbol = std::fabs(dx) < 7 || std::fabs(dy) < 7; break;           // cross
        case 1: inSymbol = std::fabs(std::fabs(dx) + std::fabs(dy) - 22) < 5; break;  // diamond
        case 2: inSymbol = std::fabs(trig::sin(ang * 3.0)) * 24 > d - 4 && d < 28; break;  // trefoil
        default: inSymbol = std::fabs(dy + dx * 0.55) < 6 || std::fabs(dy - dx * 0.55) < 6; break;
      }
      // The dark gap and the symbol are kept last, in the darkest purple, so the badge reads
      // as a ring around an engraved disc whatever the pixel budget.
      int score = 0;
      bool engraved = false;
      if (d > R - 6) score = 50;                       // outer ring
      else if (d > R - 9) score = 2, engraved = true;  // gap
      else if (!inSymbol) score = 40 - static_cast<int>(d / 4);
      else score = 1, engraved = true;
      // Shade: purple at the rim and lower left, orange at the upper right and centre.
      double light = 0.5 - 0.35 * (dy / R) + 0.25 * (dx / R) - 0.3 * (d / R) + (d > R - 6 ? 0.25 : 0.0);
      // The engraved parts keep the darkest purple; the rest spread over the other 14.
      cands.push_back({c, r, score, engraved ? 0 : -1, light});
    }
  }
  auto tones = emblemTones();
  return finish(w, h, count, cands, tones.data(), 15, salt);
}

// A 5x7 uppercase font for the word logos, rows top to bottom, bit 4 = left column.
const uint8_t* glyph5x7(char ch) {
  static const struct {
    char ch;
    uint8_t rows[7];
  } font[] = {
      {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
      {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
      {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
      {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
      {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
      {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
      {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}}, {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
      {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
  };
  for (const auto& g : font)
    if (g.ch == ch) return g.rows;
  return font[0].rows;
}

// A short word in thick pixel letters with a bevel: white top edges, steel blue below.
OverlayImage makeWord(const char* word, int w, int h, int count, uint32_t salt) {
  const int n = static_cast<int>(strlen(word));
  // Letter cell: 5 font columns scaled to fill the width, 7 rows scaled to the height.
  std::vector<Candidate> cands;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      // Map into letter space: 5 font columns per letter and a one-column gap between letters.
      double fx = c * (n * 6.0 - 1.0) / w;
      int letter = static_cast<int>(fx / 6.0);
      double inLetter = fx - letter * 6.0;
      if (letter >= n || inLetter >= 5.0) {
        continue;
      }
      double fy = r * 7.0 / h;
      int gx = static_cast<int>(inLetter), gy = static_cast<int>(fy);
      const uint8_t* rows = glyph5x7(word[letter]);
      bool on = rows[gy] >> (4 - gx) & 1;
      if (!on) continue;
      bool topEdge = gy == 0 || !(rows[gy - 1] >> (4 - gx) & 1);
      double sub = fy - gy;
      int tone = static_cast<int>(6 - fy * 6.0 / 7.0);  // white at the top, blue at the bottom
      if (topEdge && sub < 0.35) tone = 6;
      cands.push_back({c, r, 10, std::clamp(tone, 0, 6), 0.0});
    }
  }
  // Letters may hold fewer or more pixels than the picture's count: a drop shadow below and
  // right of each letter supplies more, lowest priority.
  std::vector<Candidate> extra;
  std::vector<uint8_t> taken(static_cast<size_t>(w * h), 0);
  for (const Candidate& k : cands) taken[k.r * w + k.c] = 1;
  for (const Candidate& k : cands) {
    for (int d = 1; d <= 3; ++d) {
      int c = k.c + d, r = k.r + d;
      if (c < w && r < h && !taken[r * w + c]) {
        taken[r * w + c] = 1;
        extra.push_back({c, r, 4 - d, 0, 0.0});
      }
    }
  }
  cands.insert(cands.end(), extra.begin(), extra.end());
  auto tones = wordTones();
  return finish(w, h, count, cands, tones.data(), 7, salt);
}

std::array<OverlayImage, OVERLAY_COUNT> buildAll() {
  std::array<OverlayImage, OVERLAY_COUNT> all;
  all[OVERLAY_RINGS] = makeRings();
  all[OVERLAY_READOUT_A] = makeReadout(240, 969, 21);
  all[OVERLAY_READOUT_B] = makeReadout(245, 1156, 22);
  all[OVERLAY_EMBLEM_A] = makeEmblem(99, 4671, 0, 31);
  all[OVERLAY_EMBLEM_B] = makeEmblem(96, 5479, 1, 32);
  all[OVERLAY_EMBLEM_C] = makeEmblem(95, 4620, 2, 33);
  all[OVERLAY_EMBLEM_D] = makeEmblem(98, 5477, 3, 34);
  all[OVERLAY_WORD_A] = makeWord("ION", 32, 24, 384, 41);
  all[OVERLAY_WORD_B] = makeWord("FLUX", 55, 19, 578, 42);
  all[OVERLAY_WORD_C] = makeWord("VECTOR", 77, 24, 817, 43);
  all[OVERLAY_WORD_D] = makeWord("ORB", 33, 16, 306, 44);
  return all;
}

}  // namespace

const OverlayImage& overlayImage(OverlayId id) {
  static const std::array<OverlayImage, OVERLAY_COUNT> images = buildAll();
  return images[id];
}

void drawOverlay(OverlayId id, uint32_t* frame, int x, int y) {
  const OverlayImage& img = overlayImage(id);
  uint32_t* base = frame + y * kFrameWidth + x;
  for (const OverlayPixel& p : img.pixels) base[p.offset] = p.colour;
}
