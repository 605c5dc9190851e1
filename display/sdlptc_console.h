// The display console: SDL's video subsystem, the video mode (window or full screen, 8, 16 or
// 32 bits, optionally OpenGL), the screen surface, an 8-bit screen palette, caption, icon,
// cursor, the event queue drained into one key code per call, and the fatal error box.
#pragma once

#include <SDL/SDL.h>

#include <cstddef>
#include <cstdint>

#include "display/sdlptc_palette.h"
#include "display/sdlptc_surface.h"

enum {
  MODE_8 = 1118,
  MODE_16 = 1119,
  MODE_32 = 1120,
  MODE_GL8 = 1121,
  MODE_GL16 = 1122,
  MODE_GL32 = 1123,
  MODE_GLBLIT8 = 1124,
  MODE_GLBLIT16 = 1125,
  MODE_GLBLIT32 = 1126,
};

// WINDOW_FULLSCREEN hides the cursor, WINDOW_NORMAL shows it, any other value is a window
// with the cursor hidden.
enum { WINDOW_FULLSCREEN = 40, WINDOW_NORMAL = 41 };

// Mouse record filled by pollKey.
struct _qelMouse {
  uint16_t x = 0;
  uint16_t y = 0;
  int16_t xrel = 0;
  int16_t yrel = 0;
};

// Bits of capabilities().
enum {
  CAP_HW_SURFACES = 1 << 0,
  CAP_WINDOW_MANAGER = 1 << 1,
  CAP_BLIT_HW = 1 << 2,
  CAP_BLIT_HW_COLORKEY = 1 << 3,
  CAP_BLIT_HW_ALPHA = 1 << 4,
  CAP_BLIT_SW = 1 << 5,
  CAP_BLIT_SW_COLORKEY = 1 << 6,
  CAP_BLIT_SW_ALPHA = 1 << 7,
  CAP_BLIT_FILL = 1 << 8,
};

class _qelPTC {
 public:
  // Palette of 256 black entries, no screen, then initVideo().
  _qelPTC();
  // The same without initVideo(): for the program's global console, which must not touch
  // SDL before main() has chosen the video driver. open() initialises video itself.
  struct DeferVideo {};
  explicit _qelPTC(DeferVideo);
  _qelPTC(int width, int height, int mode, int window);
  ~_qelPTC();
  _qelPTC(const _qelPTC&) = delete;
  _qelPTC& operator=(const _qelPTC&) = delete;

  // Shuts video down, then starts SDL's video subsystem again.
  bool initVideo();
  bool open(int width, int height, int mode, int window);
  // Releases the screen and shuts SDL's video subsystem down (closing the window).
  void close();
  bool isOpen() const { return m_open; }

  // --- screen ---
  void update();
  void updateRect(const Rect& rect);
  bool setPalette(const _qelPalette& palette);
  bool palette(_qelPalette& palette) const;
  _qelFormat format() const;
  int width() const;
  int height() const;
  bool isVideoMemory() const;
  bool isSystemMemory() const;
  int videoBits() const;
  int videoBytes() const;
  int videoMemory() const;
  // The desktop's current size, as the platform reports it before a mode is set: false (and
  // nothing stored) once this console is open or when the platform does not know (the dummy
  // driver). Starts video for the question when it is not running, and stops it again.
  bool desktopSize(int& width, int& height) const;
  // Whether the platform can switch the screen to `width` x `height` for full screen (SDL lists
  // the mode). A desktop that does not switch modes lists only its own size: full screen at any
  // other size would be a small picture in the middle of a black screen.
  bool hasFullScreenMode(int width, int height) const;
  uint32_t capabilities() const;
  uint32_t flags() const;
  SDL_Surface* screen() const { return m_screen; }

  // --- window and input ---
  bool setCaption(const char* title, const char* iconTitle = nullptr);
  // Copies the caption into `destination` (at most size - 1 characters and a terminator).
  bool getCaption(char* destination, size_t size) const;
  bool setIcon(const _qelSurface* icon);
  int showCursor(bool show);
  void warpMouse(uint16_t x, uint16_t y);
  bool enableKeyRepeat(int delay, int interval);
  // Full screen on and off on an open window; false where the platform cannot.
  bool toggleFullScreen();
  // Keys for a listener of their own: pollKey offers each key press to the filter first, and
  // one it takes is not returned. The expose hook is called when the window needs its picture
  // again (uncovered). Null: none.
  using KeyFilter = bool (*)(int sym);
  using ExposeHook = void (*)();
  void setKeyFilter(KeyFilter filter) { m_keyFilter = filter; }
  void setExposeHook(ExposeHook hook) { m_exposeHook = hook; }
  bool disableKeyRepeat() { return enableKeyRepeat(0, 0); }
  // Drains every pending event; the key code of the last key press (27 for a close request),
  // or 0. The one place the program reads input.
  int pollKey(_qelMouse* mouse = nullptr, int* leftButton = nullptr, int* rightButton = nullptr);
  // Drains the queue; true when it held a key press or a quit request.
  bool anyKeyOrQuit();
  // Formats the text (cut to 1023 characters), shows it in the message box, closes the console.
  void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int linkedVersion() const;

  // --- OpenGL (the show itself never opens a GL mode) ---
  // Attribute numbers 1-12: red, green, blue, alpha, buffer size, depth, stencil, double buffer,
  // accumulation red, green, blue, alpha.
  bool setGLAttribute(int attribute, int value);
  bool getGLAttribute(int attribute, int* value);
  void swapGL();
  bool hasGLExtension(const char* name);

 private:
  SDL_Surface* m_screen = nullptr;
  _qelPalette m_palette;
  bool m_open = false;
  KeyFilter m_keyFilter = nullptr;
  ExposeHook m_exposeHook = nullptr;
  bool m_videoStarted = false;
};

// The extension-list search of hasGLExtension: `name` must match a whole space-separated entry.
bool extensionListHas(const char* list, const char* name);
