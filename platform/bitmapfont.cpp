/*
 * Turns the character-art table below into a packed font at compile time and serves it to the
 * measuring and drawing functions. packFont checks each art row and the table's order, and stores
 * ten row bytes per glyph in kFont, with the replacement glyph last. glyphRows maps a character to
 * its ten bytes in kFont. textWidth and textHeight count cells and lines, and drawText walks the
 * same cells with a pen, scaling each set bit into a clipped square of pixels.
 */
#include "platform/bitmapfont.h"

#include <array>
#include <cstddef>

namespace bitmapfont {
namespace {

// Each glyph is drawn as rows of '#' (ink) and ' ' (paper), five characters wide; rows not given
// are empty. The table is packed into bits at compile time, and a malformed row or a character
// out of order stops the build.
struct GlyphArt {
  // The character this art is for; packFont checks it against the table position, except for the
  // final replacement entry.
  char c;
  // Rows left out of an initializer are null pointers, which packRow packs as an empty row.
  const char* rows[kCellHeight];
};

// Entries must run in character order from kFirstChar with no gaps, because packFont and glyphRows
// find a glyph by position alone. The one extra entry after '~' sits at index kGlyphCount.
constexpr GlyphArt kArt[] = {
    {' ', {}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'"', {" # # ", " # # ", " # # "}},
    {'#', {" # # ", " # # ", "#####", " # # ", "#####", " # # ", " # # "}},
    {'$', {"  #  ", " ####", "# #  ", " ### ", "  # #", "#### ", "  #  "}},
    {'%', {"##   ", "##  #", "   # ", "  #  ", " #   ", "#  ##", "   ##"}},
    {'&', {" ##  ", "#  # ", "# #  ", " #   ", "# # #", "#  # ", " ## #"}},
    {'\'', {"  #  ", "  #  ", " #   "}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
    {'*', {"     ", "  #  ", "# # #", " ### ", "# # #", "  #  "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  "}},
    {',', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  ", "  #  ", " #   "}},
    {'-', {"     ", "     ", "     ", "#####"}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {':', {"     ", "     ", " ##  ", " ##  ", "     ", " ##  ", " ##  "}},
    {';', {"     ", "     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "  #  ", " #   "}},
    {'<', {"   # ", "  #  ", " #   ", "#    ", " #   ", "  #  ", "   # "}},
    {'=', {"     ", "     ", "#####", "     ", "#####"}},
    {'>', {"#    ", " #   ", "  #  ", "   # ", "  #  ", " #   ", "#    "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {'@', {" ### ", "#   #", "    #", " ## #", "# # #", "# # #", " ### "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"###  ", "#  # ", "#   #", "#   #", "#   #", "#  # ", "###  "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'[', {" ### ", " #   ", " #   ", " #   ", " #   ", " #   ", " #   ", " #   ", " ### "}},
    {'\\', {"#    ", "#    ", " #   ", "  #  ", "   # ", "    #", "    #"}},
    {']', {" ### ", "   # ", "   # ", "   # ", "   # ", "   # ", "   # ", "   # ", " ### "}},
    {'^', {"  #  ", " # # ", "#   #"}},
    {'_', {"     ", "     ", "     ", "     ", "     ", "     ", "     ", "     ", "#####"}},
    {'`', {" #   ", "  #  ", "   # "}},
    {'a', {"     ", "     ", " ### ", "    #", " ####", "#   #", " ####"}},
    {'b', {"#    ", "#    ", "# ## ", "##  #", "#   #", "#   #", "#### "}},
    {'c', {"     ", "     ", " ### ", "#    ", "#    ", "#   #", " ### "}},
    {'d', {"    #", "    #", " ## #", "#  ##", "#   #", "#   #", " ####"}},
    {'e', {"     ", "     ", " ### ", "#   #", "#####", "#    ", " ### "}},
    {'f', {"  ## ", " #  #", " #   ", "###  ", " #   ", " #   ", " #   "}},
    {'g', {"     ", "     ", " ####", "#   #", "#   #", "#   #", " ####", "    #", " ### "}},
    {'h', {"#    ", "#    ", "# ## ", "##  #", "#   #", "#   #", "#   #"}},
    {'i', {"  #  ", "     ", " ##  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'j', {"   # ", "     ", "  ## ", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'k', {"#    ", "#    ", "#  # ", "# #  ", "##   ", "# #  ", "#  # "}},
    {'l', {" ##  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'m', {"     ", "     ", "## # ", "# # #", "# # #", "# # #", "# # #"}},
    {'n', {"     ", "     ", "# ## ", "##  #", "#   #", "#   #", "#   #"}},
    {'o', {"     ", "     ", " ### ", "#   #", "#   #", "#   #", " ### "}},
    {'p', {"     ", "     ", "#### ", "#   #", "#   #", "#   #", "#### ", "#    ", "#    "}},
    {'q', {"     ", "     ", " ####", "#   #", "#   #", "#   #", " ####", "    #", "    #"}},
    {'r', {"     ", "     ", "# ## ", "##  #", "#    ", "#    ", "#    "}},
    {'s', {"     ", "     ", " ####", "#    ", " ### ", "    #", "#### "}},
    {'t', {" #   ", " #   ", "###  ", " #   ", " #   ", " #  #", "  ## "}},
    {'u', {"     ", "     ", "#   #", "#   #", "#   #", "#  ##", " ## #"}},
    {'v', {"     ", "     ", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'w', {"     ", "     ", "#   #", "#   #", "# # #", "# # #", " # # "}},
    {'x', {"     ", "     ", "#   #", " # # ", "  #  ", " # # ", "#   #"}},
    {'y', {"     ", "     ", "#   #", "#   #", "#   #", "#   #", " ####", "    #", " ### "}},
    {'z', {"     ", "     ", "#####", "   # ", "  #  ", " #   ", "#####"}},
    {'{', {"   ##", "  #  ", "  #  ", " #   ", "  #  ", "  #  ", "   ##"}},
    {'|', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'}', {"##   ", "  #  ", "  #  ", "   # ", "  #  ", "  #  ", "##   "}},
    {'~', {"     ", "     ", " #   ", "# # #", "   # "}},
    // Stands for every character outside the printable range.
    {'\0', {"#####", "#   #", "#   #", "#   #", "#   #", "#   #", "#####"}},
};

// 126 - 32 + 1 = 95 printable characters.
constexpr int kGlyphCount = kLastChar - kFirstChar + 1;
// 95 printable glyphs plus the replacement glyph make 96 entries; adding or dropping an entry
// stops the build here.
static_assert(sizeof(kArt) / sizeof(kArt[0]) == kGlyphCount + 1, "one glyph per printable character");

// Packs one art row into the low five bits, with column 0 in bit 4. For example "# ## " sets bits
// 4, 2 and 1, giving 16 + 4 + 2 = 22.
constexpr uint8_t packRow(const char* row) {
  if (!row) return 0;
  uint8_t bits = 0;
  for (int x = 0; x < kGlyphWidth; ++x) {
    if (row[x] == '#') {
      bits |= static_cast<uint8_t>(1u << (kGlyphWidth - 1 - x));
    } else if (row[x] != ' ') {
      // A throw cannot appear in a constant expression, so reaching it during the compile-time
      // packing of kFont is a build error, not a run-time exception. A row shorter than five
      // characters also lands here, because its '\0' is neither '#' nor ' '.
      throw "glyph rows are five characters of '#' and ' '";
    }
  }
  // Catches rows longer than five characters, which the column loop alone would accept.
  if (row[kGlyphWidth] != '\0') throw "glyph rows are five characters of '#' and ' '";
  return bits;
}

// 96 glyphs of 10 rows each give 960 bytes. Glyph g starts at g * kCellHeight.
constexpr std::array<uint8_t, (kGlyphCount + 1) * kCellHeight> packFont() {
  std::array<uint8_t, (kGlyphCount + 1) * kCellHeight> out{};
  // The bound is inclusive so that the replacement entry is packed too. The order check skips that
  // entry, whose character is '\0'.
  for (int g = 0; g <= kGlyphCount; ++g) {
    const GlyphArt& art = kArt[g];
    if (g < kGlyphCount && art.c != static_cast<char>(kFirstChar + g)) throw "glyphs out of order";
    for (int r = 0; r < kCellHeight; ++r) out[g * kCellHeight + r] = packRow(art.rows[r]);
  }
  return out;
}

// constexpr forces packFont to run at compile time, which is what makes its throws compile errors.
constexpr auto kFont = packFont();

}  // namespace

const uint8_t* glyphRows(char c) {
  // Where char is signed, bytes above 127 are negative and fall below kFirstChar, so they take the
  // replacement glyph as control characters do. For example 'A' (65) gives index 33, so its rows
  // start at byte 330.
  int index = (c >= kFirstChar && c <= kLastChar) ? c - kFirstChar : kGlyphCount;
  return &kFont[static_cast<size_t>(index) * kCellHeight];
}

int textWidth(std::string_view text, int scale) {
  // Counts are in characters, not pixels. Every non-newline character, including one drawn as the
  // replacement box, takes one cell, matching drawText's pen advance.
  size_t longest = 0, line = 0;
  for (char c : text) {
    if (c == '\n') {
      // A trailing '\n' adds no width; empty text gives 0. For example "ab\ncde" at scale 2 gives
      // 3 * 6 * 2 = 36.
      line = 0;
    } else if (++line > longest) {
      longest = line;
    }
  }
  return static_cast<int>(longest) * kCellWidth * scale;
}

int textHeight(std::string_view text, int scale) {
  // Empty text has no line; any other text has one line more than its newlines. A trailing '\n'
  // therefore counts as an empty last line: "ab\n" gives 2 * 10 = 20 at scale 1.
  if (text.empty()) return 0;
  int lines = 1;
  for (char c : text) lines += c == '\n';
  return lines * kCellHeight * scale;
}

void drawText(uint32_t* pixels, int width, int height, int pitch, int x, int y,
              std::string_view text, uint32_t colour, int scale) {
  // Checked before any arithmetic, so a zero scale never yields zero-sized cells and a negative
  // one never turns the clipping bounds around.
  if (!pixels || width <= 0 || height <= 0 || scale <= 0) return;
  // 64-bit positions: long lines or far-off origins must clip, not wrap around.
  const int64_t cell = int64_t{kCellWidth} * scale;
  const int64_t lineStep = int64_t{kCellHeight} * scale;
  int64_t penX = x, penY = y;
  for (char c : text) {
    if (c == '\n') {
      penX = x;
      penY += lineStep;
      continue;
    }
    // A glyph cell entirely outside the buffer is skipped without looking up its rows. The pen
    // still advances below, so later characters keep their places.
    const bool visible = penX < width && penX + cell > 0 && penY < height && penY + lineStep > 0;
    if (visible) {
      const uint8_t* rows = glyphRows(c);
      for (int r = 0; r < kCellHeight; ++r) {
        // An empty row writes nothing; rows 7 to 9 of most glyphs are empty, so this saves the
        // column loop.
        if (!rows[r]) continue;
        const int64_t top = penY + int64_t{r} * scale;
        // Clamps the font row's scale-pixel band to 0..height. A band that lies wholly outside
        // gives y0 >= y1, and its loop runs zero times.
        const int64_t y0 = top < 0 ? 0 : top;
        const int64_t y1 = top + scale > height ? height : top + scale;
        for (int col = 0; col < kGlyphWidth; ++col) {
          // Tests the same bit packRow set for this column: column 0 is bit 4, column 4 is bit 0.
          if (!(rows[r] & (1u << (kGlyphWidth - 1 - col)))) continue;
          const int64_t left = penX + int64_t{col} * scale;
          const int64_t x0 = left < 0 ? 0 : left;
          // Horizontal clamp, as for rows. With scale 3 and penX = -4, column 1 starts at -1 and
          // covers pixels 0 and 1 only.
          const int64_t x1 = left + scale > width ? width : left + scale;
          for (int64_t py = y0; py < y1; ++py) {
            // pitch is in bytes, so the row address is computed on a byte pointer before it is
            // taken as 32-bit pixels. A pitch wider than width * 4 is allowed.
            uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                                        py * static_cast<int64_t>(pitch));
            for (int64_t px = x0; px < x1; ++px) row[px] = colour;
          }
        }
      }
    }
    // One cell per character, drawn or not, as textWidth assumes.
    penX += cell;
  }
}

}  // namespace bitmapfont
