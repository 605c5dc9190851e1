// Text members: the greetings and credits images (the builder's own font), the ANSI end screen
// and the window icon.
#include <algorithm>
#include <cstring>

#include "tools/mkdata/font.h"
#include "tools/mkdata/gen.h"
#include "tools/mkdata/mkmath.h"

namespace mkdata {

namespace {

Col clamp01(Col c) { return {m::clamp(c.r, 0, 1), m::clamp(c.g, 0, 1), m::clamp(c.b, 0, 1)}; }

// Draws text with a vertical gradient and a dark outline onto a canvas.
void drawText(Canvas& c, const std::string& s, int scale, int x, int y, Col top, Col bottom,
              Col outline) {
  TextMask t = renderText(s, scale);
  TextMask o = dilate(t, std::max(1, scale / 2));
  const int pad = std::max(1, scale / 2);
  for (int j = -pad; j < t.h + pad; ++j)
    for (int i = -pad; i < t.w + pad; ++i) {
      int px = x + i, py = y + j;
      if (px < 0 || py < 0 || px >= c.w || py >= c.h) continue;
      Col& p = c.at(px, py);
      p = mixc(p, outline, o.at(i, j));
      double a = t.at(i, j);
      if (a > 0) {
        double edge = a - t.at(i, j - std::max(1, scale / 3));
        Col fill = mixc(top, bottom, m::clamp(double(j) / t.h, 0, 1)) + Col(1, 1, 1) * (0.4 * m::clamp(edge, 0, 1));
        p = mixc(p, clamp01(fill), a);
      }
    }
}

// ---- greetings: one long line of names, scrolled through the credits part's band --------------

// Two rows that scroll together; the first word of each row is lit differently.
const char* const kGreetRows[2] = {
    "GREETINGS TO   ASTRALIS + CORVID + BRASSWORKS + NIGHTJAR + PLUMBLINE",
    "      AND TO   VERDIGRIS + QUARTERTONE + HEXAGRAM KIDS + LOWTIDE",
};

ImageFile makeGreetings() {
  const int scale = 4;
  const int rowH = 7 * scale + 12;
  const int h = 2 * rowH + 12;
  const int w = std::max(textWidth(kGreetRows[0], scale), textWidth(kGreetRows[1], scale)) + 40;
  Canvas c(w, h);  // black: the first pixel's colour fills the band around the image
  // Thin rules above and below.
  for (int x = 0; x < w; ++x)
    for (int y : {2, h - 3}) c.at(x, y) = hexc(0x5a3a7a) * (0.6 + 0.4 * m::sin(x * 0.05));
  for (int row = 0; row < 2; ++row) {
    TextMask t = renderText(kGreetRows[row], scale);
    TextMask o = dilate(t, 2);
    const int ox = 20, oy = 10 + row * rowH;
    const int header = textWidth("GREETINGS TO", scale);
    for (int j = -2; j < t.h + 2; ++j)
      for (int i = -2; i < t.w + 2; ++i) {
        int px = ox + i, py = oy + j;
        if (px < 0 || px >= w || py < 1 || py >= h) continue;
        Col& p = c.at(px, py);
        p = mixc(p, hexc(0x2a1038), o.at(i, j));
        double a = t.at(i, j);
        if (a <= 0) continue;
        // The band lets a third of the image's light through at most: the letters are as light
        // as they can be, tinted warm to cold along the row.
        double along = double(i) / t.w;
        Col topC = mixc(hexc(0xfff8e8), hexc(0xeefcff), along);
        Col botC = mixc(hexc(0xffd8a8), hexc(0xd0d8ff), along);
        if (i < header) topC = hexc(0xffffff), botC = hexc(0xf0f0f8);
        double edge = a - t.at(i, j - 2);
        Col fill = mixc(topC, botC, double(j) / t.h) + Col(1, 1, 1) * (0.45 * m::clamp(edge, 0, 1));
        p = mixc(p, clamp01(fill), a);
      }
  }
  Rgb32 img = toRgb32(c, 0);
  img.px[0] = 0;  // the band's fill colour
  return {encodePngRgb(img, false), img};
}

// ---- credits: 400x134 grey ----------------------------------------------------------------------

ImageFile makeCredits() {
  const int w = 400, h = 134;
  Canvas c(w, h);
  struct Line { const char* text; int scale; int y; };
  const Line lines[] = {
      {"QUILLIMAR 2.0", 3, 3},
      {"A VANTOR PRODUCTION", 2, 30},
      {"CODE ........ TALLOW", 2, 56},
      {"MUSIC ........ BRINE", 2, 74},
      {"GRAPHICS .... SORREL", 2, 92},
      {"THANKS FOR WATCHING!", 2, 117},
  };
  // White on black: the band passes a third of the image's light at most, so the letters are
  // full white and what is round them adds nothing.
  for (const Line& l : lines) {
    int tw = textWidth(l.text, l.scale);
    drawText(c, l.text, l.scale, (w - tw) / 2, l.y, Col(1, 1, 1), Col(1, 1, 1), Col(0, 0, 0));
  }
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
  Rgb32 preview{w, h, std::vector<uint32_t>(grey.size())};
  for (size_t i = 0; i < grey.size(); ++i) {
    const Col& p = c.px[i];
    double v = m::clamp(0.3 * p.r + 0.59 * p.g + 0.11 * p.b, 0, 1);
    grey[i] = static_cast<uint8_t>(v * 255 + 0.5);
    preview.px[i] = grey[i] * 0x010101u;
  }
  grey[0] = 0;
  preview.px[0] = 0;
  return {encodePngGrey(w, h, grey), preview};
}

// ---- ANSI end screen -----------------------------------------------------------------------------

constexpr size_t kAnsiSize = 1008;

// The title in half-block characters: each text row shows two rows of the 5x7 glyph cells.
std::string ansiTitle(const std::string& word) {
  static const char* const upper = "\xE2\x96\x80", *lower = "\xE2\x96\x84", *full = "\xE2\x96\x88";
  TextMask t = renderCells(word);
  // Text colours per row: a warm-to-pale gradient.
  static const char* const colours[4] = {"\x1b[1;33m", "\x1b[33m", "\x1b[1;31m", "\x1b[31m"};
  std::string out;
  for (int r = 0; r < 4; ++r) {
    std::string line = "  ";
    line += colours[r];
    std::string cells;
    for (int x = 0; x < t.w; ++x) {
      bool a = t.at(x, 2 * r) > 0.5, b = 2 * r + 1 < t.h && t.at(x, 2 * r + 1) > 0.5;
      cells += a && b ? full : a ? upper : b ? lower : " ";
    }
    while (!cells.empty() && cells.back() == ' ') cells.pop_back();
    line += cells;
    out += line + "\n";
  }
  return out + "\x1b[0m";
}

std::string makeAnsiText() {
  std::string s = "\x1b[0m\n";
  std::string title = ansiTitle("QUILLIMAR");
  // Indent every title row to centre it on an 80-column screen (53 columns wide).
  std::string indented;
  const std::string pad(13, ' ');
  size_t start = 0;
  while (start < title.size()) {
    size_t nl = title.find('\n', start);
    if (nl == std::string::npos) {
      indented += title.substr(start);
      break;
    }
    indented += pad + title.substr(start, nl - start + 1);
    start = nl + 1;
  }
  s += indented;
  s += "\n\x1b[1;30m" + std::string(15, ' ') + std::string(50, '-') + "\x1b[0m\n";
  // "Quillimar 2.0 by Vantor", as the window's caption says it, centred.
  s += std::string(28, ' ') + "\x1b[1;37mQuillimar 2.0\x1b[0m \x1b[36mby\x1b[0m \x1b[1;36mVantor\x1b[0m\n";
  s += "\n" + std::string(17, ' ') + "\x1b[33mcode\x1b[0m Tallow   \x1b[33mmusic\x1b[0m Brine   \x1b[33mgraphics\x1b[0m Sorrel\n";
  s += "\n" + std::string(20, ' ') + "\x1b[1;35mthanks for watching - see you next time!\x1b[0m\n";
  s += "\x1b[1;30m" + std::string(15, ' ') + std::string(50, '-') + "\x1b[0m\n";
  return s;
}

Bytes makeAnsi() {
  std::string s = makeAnsiText();
  // Exactly 1008 bytes: the closing rows are padded with blank lines and spaces.
  if (s.size() > kAnsiSize) {
    fail("", "the ANSI screen is " + std::to_string(s.size()) + " bytes, more than " +
                 std::to_string(kAnsiSize));
  }
  // Padding stays within 80 columns: short blank lines.
  size_t column = 0;
  while (s.size() < kAnsiSize - 1) {
    if (column == 60) {
      s += '\n';
      column = 0;
    } else {
      s += ' ';
      ++column;
    }
  }
  s += '\n';
  return Bytes(s.begin(), s.end());
}

// ---- window icon ---------------------------------------------------------------------------------

ImageFile makeIcon() {
  const int n = 32;
  Canvas c(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double dx = x + 0.5 - 16, dy = y + 0.5 - 16, r = m::sqrt(dx * dx + dy * dy);
      double a = m::clamp(15.5 - r, 0, 1);
      Col disc = mixc(hexc(0x2a7a8a), hexc(0x0a1a2a), m::clamp((dx + dy) / 32 + 0.5, 0, 1));
      disc = disc + hexc(0xffe0a0) * (0.6 * m::clamp(1 - std::abs(r - 14) / 1.5, 0, 1));
      c.at(x, y) = mixc(Col(0, 0, 0), disc, a);
    }
  drawText(c, "V", 3, 9, 6, hexc(0xfff0c0), hexc(0xe09030), hexc(0x1a0a08));
  Rgb32 img = toRgb32(c, 0);
  return {encodeBmp24(img), img};
}

}  // namespace

void addTextMembers(Registry& registry) {
  addImageJob(registry, "tex\\greetz.tga", cfl::kNone,
              "PNG RGB 8 bits per channel, greetings (two rows)", makeGreetings);
  addImageJob(registry, "tex\\credits2.tga", cfl::kNone, "PNG grey 8-bit 400x134, credits",
              makeCredits);
  registry.addJob("dat\\ansi.txt", cfl::kBest, "1008 bytes of ANSI text, the end screen", makeAnsi);
  addImageJob(registry, "res\\vantorlogo.bmp", cfl::kZlib, "BMP 24-bit 32x32, window icon", makeIcon);
}

}  // namespace mkdata
