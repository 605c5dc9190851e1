// The display layer's image: one SDL surface plus the console it is shown on.
//
// Every frame buffer, texture and picture of the show is a _qelSurface. Pixel access is always
// lock, write, unlock. An empty surface (no platform surface) answers 0 to every query and
// false to every operation.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>
#include <memory>

#include "display/sdlptc_palette.h"

class _qelPTC;
class mbinfile;

struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
};

// Placement: anything other than MEM_VIDEO is system memory.
enum { MEM_SYSTEM = 30, MEM_VIDEO = 31 };
// Creation flags.
enum { SURF_COLORKEY = 1, SURF_ALPHA = 2 };
// Bits answered by flags().
enum {
  SURFFLAG_HWACCEL = 1,
  SURFFLAG_COLORKEY = 2,
  SURFFLAG_RLEACCEL = 4,
  SURFFLAG_SRCALPHA = 8,
  SURFFLAG_PREALLOC = 32,
};

// For tests of the callers' failure paths: after `skip` more surfaces have been made, the next
// create (of any kind) fails as if the platform had refused it; then creation is normal again.
// A negative count cancels. Not for use by the program.
void failSurfaceCreation(int skip);

class _qelSurface {
 public:
  _qelSurface() = default;
  // load() of an archive member.
  explicit _qelSurface(const char* path, int placement = MEM_SYSTEM, int flags = 0);
  // Records the console and loads when the console is open; otherwise stays empty.
  _qelSurface(_qelPTC* console, const char* path, int placement = MEM_SYSTEM, int flags = 0);
  _qelSurface(const _qelSurface& other);
  _qelSurface& operator=(const _qelSurface&) = delete;
  ~_qelSurface();

  // --- creation ---
  bool create(int width, int height, const _qelFormat& format, int placement = MEM_SYSTEM,
              int flags = 0);
  bool createOn(_qelPTC* console, int width, int height, const _qelFormat& format,
                int placement = MEM_SYSTEM, int flags = 0);
  bool createOnScreen(_qelPTC* console, int placement = MEM_SYSTEM, int flags = 0);
  // Wraps caller memory (not owned by the surface).
  bool createFrom(void* pixels, int width, int height, int pitch, const _qelFormat& format);
  // Frees the platform surface; console and lock count stay.
  void free();
  // Takes ownership of a platform surface (frees the current one first). Used by the readers.
  void adopt(SDL_Surface* surface);
  // Empties the surface completely: no platform surface, no console, lock count 0.
  void reset();

  // --- queries (0 on an empty surface) ---
  int width() const;
  int height() const;
  int pitch() const;
  int bits() const;
  int bytes() const;
  int pixelCount() const;
  Rect rect() const;
  _qelFormat format() const;
  bool isVideoMemory() const;
  bool isSystemMemory() const;
  uint32_t flags() const;
  bool empty() const { return m_surface == nullptr; }
  SDL_Surface* sdlSurface() const { return m_surface; }
  _qelPTC* console() const { return m_console; }
  void setConsole(_qelPTC* console) { m_console = console; }
  int lockCount() const { return m_locks; }

  // --- pixel access ---
  void* lock();
  void unlock();

  // --- drawing and copying ---
  bool clear(uint32_t colour);
  bool clearRect(const Rect& rect, uint32_t colour);
  bool copyTo(_qelSurface& destination, int x, int y) const;
  bool copyRectTo(_qelSurface& destination, const Rect& source, const Rect& dest) const;
  // Blits to the console's screen and pushes the whole screen; true whenever the console is open.
  bool blitToConsole(_qelPTC* console, const Rect& source, const Rect& dest) const;
  bool setClip(const Rect& rect);
  bool clearClip();

  // --- colours ---
  uint32_t mapRGB(int r, int g, int b) const;
  uint32_t mapRGBA(int r, int g, int b, int a) const;
  void getRGB(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b) const;
  void getRGBA(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) const;
  bool setColorKey(uint32_t key, bool runLength);
  bool clearColorKey();
  bool setAlpha(int alpha);
  bool clearAlpha();

  // --- palette transfer ---
  bool setPalette(const _qelPalette& palette);
  bool getPalette(_qelPalette& palette) const;
  std::unique_ptr<_qelPalette> palette() const;

  // --- conversion and reshaping ---
  bool convert(const _qelFormat& format);
  bool recreate(int placement, int flags);
  bool resize(int width, int height);
  bool crop(const Rect& rect);
  bool toDisplayFormat();
  bool toDisplayFormatAlpha();
  bool saveBMP(const char* path) const;

  // --- loading (display/sdlptc_imageloader.cpp) ---
  // Archive member (name lower-cased first); tries PNG, BMP, TGA. Flags are not used.
  bool load(const char* path, int placement = MEM_SYSTEM, int flags = 0);
  // The same order on an open stream.
  bool load(mbinfile& stream, int placement = MEM_SYSTEM);
  // An embedded resource of type "RT_RCDATA" (platform/resources.h).
  bool loadResource(const char* name, int placement = MEM_SYSTEM, int flags = 0);

 private:
  bool quantise(uint16_t targetId);
  bool remap8(uint16_t targetId);
  bool replaceWith(_qelSurface& other);

  SDL_Surface* m_surface = nullptr;
  _qelPTC* m_console = nullptr;
  int32_t m_locks = 0;
};

// Platform rectangle of a Rect (x, y as 16-bit signed, w, h as 16-bit unsigned).
SDL_Rect toSDLRect(const Rect& rect);
// SDL surface flags of a placement and creation flags.
uint32_t platformFlags(int placement, int flags);
