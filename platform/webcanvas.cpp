// The browser build's screen, canvas and events: the video mode (emscripten's own sizes the
// canvas and takes the page's input), the screen surface converted to canvas words on update,
// the caption, waiting for an event, the error text.
#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/hostwait.h"
#include "platform/websdl.h"
#include "platform/websdlint.h"

using websdl::readPixel;
using websdl::screen;
using websdl::setError;
using websdl::unpack;

namespace {

SDL_Surface* g_canvas = nullptr;  // emscripten's screen: only sizes the canvas and takes events
char g_caption[256] = "";

// Puts w x h RGBA bytes on the page's canvas.
void presentCanvas(const Uint8* rgba, int w, int h) {
  // clang-format off
  EM_ASM({
    var canvas = Module['canvas'];
    if (!canvas) return;
    var ctx = canvas.getContext('2d');
    var image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, $0, $1 * $2 * 4), $1, $2);
    ctx.putImageData(image, 0, 0);
    if (Module['onFrame']) Module['onFrame']();
  }, rgba, w, h);
  // clang-format on
}

}  // namespace

extern "C" {

SDL_Surface* qweb_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
  if (flags & SDL_OPENGL) {
    setError("no OpenGL screens in the browser build");
    return nullptr;
  }
  if (bpp == 0) bpp = 32;
  // Emscripten's own mode call sizes the canvas and connects the page's input to SDL.
  g_canvas = SDL_SetVideoMode(width, height, 32, SDL_SWSURFACE);
  if (!g_canvas) return nullptr;
  if (screen) {
    screen->refcount = 1;
    SDL_Surface* old = screen;
    screen = nullptr;
    qweb_FreeSurface(old);
  }
  screen = bpp == 8 ? qweb_CreateRGBSurface(0, width, height, 8, 0, 0, 0, 0)
                      : qweb_CreateRGBSurface(0, width, height, bpp, 0, 0, 0, 0);
  if (screen && bpp == 8) screen->flags |= SDL_HWPALETTE;
  return screen;
}

void qweb_UpdateRect(SDL_Surface* screen, Sint32, Sint32, Uint32, Uint32) {
  if (!screen || screen != websdl::screen) return;
  static Uint8* rgba = nullptr;
  static size_t rgbaBytes = 0;
  const size_t need = static_cast<size_t>(screen->w) * screen->h * 4;
  if (need > rgbaBytes) {
    free(rgba);
    rgba = static_cast<Uint8*>(malloc(need));
    rgbaBytes = rgba ? need : 0;
    if (!rgba) return;
  }
  const SDL_PixelFormat* f = screen->format;
  const int bpp = f->BytesPerPixel;
  // The show's own screens, a word at a time: 0x00RRGGBB pixels, or palette indices through a
  // table of the colours as canvas words (R in the lowest byte, A = 255 in the highest).
  const bool xrgb = bpp == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
  const bool indexed = bpp == 1 && f->palette;
  if ((xrgb || indexed) && screen->pitch % 4 == 0 && reinterpret_cast<uintptr_t>(screen->pixels) % 4 == 0) {
    Uint32 words[256];
    if (indexed) {
      const int n = f->palette->ncolors < 256 ? f->palette->ncolors : 256;
      for (int i = 0; i < 256; ++i) {
        const SDL_Color c = i < n ? f->palette->colors[i] : SDL_Color{0, 0, 0, 0};
        words[i] = 0xFF000000u | static_cast<Uint32>(c.b) << 16 | static_cast<Uint32>(c.g) << 8 | c.r;
      }
    }
    Uint32* out = reinterpret_cast<Uint32*>(rgba);
    for (int y = 0; y < screen->h; ++y, out += screen->w) {
      const Uint8* row = static_cast<const Uint8*>(screen->pixels) + static_cast<size_t>(y) * screen->pitch;
      if (xrgb) {
        const Uint32* in = reinterpret_cast<const Uint32*>(row);
        for (int x = 0; x < screen->w; ++x) {
          const Uint32 v = in[x];
          out[x] = 0xFF000000u | (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
        }
      } else {
        for (int x = 0; x < screen->w; ++x) out[x] = words[row[x]];
      }
    }
    presentCanvas(rgba, screen->w, screen->h);
    return;
  }
  Uint8* d = rgba;
  for (int y = 0; y < screen->h; ++y) {
    const Uint8* s = static_cast<const Uint8*>(screen->pixels) + static_cast<size_t>(y) * screen->pitch;
    for (int x = 0; x < screen->w; ++x, s += bpp, d += 4) {
      const Uint32 v = readPixel(s, bpp);
      if (f->palette) {
        const SDL_Color c = f->palette->colors[v & 0xFF];
        d[0] = c.r;
        d[1] = c.g;
        d[2] = c.b;
      } else {
        unpack(f, v, d[0], d[1], d[2]);
      }
      d[3] = 255;
    }
  }
  presentCanvas(rgba, screen->w, screen->h);
}

void qweb_WM_SetCaption(const char* title, const char* icon) {
  snprintf(g_caption, sizeof g_caption, "%s", title ? title : "");
  SDL_WM_SetCaption(title, icon);  // the page's title
}

void qweb_WM_GetCaption(char** title, char** icon) {
  if (title) *title = g_caption;
  if (icon) *icon = nullptr;
}

void* qweb_GL_GetProcAddress(const char*) { return nullptr; }  // no OpenGL screens here

void qweb_WM_SetIcon(SDL_Surface*, Uint8*) {}  // the page has its own icon

int qweb_WaitEvent(SDL_Event* event) {
  for (;;) {
    if (SDL_PollEvent(event)) return 1;
    hostSleep(10);
  }
}

char* qweb_GetError(void) {
  if (!websdl::error.empty()) {
    static std::string last;
    last = websdl::error;
    websdl::error.clear();
    return last.data();
  }
  return const_cast<char*>(SDL_GetError());
}

void qweb_Delay(Uint32 ms) { hostSleep(ms); }

}  // extern "C"
