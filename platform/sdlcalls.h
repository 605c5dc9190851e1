// The SDL 1.2 video calls of the program under names of our own: surfaces, blits, pixel
// formats, the screen, the window's caption and icon, BMP streams, waiting for an event.
//
// On the desktop each is SDL's own call. In the browser emscripten's SDL keeps every surface as
// an RGBA canvas, ignores the masks it is asked for and cannot lock an 8-bit surface, so there
// the same calls are the plain-memory surfaces with SDL 1.2's layouts and conversion rules of
// platform/websdl.h, and the screen is one of them, converted to the page's canvas on update.
// The display layer and the dialog call only these names for what they list; events other than
// the wait, audio and the timer are SDL's own everywhere.
#pragma once

#include <SDL/SDL.h>

#ifdef __EMSCRIPTEN__
#include "platform/websdl.h"
#define QUILLIMAR_SDL(name) qweb_##name
#else
#define QUILLIMAR_SDL(name) SDL_##name
#endif

namespace sdl {

#ifdef __EMSCRIPTEN__
using RWops = qweb_RWops;
// Surfaces in plain memory need no lock.
inline bool mustLock(const SDL_Surface*) { return false; }
inline int saveBMP(SDL_Surface* surface, const char* file) { return qweb_SaveBMP(surface, file); }
// No blit-to-GL screens in a browser: asking for one fails.
constexpr Uint32 kOpenGLBlit = 0x0000000A;
#else
using RWops = SDL_RWops;
inline bool mustLock(const SDL_Surface* s) { return SDL_MUSTLOCK(s); }
inline int saveBMP(SDL_Surface* surface, const char* file) { return SDL_SaveBMP(surface, file); }
constexpr Uint32 kOpenGLBlit = SDL_OPENGLBLIT;
#endif

inline SDL_Surface* createRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 r, Uint32 g, Uint32 b,
                                     Uint32 a) {
  return QUILLIMAR_SDL(CreateRGBSurface)(flags, width, height, depth, r, g, b, a);
}
inline SDL_Surface* createRGBSurfaceFrom(void* pixels, int width, int height, int depth, int pitch, Uint32 r, Uint32 g,
                                         Uint32 b, Uint32 a) {
  return QUILLIMAR_SDL(CreateRGBSurfaceFrom)(pixels, width, height, depth, pitch, r, g, b, a);
}
inline void freeSurface(SDL_Surface* s) { QUILLIMAR_SDL(FreeSurface)(s); }
inline int lockSurface(SDL_Surface* s) { return QUILLIMAR_SDL(LockSurface)(s); }
inline void unlockSurface(SDL_Surface* s) { QUILLIMAR_SDL(UnlockSurface)(s); }
inline int fillRect(SDL_Surface* dst, SDL_Rect* rect, Uint32 color) { return QUILLIMAR_SDL(FillRect)(dst, rect, color); }
inline int blitSurface(SDL_Surface* src, SDL_Rect* srcRect, SDL_Surface* dst, SDL_Rect* dstRect) {
  return QUILLIMAR_SDL(UpperBlit)(src, srcRect, dst, dstRect);
}
inline int setColorKey(SDL_Surface* s, Uint32 flag, Uint32 key) { return QUILLIMAR_SDL(SetColorKey)(s, flag, key); }
inline int setAlpha(SDL_Surface* s, Uint32 flag, Uint8 alpha) { return QUILLIMAR_SDL(SetAlpha)(s, flag, alpha); }
inline SDL_bool setClipRect(SDL_Surface* s, const SDL_Rect* rect) { return QUILLIMAR_SDL(SetClipRect)(s, rect); }
inline int setColors(SDL_Surface* s, SDL_Color* colors, int first, int count) {
  return QUILLIMAR_SDL(SetColors)(s, colors, first, count);
}
inline Uint32 mapRGB(const SDL_PixelFormat* f, Uint8 r, Uint8 g, Uint8 b) { return QUILLIMAR_SDL(MapRGB)(f, r, g, b); }
inline Uint32 mapRGBA(const SDL_PixelFormat* f, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return QUILLIMAR_SDL(MapRGBA)(f, r, g, b, a);
}
inline void getRGB(Uint32 pixel, const SDL_PixelFormat* f, Uint8* r, Uint8* g, Uint8* b) {
  QUILLIMAR_SDL(GetRGB)(pixel, f, r, g, b);
}
inline void getRGBA(Uint32 pixel, const SDL_PixelFormat* f, Uint8* r, Uint8* g, Uint8* b, Uint8* a) {
  QUILLIMAR_SDL(GetRGBA)(pixel, f, r, g, b, a);
}
inline SDL_Surface* convertSurface(SDL_Surface* src, SDL_PixelFormat* f, Uint32 flags) {
  return QUILLIMAR_SDL(ConvertSurface)(src, f, flags);
}
inline SDL_Surface* displayFormat(SDL_Surface* s) { return QUILLIMAR_SDL(DisplayFormat)(s); }
inline SDL_Surface* displayFormatAlpha(SDL_Surface* s) { return QUILLIMAR_SDL(DisplayFormatAlpha)(s); }
inline SDL_Surface* loadBMP(RWops* src, int freeSrc) { return QUILLIMAR_SDL(LoadBMP_RW)(src, freeSrc); }
inline RWops* allocRW() { return QUILLIMAR_SDL(AllocRW)(); }
inline void freeRW(RWops* area) { QUILLIMAR_SDL(FreeRW)(area); }
inline SDL_Surface* setVideoMode(int width, int height, int bpp, Uint32 flags) {
  return QUILLIMAR_SDL(SetVideoMode)(width, height, bpp, flags);
}
inline void updateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  QUILLIMAR_SDL(UpdateRect)(screen, x, y, w, h);
}
inline void setCaption(const char* title, const char* icon) { QUILLIMAR_SDL(WM_SetCaption)(title, icon); }
inline void getCaption(char** title, char** icon) { QUILLIMAR_SDL(WM_GetCaption)(title, icon); }
inline void setIcon(SDL_Surface* icon, Uint8* mask) { QUILLIMAR_SDL(WM_SetIcon)(icon, mask); }
inline void* glGetProcAddress(const char* name) { return QUILLIMAR_SDL(GL_GetProcAddress)(name); }
inline int waitEvent(SDL_Event* event) { return QUILLIMAR_SDL(WaitEvent)(event); }
inline char* getError() { return QUILLIMAR_SDL(GetError)(); }
inline void delay(Uint32 ms) { QUILLIMAR_SDL(Delay)(ms); }

}  // namespace sdl

#undef QUILLIMAR_SDL
