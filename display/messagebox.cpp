/*
 * Shows a fatal message. showMessageBox prints the text to standard error first; it then draws a
 * box only when there is a screen and the run is interactive. The box is drawn into a 32-bit
 * surface of the screen's size, which is blitted onto the screen and freed. showMessageWindow
 * opens its own small window, draws the same kind of box without printing and waits there for
 * dismissal. Both split the text with wrap and add a blank line and an OK prompt line below it.
 */
#include "display/messagebox.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bitmapfont.h"
#include "platform/sdlcalls.h"

namespace {

// A box is drawn only with a real screen, a video driver other than SDL's dummy one and standard
// input on a terminal; otherwise standard error is all the viewer gets.
bool interactive(SDL_Surface* screen) {
  if (!screen) return false;
  char driver[32] = "";
  if (!SDL_VideoDriverName(driver, sizeof driver) || strcmp(driver, "dummy") == 0) return false;
  return isatty(STDIN_FILENO) != 0;
}

// Breaks the text into lines of at most `columns` characters (at spaces where possible).
std::vector<std::string> wrap(const char* text, size_t columns) {
  std::vector<std::string> lines;
  std::string line;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      lines.push_back(line);
      line.clear();
      continue;
    }
    line += *p;
    // Once the line reaches the column limit it is cut at its last space and the rest carries on;
    // with no space, or only a leading one, the whole line is emitted. Example: columns 5 and "ab
    // cdef" reach "ab cd", cut at 2 to give "ab", carry "cd", and end with "cdef".
    if (line.size() >= columns) {
      size_t cut = line.rfind(' ');
      if (cut == std::string::npos || cut == 0) cut = line.size();
      lines.push_back(line.substr(0, cut));
      // The space at the cut is dropped; a hard cut leaves nothing to carry.
      line = cut < line.size() ? line.substr(cut + 1) : std::string();
    }
  }
  // A trailing partial line is kept; empty lines at the start are then removed, while empty lines
  // further down stay.
  if (!line.empty()) lines.push_back(line);
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  return lines;
}

}  // namespace

bool showMessageBox(SDL_Surface* screen, const char* caption, const char* text) {
  if (!text) text = "";
  fprintf(stderr, "%s%s%s\n", caption && *caption ? caption : "", caption && *caption ? ": " : "",
          text);
  fflush(stderr);
  if (!interactive(screen)) return false;

  // Drawn into a 32-bit surface of the screen's size, then blitted: works on any screen depth.
  SDL_Surface* box = sdl::createRGBSurface(SDL_SWSURFACE, screen->w, screen->h, 32, 0x00FF0000,
                                          0x0000FF00, 0x000000FF, 0);
  if (!box) return false;
  // Screens at least 640 wide get doubled glyphs. The column count leaves four cells of margin on
  // each side and is at least 8; e.g. cw 16 on an 800-wide screen gives (800 - 128) / 16 = 42
  // columns.
  const int scale = screen->w >= 640 ? 2 : 1;
  const int cw = bitmapfont::kCellWidth * scale, ch = bitmapfont::kCellHeight * scale;
  int columns = (screen->w - 8 * cw) / cw;
  if (columns < 8) columns = 8;
  std::vector<std::string> lines = wrap(text, static_cast<size_t>(columns));
  lines.push_back("");
  lines.push_back("[ OK ]  press any key");
  size_t widest = 0;
  for (const std::string& l : lines) widest = l.size() > widest ? l.size() : widest;
  // The box is the widest line plus four cells wide and the line count plus two cells tall,
  // clipped to the screen and then centred.
  int w = static_cast<int>(widest) * cw + 4 * cw, h = static_cast<int>(lines.size()) * ch + 2 * ch;
  if (w > screen->w) w = screen->w;
  if (h > screen->h) h = screen->h;
  int x0 = (screen->w - w) / 2, y0 = (screen->h - h) / 2;

  SDL_Rect frame{static_cast<Sint16>(x0), static_cast<Sint16>(y0), static_cast<Uint16>(w),
                 static_cast<Uint16>(h)};
  // The whole surface is cleared so the blit blanks the screen around the box; the frame is
  // filled, then an inner rectangle 2 pixels smaller on each side, which leaves a 2-pixel border.
  sdl::fillRect(box, nullptr, 0x000000);
  sdl::fillRect(box, &frame, 0xC0C0C0);
  SDL_Rect inner{static_cast<Sint16>(x0 + 2), static_cast<Sint16>(y0 + 2), static_cast<Uint16>(w - 4),
                 static_cast<Uint16>(h - 4)};
  sdl::fillRect(box, &inner, 0x202020);
  // The glyphs are written straight into the pixels as 32-bit words, so the surface is locked
  // while drawing.
  sdl::lockSurface(box);
  for (size_t i = 0; i < lines.size(); ++i) {
    bitmapfont::drawText(static_cast<uint32_t*>(box->pixels), box->w, box->h, box->pitch, x0 + 2 * cw,
                         y0 + ch + static_cast<int>(i) * ch, lines[i], 0xFFFFFF, scale);
  }
  sdl::unlockSurface(box);
  sdl::blitSurface(box, nullptr, screen, nullptr);
  sdl::updateRect(screen, 0, 0, 0, 0);
  sdl::freeSurface(box);
  // True tells the caller to wait for the viewer; this function does not wait itself.
  return true;
}

