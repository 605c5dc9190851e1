/*
 * Tests a bitmap font whose glyphs are rows of five-bit masks in a fixed cell, with text metrics,
 * drawing and clipping. Glyph checks walk every printable character; metric checks show a cell 6
 * pixels wide and 10 high, times the scale. Drawing is compared pixel by pixel with referenceDraw,
 * a slow per-bit version, inside a sentinel-filled guard band that exposes any write outside the
 * view. A hand-checked letter A anchors the reference itself.
 */
#include "platform/bitmapfont.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace bitmapfont;

namespace {

// A glyph's rows become a string so glyphs can be compared and kept in a set.
std::string glyphKey(const uint8_t* rows) { return std::string(rows, rows + kCellHeight); }

TEST(BitmapFont, EveryPrintableGlyphIsDefinedAndDistinct) {
  std::set<std::string> seen;
  for (int c = kFirstChar; c <= kLastChar; ++c) {
    const uint8_t* rows = glyphRows(static_cast<char>(c));
    int ink = 0;
    for (int r = 0; r < kCellHeight; ++r) {
      // Only the low five bits may be set: the sixth column is the gap between letters.
      EXPECT_EQ(rows[r] & ~0x1F, 0) << "glyph " << c << " inks past its five columns";
      // popcount counts the lit pixels in one row.
      ink += __builtin_popcount(rows[r]);
    }
    // The last row must stay empty, leaving a gap between lines.
    EXPECT_EQ(rows[kCellHeight - 1], 0) << "glyph " << c << " uses the line gap";
    if (c == ' ') {
      EXPECT_EQ(ink, 0);
    } else {
      EXPECT_GT(ink, 0) << "glyph '" << static_cast<char>(c) << "' is blank";
    }
    // insert returns false in .second when an equal glyph is already in the set, so a repeat fails
    // here.
    EXPECT_TRUE(seen.insert(glyphKey(rows)).second)
        << "glyph '" << static_cast<char>(c) << "' repeats another";
  }
  // Outside the printable range: one replacement glyph, unlike any printable one.
  const std::string box = glyphKey(glyphRows('\x7F'));
  // NUL, DEL and 0xE9 all fall outside the printable range and must show the same box glyph.
  EXPECT_EQ(glyphKey(glyphRows('\0')), box);
  EXPECT_EQ(glyphKey(glyphRows('\xE9')), box);
  EXPECT_EQ(seen.count(box), 0u);
}

TEST(BitmapFont, TextMetrics) {
  EXPECT_EQ(textWidth(""), 0);
  EXPECT_EQ(textHeight(""), 0);
  // Width is 6 per character: OK gives 12.
  EXPECT_EQ(textWidth("OK"), 12);
  // Width is that of the longest line: cde gives 3 * 6 = 18, and the trailing newline adds none.
  EXPECT_EQ(textWidth("ab\ncde\n"), 18);
  EXPECT_EQ(textHeight("ab\ncde"), 20);
  // Scale multiplies both sizes: abc at 3 is 3 * 6 * 3 = 54, and one line at scale 2 is 10 * 2 =
  // 20.
  EXPECT_EQ(textWidth("abc", 3), 54);
  EXPECT_EQ(textHeight("a", 2), 20);
}

// Draws the glyphs' bits by hand, the straightforward way, for comparison.
void referenceDraw(std::vector<uint32_t>& buf, int w, int h, int x, int y, const std::string& s,
                   uint32_t colour, int scale) {
  int penX = x, penY = y;
  for (char c : s) {
    // A newline returns the pen to the starting x and moves it down one cell height times the
    // scale.
    if (c == '\n') {
      penX = x;
      penY += kCellHeight * scale;
      continue;
    }
    const uint8_t* rows = glyphRows(c);
    for (int r = 0; r < kCellHeight; ++r)
      for (int col = 0; col < kGlyphWidth; ++col)
        if (rows[r] & (0x10 >> col))
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) {
              int px = penX + col * scale + dx, py = penY + r * scale + dy;
              // Each pixel is clipped by itself, which is simple but slow.
              if (px >= 0 && py >= 0 && px < w && py < h) buf[py * w + px] = colour;
            }
    // The pen moves a full cell, five glyph columns plus the gap, times the scale.
    penX += kCellWidth * scale;
  }
}

