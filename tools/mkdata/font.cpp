// Glyph drawings of the builder's font and their smooth rendering.
#include "tools/mkdata/font.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "tools/mkdata/mkmath.h"

namespace mkdata {

namespace {

// Each glyph: 7 rows of 5 cells, '#' on.
const std::map<char, const char*>& glyphs() {
  // Built once on the first call and shared afterwards. Each string holds 35 characters: the 7
  // rows of 5 cells one after another, so the cell at row r, column c is character r*5+c.
  static const std::map<char, const char*> g = {
      {'A', " ### #   ##   #######   ##   ##   #"},
      {'B', "#### #   ##   ##### #   ##   ##### "},
      {'C', " ### #   ##    #    #    #   # ### "},
      {'D', "#### #   ##   ##   ##   ##   ##### "},
      {'E', "######    #    #### #    #    #####"},
      {'F', "######    #    #### #    #    #    "},
      {'G', " ### #   ##    #  ###   ##   # ####"},
      {'H', "#   ##   ##   #######   ##   ##   #"},
      {'I', " ###   #    #    #    #    #   ### "},
      {'J', "  ###   #    #    #    ##   # ###  "},
      {'K', "#   ##  # # #  ##   # #  #  # #   #"},
      {'L', "#    #    #    #    #    #    #####"},
      {'M', "#   ### ### # ##   ##   ##   ##   #"},
      {'N', "#   ###  ## # ##  ###   ##   ##   #"},
      {'O', " ### #   ##   ##   ##   ##   # ### "},
      {'P', "#### #   ##   ##### #    #    #    "},
      {'Q', " ### #   ##   ##   ## # ##  #  ## #"},
      {'R', "#### #   ##   ##### # #  #  # #   #"},
      {'S', " #####    #     ###     #    ##### "},
      {'T', "#####  #    #    #    #    #    #  "},
      {'U', "#   ##   ##   ##   ##   ##   # ### "},
      {'V', "#   ##   ##   ##   # # #  # #   #  "},
      {'W', "#   ##   ##   ##   ## # ### ###   #"},
      {'X', "#   # # #  # #   #   # #  # # #   #"},
      {'Y', "#   ##   # # #   #    #    #    #  "},
      {'Z', "#####    #   #   #   #   #    #####"},
      {'0', " ### #   ##  ### # ###  ##   # ### "},
      {'1', "  #   ##  # #    #    #    #  #####"},
      {'2', " ### #   #    #  ##  #   #    #####"},
      {'3', " ### #   #    #  ##     ##   # ### "},
      {'4', "   #   ##  # # #  # #####   #    # "},
      {'5', "######    ####     #    ##   # ### "},
      {'6', "  ##  #   #    #### #   ##   # ### "},
      {'7', "#####    #   #   #   #    #    #   "},
      {'8', " ### #   ##   # ### #   ##   # ### "},
      {'9', " ### #   ##   # ####    #   #  ##  "},
      {'.', "                         ##   ##   "},
      {',', "                    ##   ##   #   #"},
      {'!', "  #    #    #    #    #         #  "},
      {'?', " ### #   #    #   #    #         # "},
      {'-', "               ###                 "},
      {':', "      ##   ##         ##   ##      "},
      {'\'', "  #    #   #                       "},
      {'/', "    #    #   #   #   #   #    #    "},
      {'+', "       #    #  #####  #    #       "},
      {'*', "       # # # ### ##### ### # # #   "},
      {'&', " ##  #  # #  #  ## # #  # #  #  # #"},
      {'(', "   #   #   #    #    #     #     # "},
      {')', " #     #     #    #    #   #   #   "},
      {'@', " ### #   ## ####  ## ####    # ### "},
      {'#', " # # ##### # # # # ##### # #       "},
      {'=', "          #####     #####          "},
      {' ', "                                   "},
  };
  return g;
}

// Upper-cases through unsigned char so that negative char values are valid for toupper. Any
// character without an entry falls back to the space drawing, so callers always get a full
// 35-character string.
const char* glyph(char c) {
  auto it = glyphs().find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return it == glyphs().end() ? glyphs().at(' ') : it->second;
}

}  // namespace

// Each character takes 5 cells plus 1 cell of spacing, and the spacing after the last one is
// dropped: "AB" at scale 2 gives 2*6*2-2 = 22 pixels. Empty text is 0 wide.
int textWidth(const std::string& text, int scale) {
  return text.empty() ? 0 : static_cast<int>(text.size()) * 6 * scale - scale;
}

TextMask renderCells(const std::string& text) {
  TextMask m;
  // Kept at least 1 so that empty text still yields a valid 1x7 mask of zeros.
  m.w = std::max(1, textWidth(text, 1));
  m.h = 7;
  m.a.assign(static_cast<size_t>(m.w) * m.h, 0.0);
  for (size_t i = 0; i < text.size(); ++i) {
    const char* g = glyph(text[i]);
    // Glyph i starts at column i*6, and because the scale is 1 each cell is exactly one pixel.
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c)
        if (g[r * 5 + c] == '#') m.a[static_cast<size_t>(r) * m.w + i * 6 + c] = 1.0;
  }
  return m;
}

