// The program's own bitmap font: printable ASCII (32 to 126) in fixed 6x10 cells, drawn into
// 32-bit pixel buffers (0x00RRGGBB words, rows `pitch` bytes apart). Used by the start-up dialog
// and by the show's text overlays.
//
// A glyph is at most 5 pixels wide, leaving one column of spacing in its 6-pixel advance. Rows
// 0-6 hold capitals and digits (the baseline is below row 6), rows 7-8 descenders, row 9 stays
// empty so that lines set 10 pixels apart do not touch.
#pragma once

#include <cstdint>
#include <string_view>

namespace bitmapfont {

inline constexpr int kCellWidth = 6;    // advance per character, pixels
inline constexpr int kCellHeight = 10;  // line height, pixels
inline constexpr int kGlyphWidth = 5;   // inked columns at most
inline constexpr int kBaseline = 7;     // first row below the capitals
inline constexpr char kFirstChar = 32;
inline constexpr char kLastChar = 126;

// The kCellHeight rows of `c`; bit 4 of a row is the leftmost column, bit 0 the fifth.
// Characters outside 32..126 give the replacement glyph (a hollow box).
const uint8_t* glyphRows(char c);

// Width in pixels of the longest line of `text` ('\n' starts a new line) at `scale`.
int textWidth(std::string_view text, int scale = 1);
// Height in pixels of `text`: kCellHeight * scale per line.
int textHeight(std::string_view text, int scale = 1);

// Draws `text` with its top-left corner at (x, y), each font pixel as a scale x scale square of
// `colour`; only inked pixels are written. '\n' goes back to x one line down. Everything outside
// the buffer (0..width-1, 0..height-1) is clipped, including text that starts at negative
// coordinates. `pitch` is in bytes. A null buffer, non-positive size or scale draws nothing.
void drawText(uint32_t* pixels, int width, int height, int pitch, int x, int y,
              std::string_view text, uint32_t colour, int scale = 1);

}  // namespace bitmapfont