bool showMessageWindow(const char* caption, const char* text) {
  char driver[32] = "";
  // Video is started here only when it is not already running; the SDL_QuitSubSystem at the end
  // runs in either case once the box has been dismissed.
  if (!(SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)) return false;
  if (!SDL_VideoDriverName(driver, sizeof driver) || strcmp(driver, "dummy") == 0) return false;
  // A fixed 640x240 window at the default depth; glyphs are drawn unscaled in this window.
  SDL_Surface* screen = sdl::setVideoMode(640, 240, 0, SDL_SWSURFACE);
  if (!screen) return false;
  sdl::setCaption(caption ? caption : "", nullptr);
  // Drawn as the console's box is, without printing the text a second time.
  SDL_Surface* box = sdl::createRGBSurface(SDL_SWSURFACE, screen->w, screen->h, 32, 0x00FF0000,
                                           0x0000FF00, 0x000000FF, 0);
  if (!box) return false;
  const int cw = bitmapfont::kCellWidth, ch = bitmapfont::kCellHeight;
  // The text is wrapped to the window width less four cells and drawn from a two-cell left margin
  // and a one-cell top margin.
  std::vector<std::string> lines = wrap(text ? text : "", static_cast<size_t>(screen->w / cw - 4));
  lines.push_back("");
  lines.push_back("[ OK ]  press any key");
  sdl::fillRect(box, nullptr, 0x202020);
  sdl::lockSurface(box);
  for (size_t i = 0; i < lines.size(); ++i)
    bitmapfont::drawText(static_cast<uint32_t*>(box->pixels), box->w, box->h, box->pitch, 2 * cw,
                         ch + static_cast<int>(i) * ch, lines[i], 0xFFFFFF, 1);
  sdl::unlockSurface(box);
  sdl::blitSurface(box, nullptr, screen, nullptr);
  sdl::updateRect(screen, 0, 0, 0, 0);
  sdl::freeSurface(box);
  SDL_Event e;
  // Blocks on events until a key, a click or a close request; an expose event redraws from the
  // screen surface, because the box surface is already freed.
  while (sdl::waitEvent(&e)) {
    if (e.type == SDL_KEYDOWN || e.type == SDL_QUIT || e.type == SDL_MOUSEBUTTONDOWN) break;
    if (e.type == SDL_VIDEOEXPOSE) sdl::updateRect(screen, 0, 0, 0, 0);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}
