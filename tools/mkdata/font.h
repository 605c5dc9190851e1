// The builder's own display font: 5x7 glyph drawings rendered at any scale as smooth, rounded
// strokes, for the greetings, the credits and the title pictures.
#pragma once

#include <string>
#include <vector>

namespace mkdata {

// Coverage (0..1) of a line of text, one value per pixel, rows top first.
struct TextMask {
  int w = 0, h = 0;
  std::vector<double> a;
  double at(int x, int y) const {
    return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0 : a[static_cast<size_t>(y) * w + x];
  }
};

// `scale` pixels per glyph cell; glyphs are 5 cells wide and 7 high with one cell of spacing.
// Letters are upper-cased; unknown characters render as a space.
TextMask renderText(const std::string& text, int scale, double roundness = 0.35);
// The bare glyph cells of `text`, one pixel per cell (1 on, 0 off), 7 rows high.
TextMask renderCells(const std::string& text);
// Width in pixels of `text` at `scale`.
int textWidth(const std::string& text, int scale);

// The same mask grown by `radius` pixels (for outlines and glows), values 0..1.
TextMask dilate(const TextMask& m, int radius);
// A box blur of `radius` pixels.
TextMask blur(const TextMask& m, int radius);

}  // namespace mkdata
