// What the browser build's surfaces (websurface.cpp) and its screen and canvas (webcanvas.cpp)
// share: the last error, the screen surface, and reading a pixel in a surface's format.
#pragma once

#include <SDL/SDL.h>

#include <string>

namespace websdl {

extern std::string error;      // the reason of the last failure, until qweb_GetError takes it
extern SDL_Surface* screen;    // the screen surface of the video mode, or nullptr
void setError(const char* what);

inline Uint32 readPixel(const Uint8* p, int bpp) {
  switch (bpp) {
    case 1: return *p;
    case 2: { Uint16 v; memcpy(&v, p, 2); return v; }
    case 3: return p[0] | p[1] << 8 | static_cast<Uint32>(p[2]) << 16;
    default: { Uint32 v; memcpy(&v, p, 4); return v; }
  }
}

inline void unpack(const SDL_PixelFormat* f, Uint32 v, Uint8& r, Uint8& g, Uint8& b) {
  r = static_cast<Uint8>(((v & f->Rmask) >> f->Rshift) << f->Rloss);
  g = static_cast<Uint8>(((v & f->Gmask) >> f->Gshift) << f->Gloss);
  b = static_cast<Uint8>(((v & f->Bmask) >> f->Bshift) << f->Bloss);
}

}  // namespace websdl