TEST(BitmapFont, DrawsExactlyTheGlyphBitsAndClipsAtEveryEdge) {
  // A 40x24 view inside a larger buffer: the pitch is wider than the view and a guard band of
  // sentinel words surrounds it, so any write outside the view shows.
  constexpr int kW = 40, kH = 24, kGuard = 8, kStride = kW + 2 * kGuard;
  constexpr uint32_t kSentinel = 0xDEADBEEF, kPaper = 0x00123456, kInk = 0x00ABCDEF;
  struct Case {
    int x, y, scale;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, 1, "Ag"},         {3, 2, 1, "x\ny"},        {-3, -4, 1, "Wq"},
      {kW - 4, kH - 6, 1, "MM"}, {-7, 5, 1, "~|"},         {kW - 1, 0, 1, "#"},
      {5, -9, 1, "j"},         {-5, -5, 2, "Hi"},        {30, 15, 3, "@"},
      {-100, 3, 1, "far"},     {INT_MIN, INT_MIN, 1, "x"}, {INT_MAX - 3, INT_MAX - 3, 4, "x"},
      {-1000000, 0, 1000, "x"}, {0, 0, 1, "\x01\x7F"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << "at " << tc.x << "," << tc.y << " x" << tc.scale << " '"
                                    << tc.text << "'");
    std::vector<uint32_t> buf(kStride * (kH + 2 * kGuard), kSentinel);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) buf[(y + kGuard) * kStride + x + kGuard] = kPaper;
    // The pitch is passed in bytes, 4 per pixel, and the origin points past the guard band to the
    // view's first pixel.
    drawText(&buf[kGuard * kStride + kGuard], kW, kH, kStride * 4, tc.x, tc.y, tc.text, kInk,
             tc.scale);

    std::vector<uint32_t> want(kW * kH, kPaper);
    // The far-off placements, such as INT_MIN or INT_MAX - 3, lie wholly outside the view, so the
    // expected view stays all paper and the reference is not run there.
    if (tc.x > -100000 && tc.x < 100000 && tc.y > -100000 && tc.y < 100000)
      referenceDraw(want, kW, kH, tc.x, tc.y, tc.text, kInk, tc.scale);
    int mismatches = 0;
    // Outside the view every word must still hold the sentinel.
    for (int y = 0; y < kH + 2 * kGuard; ++y) {
      for (int x = 0; x < kStride; ++x) {
        const bool inside = y >= kGuard && y < kGuard + kH && x >= kGuard && x < kGuard + kW;
        const uint32_t expected = inside ? want[(y - kGuard) * kW + (x - kGuard)] : kSentinel;
        mismatches += buf[y * kStride + x] != expected;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(BitmapFont, TheLetterAInkIsWhereItsRowsSay) {
  // Guards the reference above against sharing a mistake with the drawing code: the top row of
  // 'A' is the three middle columns.
  uint32_t buf[6 * 10] = {};
  // A 6 by 10 buffer with a 24-byte pitch holds exactly one cell; row 0 of A is the middle three
  // columns and row 3 is all five.
  drawText(buf, 6, 10, 6 * 4, 0, 0, "A", 1);
  EXPECT_EQ(std::vector<uint32_t>(buf, buf + 6), (std::vector<uint32_t>{0, 1, 1, 1, 0, 0}));
  EXPECT_EQ(std::vector<uint32_t>(buf + 18, buf + 24), (std::vector<uint32_t>{1, 1, 1, 1, 1, 0}));
}

// A null buffer, a zero width and a scale of 0 or -2 must each draw nothing, so the pixel keeps
// its 7.
TEST(BitmapFont, NothingToDrawIntoIsHarmless) {
  uint32_t px = 7;
  drawText(nullptr, 10, 10, 40, 0, 0, "A", 1);
  drawText(&px, 0, 1, 4, 0, 0, "A", 1);
  drawText(&px, 1, 1, 4, 0, 0, "A", 1, 0);
  drawText(&px, 1, 1, 4, 0, 0, "A", 1, -2);
  EXPECT_EQ(px, 7u);
}

}  // namespace