TextMask renderText(const std::string& text, int scale, double roundness) {
  TextMask m;
  m.w = std::max(1, textWidth(text, scale));
  m.h = 7 * scale;
  // Hard cells first, then a blur and a soft threshold: convex corners round off and the
  // diagonal steps of the drawings join into strokes.
  TextMask hard{m.w, m.h, std::vector<double>(static_cast<size_t>(m.w) * m.h, 0.0)};
  for (size_t i = 0; i < text.size(); ++i) {
    const char* g = glyph(text[i]);
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c) {
        if (g[r * 5 + c] != '#') continue;
        // Each on cell fills a scale-by-scale block whose top-left pixel is at column i*6*scale +
        // c*scale and row r*scale.
        int x0 = static_cast<int>(i) * 6 * scale + c * scale, y0 = r * scale;
        for (int y = y0; y < y0 + scale; ++y)
          for (int x = x0; x < x0 + scale && x < m.w; ++x) hard.a[static_cast<size_t>(y) * m.w + x] = 1.0;
      }
  }
  // The blur radius is scale*roundness truncated, and at least 1. Scale 4 with the default 0.35
  // gives 1.4, so 1; scale 10 gives 3. A larger radius rounds corners more.
  int radius = std::max(1, static_cast<int>(scale * roundness));
  TextMask soft = blur(hard, radius);
  m.a.resize(soft.a.size());
  // Inside a solid stroke the blur leaves 1, so those pixels stay fully on. Pixels at an edge or a
  // convex corner see fewer on neighbours and fall into or below the 0.38..0.62 band.
  for (size_t i = 0; i < soft.a.size(); ++i) m.a[i] = m::smoothstep(0.38, 0.62, soft.a[i]);
  return m;
}

// Separable box blur: a horizontal pass from in into tmp, then a vertical pass over tmp into out,
// each averaging 2*radius+1 samples. Samples outside the mask read as 0 through at() but still
// count in the divisor, so coverage fades towards the borders. With radius 1, a lone on pixel
// becomes a 3x3 patch of 1/9.
TextMask blur(const TextMask& in, int radius) {
  TextMask tmp = in, out = in;
  const int n = 2 * radius + 1;
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      double s = 0;
      for (int k = -radius; k <= radius; ++k) s += in.at(x + k, y);
      tmp.a[static_cast<size_t>(y) * in.w + x] = s / n;
    }
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      double s = 0;
      for (int k = -radius; k <= radius; ++k) s += tmp.at(x, y + k);
      out.a[static_cast<size_t>(y) * in.w + x] = s / n;
    }
  return out;
}

// Each pixel takes the largest value within a disc of the given radius, that is, offsets with
// dx*dx+dy*dy <= radius*radius, reading 0 outside the mask. Radius 1 covers the pixel and its four
// direct neighbours but not the diagonals; radius 0 copies the mask.
TextMask dilate(const TextMask& in, int radius) {
  TextMask out = in;
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      double best = 0;
      for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
          if (dx * dx + dy * dy > radius * radius) continue;
          best = std::max(best, in.at(x + dx, y + dy));
        }
      out.a[static_cast<size_t>(y) * in.w + x] = best;
    }
  return out;
}

}  // namespace mkdata
