// The browser build's surfaces: forced into every C++ file of that build (by CMake), never
// included by name. Emscripten's own SDL 1.2 keeps each surface as an RGBA canvas, ignores the
// masks it is asked for and cannot lock an 8-bit surface, so the program's surfaces live here
// in plain memory instead, with SDL 1.2's layouts and conversion rules; the screen is one of
// them too, and each update converts it to RGBA into the page's canvas. Events, audio and the
// canvas itself still come from emscripten's SDL.
#pragma once
#ifdef __EMSCRIPTEN__

#include <SDL/SDL.h>
#include <time.h>

#ifdef __cplusplus
#include <version>
#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
#endif

#ifndef SDL_OPENGLBLIT
#define SDL_OPENGLBLIT 0x0000000A  // no blit-to-GL screens here; asking for one fails
#endif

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
int qweb_Flip(SDL_Surface* screen);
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

#ifndef QWEB_IMPLEMENTATION
#undef SDL_MUSTLOCK
#define SDL_MUSTLOCK(S) 0
#undef SDL_BlitSurface
#undef SDL_SaveBMP
#undef SDL_LoadBMP
#define SDL_RWops qweb_RWops
#define SDL_CreateRGBSurface qweb_CreateRGBSurface
#define SDL_CreateRGBSurfaceFrom qweb_CreateRGBSurfaceFrom
#define SDL_FreeSurface qweb_FreeSurface
#define SDL_LockSurface qweb_LockSurface
#define SDL_UnlockSurface qweb_UnlockSurface
#define SDL_FillRect qweb_FillRect
#define SDL_BlitSurface qweb_UpperBlit
#define SDL_UpperBlit qweb_UpperBlit
#define SDL_SetColorKey qweb_SetColorKey
#define SDL_SetAlpha qweb_SetAlpha
#define SDL_SetClipRect qweb_SetClipRect
#define SDL_SetColors qweb_SetColors
#define SDL_MapRGB qweb_MapRGB
#define SDL_MapRGBA qweb_MapRGBA
#define SDL_GetRGB qweb_GetRGB
#define SDL_GetRGBA qweb_GetRGBA
#define SDL_ConvertSurface qweb_ConvertSurface
#define SDL_DisplayFormat qweb_DisplayFormat
#define SDL_DisplayFormatAlpha qweb_DisplayFormatAlpha
#define SDL_SaveBMP qweb_SaveBMP
#define SDL_LoadBMP_RW qweb_LoadBMP_RW
#define SDL_AllocRW qweb_AllocRW
#define SDL_FreeRW qweb_FreeRW
#define SDL_SetVideoMode qweb_SetVideoMode
#define SDL_UpdateRect qweb_UpdateRect
#define SDL_Flip qweb_Flip
#define SDL_WM_SetCaption qweb_WM_SetCaption
#define SDL_WM_GetCaption qweb_WM_GetCaption
#define SDL_GL_GetProcAddress qweb_GL_GetProcAddress
#define SDL_WM_SetIcon qweb_WM_SetIcon
#define SDL_WaitEvent qweb_WaitEvent
#define SDL_GetError qweb_GetError
#define SDL_Delay qweb_Delay
#endif

// Every hand-over to the browser goes through here: the program is suspended until the page
// has run (painted, taken input, fed the audio) and at least `ms` have passed.
#ifdef __cplusplus
extern "C" {
#endif
void qweb_Sleep(unsigned ms);
// The same hand-over without a timer: back as soon as the page has run what is waiting.
void qweb_Yield(void);
// A browser tells no thread its CPU time; the show runs on one thread, so the time it ran, the
// monotonic clock less the time it was suspended in qweb_Sleep, stands for it. Other clocks are
// the runtime's.
int qweb_clock_gettime(clockid_t id, struct timespec* ts);
#ifdef __cplusplus
}
#endif
#define clock_gettime qweb_clock_gettime

#endif  // __EMSCRIPTEN__
