// The browser build's surfaces, which platform/sdlcalls.h calls there. Emscripten's own SDL 1.2
// keeps each surface as an RGBA canvas, ignores the masks it is asked for and cannot lock an
// 8-bit surface, so the program's surfaces live here in plain memory instead, with SDL 1.2's
// layouts and conversion rules; the screen is one of them too, and each update converts it to
// RGBA into the page's canvas. Events, audio and the canvas itself still come from emscripten's
// SDL.
#pragma once

#include <SDL/SDL.h>

// SDL 1.2's stream with its callback types (readers hand their own callbacks to it).
struct qweb_RWops {
  int (*seek)(struct qweb_RWops* context, int offset, int whence);
  int (*read)(struct qweb_RWops* context, void* ptr, int size, int count);
  int (*write)(struct qweb_RWops* context, const void* ptr, int size, int count);
  int (*close)(struct qweb_RWops* context);
  Uint32 type;
  union {
    struct {
      void* data1;
    } unknown;
  } hidden;
};

#ifdef __cplusplus
extern "C" {
#endif
SDL_Surface* qweb_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 Rmask,
                                   Uint32 Gmask, Uint32 Bmask, Uint32 Amask);
SDL_Surface* qweb_CreateRGBSurfaceFrom(void* pixels, int width, int height, int depth, int pitch,
                                       Uint32 Rmask, Uint32 Gmask, Uint32 Bmask, Uint32 Amask);
void qweb_FreeSurface(SDL_Surface* surface);
int qweb_LockSurface(SDL_Surface* surface);
void qweb_UnlockSurface(SDL_Surface* surface);
int qweb_FillRect(SDL_Surface* dst, SDL_Rect* rect, Uint32 color);
int qweb_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect);
int qweb_SetColorKey(SDL_Surface* surface, Uint32 flag, Uint32 key);
int qweb_SetAlpha(SDL_Surface* surface, Uint32 flag, Uint8 alpha);
SDL_bool qweb_SetClipRect(SDL_Surface* surface, const SDL_Rect* rect);
int qweb_SetColors(SDL_Surface* surface, SDL_Color* colors, int first, int count);
Uint32 qweb_MapRGB(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b);
Uint32 qweb_MapRGBA(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
void qweb_GetRGB(Uint32 pixel, const SDL_PixelFormat* format, Uint8* r, Uint8* g, Uint8* b);
void qweb_GetRGBA(Uint32 pixel, const SDL_PixelFormat* format, Uint8* r, Uint8* g, Uint8* b,
                  Uint8* a);
SDL_Surface* qweb_ConvertSurface(SDL_Surface* src, SDL_PixelFormat* format, Uint32 flags);
SDL_Surface* qweb_DisplayFormat(SDL_Surface* surface);
SDL_Surface* qweb_DisplayFormatAlpha(SDL_Surface* surface);
int qweb_SaveBMP(SDL_Surface* surface, const char* file);
SDL_Surface* qweb_LoadBMP_RW(struct qweb_RWops* src, int freesrc);
struct qweb_RWops* qweb_AllocRW(void);
void qweb_FreeRW(struct qweb_RWops* area);
SDL_Surface* qweb_SetVideoMode(int width, int height, int bpp, Uint32 flags);
void qweb_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h);
void qweb_WM_SetCaption(const char* title, const char* icon);
void qweb_WM_GetCaption(char** title, char** icon);
void* qweb_GL_GetProcAddress(const char* name);
void qweb_WM_SetIcon(SDL_Surface* icon, Uint8* mask);
int qweb_WaitEvent(SDL_Event* event);
char* qweb_GetError(void);
void qweb_Delay(Uint32 ms);
#ifdef __cplusplus
}
#endif

