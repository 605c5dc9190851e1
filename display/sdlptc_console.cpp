/*
 * _qelPTC is the console. It starts SDL's video subsystem, sets a video mode from a mode constant
 * and a window kind, and then handles screen updates, the palette, format and capability queries,
 * captions, the cursor, input polling, the fatal error box and OpenGL attributes and extensions.
 * Most calls check m_open or m_screen and do nothing, or return 0 or false, until open succeeds.
 * open restarts video through initVideo, which closes first, so reopening replaces the old screen.
 * close shuts the video subsystem down, which is what releases the screen.
 */
#include "display/sdlptc_console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "display/messagebox.h"
#include "platform/clock.h"
#include "platform/sdlcalls.h"

uint32_t surfaceFlagBits(const SDL_Surface* s);  // sdlptc_surface.cpp

namespace {

// One row of the mode table: colour depth, the extra SDL mode flags, and whether GL colour
// attributes are set before the mode.
struct ModeRow {
  int bits;
  Uint32 flags;
  bool gl;
};

// 8-bit modes ask for a hardware palette, the GL-blit modes use the platform's own flag, and an
// unknown mode is treated as MODE_32.
ModeRow modeRow(int mode) {
  switch (mode) {
    case MODE_8: return {8, SDL_HWPALETTE, false};
    case MODE_16: return {16, 0, false};
    case MODE_32: return {32, 0, false};
    case MODE_GL8: return {8, SDL_OPENGL, true};
    case MODE_GL16: return {16, SDL_OPENGL, true};
    case MODE_GL32: return {32, SDL_OPENGL, true};
    case MODE_GLBLIT8: return {8, sdl::kOpenGLBlit, true};
    case MODE_GLBLIT16: return {16, sdl::kOpenGLBlit, true};
    case MODE_GLBLIT32: return {32, sdl::kOpenGLBlit, true};
    default: return {32, 0, false};
  }
}

// Maps the console's attribute numbers 1 to 12 onto SDL's GL attributes in table order; any other
// number is refused.
bool glAttributeOf(int attribute, SDL_GLattr* out) {
  static const SDL_GLattr kAttrs[12] = {
      SDL_GL_RED_SIZE,       SDL_GL_GREEN_SIZE,       SDL_GL_BLUE_SIZE,       SDL_GL_ALPHA_SIZE,
      SDL_GL_BUFFER_SIZE,    SDL_GL_DEPTH_SIZE,       SDL_GL_STENCIL_SIZE,    SDL_GL_DOUBLEBUFFER,
      SDL_GL_ACCUM_RED_SIZE, SDL_GL_ACCUM_GREEN_SIZE, SDL_GL_ACCUM_BLUE_SIZE, SDL_GL_ACCUM_ALPHA_SIZE};
  if (attribute < 1 || attribute > 12) return false;
  *out = kAttrs[attribute - 1];
  return true;
}

}  // namespace

_qelPTC::_qelPTC() { initVideo(); }

// Leaves video alone until open or initVideo is called; the default constructor starts video,
// though it sets no mode.
_qelPTC::_qelPTC(DeferVideo) {}

_qelPTC::_qelPTC(int width, int height, int mode, int window) { open(width, height, mode, window); }

_qelPTC::~_qelPTC() { close(); }

bool _qelPTC::initVideo() {
  close();
  // Only the video subsystem: on this platform the audio device belongs to the music layer and
  // must survive the console being reopened or closed.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) {
    m_open = false;
    return false;
  }
  // Records that this object started video, so that close shuts it down.
  m_videoStarted = true;
  return true;
}

bool _qelPTC::open(int width, int height, int mode, int window) {
  if (!initVideo()) return false;
  m_screen = nullptr;
  ModeRow row = modeRow(mode);
  Uint32 flags = SDL_HWSURFACE | row.flags;
  if (window == WINDOW_FULLSCREEN) flags |= SDL_FULLSCREEN;
  // GL modes request per-channel colour sizes that fit the depth: 8 bits gives red 2, green 3,
  // blue 3; 16 bits gives 5, 6, 5; otherwise 8 each.
  if (row.gl) {
    int r = 8, g = 8, b = 8;
    if (row.bits == 8) r = 2, g = 3, b = 3;
    else if (row.bits == 16) r = 5, g = 6, b = 5;
    SDL_GL_SetAttribute(SDL_GL_BUFFER_SIZE, row.bits);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, r);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, g);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, b);
  }
  // A failed mode leaves video running but the console closed.
  m_screen = sdl::setVideoMode(width, height, row.bits, flags);
  if (!m_screen) {
    m_open = false;
    return false;
  }
  m_open = true;
  // The cursor is shown only for WINDOW_NORMAL; any other window kind hides it.
  SDL_ShowCursor(window == WINDOW_NORMAL ? SDL_ENABLE : SDL_DISABLE);
  return true;
}

void _qelPTC::close() {
  // The screen belongs to SDL; shutting video down releases it.
  m_screen = nullptr;
  m_open = false;
  // Quits video whenever SDL reports it running, even if this object did not start it.
  if (m_videoStarted || SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  m_videoStarted = false;
}

// --- screen ---

void _qelPTC::update() {
  if (m_open && m_screen) sdl::updateRect(m_screen, 0, 0, 0, 0);
}

void _qelPTC::updateRect(const Rect& rect) {
  if (!m_open || !m_screen) return;
  // Clips the rectangle to the screen before updating. Example: x -10 and w 50 on a 30-wide screen
  // give x0 0 and x1 30, a width of 30; an empty result updates nothing.
  int x0 = rect.x < 0 ? 0 : rect.x, y0 = rect.y < 0 ? 0 : rect.y;
  int x1 = rect.x + rect.w, y1 = rect.y + rect.h;
  if (x1 > m_screen->w) x1 = m_screen->w;
  if (y1 > m_screen->h) y1 = m_screen->h;
  if (x1 <= x0 || y1 <= y0) return;
  sdl::updateRect(m_screen, x0, y0, static_cast<Uint32>(x1 - x0), static_cast<Uint32>(y1 - y0));
}

bool _qelPTC::setPalette(const _qelPalette& palette) {
  // The stored palette is replaced only when both sides have data; when open, the screen gets all
  // 256 stored entries if the conversion succeeds. The result is true either way.
  if (m_palette.Data && palette.Data) m_palette.load(palette.Data);
  if (m_open && m_screen) {
    SDL_Color colours[256];
    if (m_palette.toPlatform(colours)) sdl::setColors(m_screen, colours, 0, 256);
  }
  return true;
}

bool _qelPTC::palette(_qelPalette& palette) const {
  // A caller palette without data receives nothing, yet the call still reports true.
  if (palette.Data) m_palette.save(palette.Data);
  return true;
}

_qelFormat _qelPTC::format() const {
  return _qelFormat::fromSurfaceFormat(m_screen ? m_screen->format : nullptr);
}

int _qelPTC::width() const { return m_screen ? m_screen->w : 0; }
int _qelPTC::height() const { return m_screen ? m_screen->h : 0; }

bool _qelPTC::isVideoMemory() const {
  // Both memory queries read SDL_HWSURFACE on the current screen, and both are false while closed.
  return m_open && m_screen && (m_screen->flags & SDL_HWSURFACE) == SDL_HWSURFACE;
}

bool _qelPTC::isSystemMemory() const {
  return m_open && m_screen && (m_screen->flags & SDL_HWSURFACE) != SDL_HWSURFACE;
}

// Reports the video format depth while video runs, 0 otherwise; videoBytes below works the same
// way.
int _qelPTC::videoBits() const {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  return info && info->vfmt ? info->vfmt->BitsPerPixel : 0;
}

int _qelPTC::videoBytes() const {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  return info && info->vfmt ? info->vfmt->BytesPerPixel : 0;
}

int _qelPTC::videoMemory() const {
  if (!m_open) return 0;
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  return info ? static_cast<int>(info->video_mem) : 0;
}

bool _qelPTC::desktopSize(int& width, int& height) const {
  if (m_open) return false;  // the platform would report the mode this console set
  const bool running = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  // When video is not running it is started just for the query and shut down afterwards, so the
  // state is left as found; hasFullScreenMode does the same.
  if (!running && SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) return false;
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  const bool known = info && info->current_w > 0 && info->current_h > 0;
  if (known) {
    width = info->current_w;
    height = info->current_h;
  }
  if (!running) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return known;
}

bool _qelPTC::hasFullScreenMode(int width, int height) const {
  const bool running = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (!running && SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) return false;
  SDL_Rect** modes = SDL_ListModes(nullptr, SDL_FULLSCREEN);
  // SDL_ListModes returns -1 as a pointer when any size works and null when none does; otherwise
  // the null-terminated list is searched for an exact width and height.
  bool found = modes == reinterpret_cast<SDL_Rect**>(-1);  // any size goes
  for (int i = 0; !found && modes && modes[i]; ++i) found = modes[i]->w == width && modes[i]->h == height;
  if (!running) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return found;
}

uint32_t _qelPTC::capabilities() const {
  if (!m_open) return 0;
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  if (!info) return 0;
  uint32_t caps = 0;
  if (info->hw_available) caps |= CAP_HW_SURFACES;
  if (info->wm_available) caps |= CAP_WINDOW_MANAGER;
  if (info->blit_hw) caps |= CAP_BLIT_HW;
  if (info->blit_hw_CC) caps |= CAP_BLIT_HW_COLORKEY;
  if (info->blit_hw_A) caps |= CAP_BLIT_HW_ALPHA;
  if (info->blit_sw) caps |= CAP_BLIT_SW;
  if (info->blit_sw_CC) caps |= CAP_BLIT_SW_COLORKEY;
  if (info->blit_sw_A) caps |= CAP_BLIT_SW_ALPHA;
  if (info->blit_fill) caps |= CAP_BLIT_FILL;
  return caps;
}

uint32_t _qelPTC::flags() const { return m_open ? surfaceFlagBits(m_screen) : 0; }

// --- window and input ---

bool _qelPTC::setCaption(const char* title, const char* iconTitle) {
  sdl::setCaption(title, iconTitle);
  return true;
}

// The title is copied, cut to size and terminated; false when no title is set.
bool _qelPTC::getCaption(char* destination, size_t size) const {
  if (!destination || size == 0) return false;
  char* title = nullptr;
  char* icon = nullptr;
  sdl::getCaption(&title, &icon);
  if (!title) return false;
  snprintf(destination, size, "%s", title);
  return true;
}

bool _qelPTC::setIcon(const _qelSurface* icon) {
  if (!icon || !icon->sdlSurface()) return false;
  sdl::setIcon(icon->sdlSurface(), nullptr);
  return true;
}

int _qelPTC::showCursor(bool show) {
  if (!m_open) return 0;
  return SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void _qelPTC::warpMouse(uint16_t x, uint16_t y) {
  if (m_open) SDL_WarpMouse(x, y);
}

bool _qelPTC::enableKeyRepeat(int delay, int interval) {
  if (!m_open) return false;
  return SDL_EnableKeyRepeat(delay, interval) == 0;
}

// Drains every pending event and returns the last key press the filter let through, 27 for a close
// request, or 0. Mouse fields and button flags are only ever set here, never cleared, so the
// caller resets them between polls.
int _qelPTC::pollKey(_qelMouse* mouse, int* leftButton, int* rightButton) {
  if (!m_open) return 0;
  int key = 0;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_KEYDOWN:
        // A filter that returns true swallows that key.
        if (!m_keyFilter || !m_keyFilter(e.key.keysym.sym)) key = e.key.keysym.sym;
        break;
      case SDL_QUIT: key = 27; break;
      case SDL_VIDEOEXPOSE:
        if (m_exposeHook) m_exposeHook();
        break;
      case SDL_MOUSEMOTION:
        if (mouse) {
          mouse->x = e.motion.x;
          mouse->y = e.motion.y;
          mouse->xrel = e.motion.xrel;
          mouse->yrel = e.motion.yrel;
        }
        if (leftButton && (e.motion.state & 1)) *leftButton = 1;
        if (rightButton && (e.motion.state & 4)) *rightButton = 1;
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (mouse) {
          mouse->x = e.button.x;
          mouse->y = e.button.y;
        }
        if (leftButton && (e.button.button & 1)) *leftButton = 1;
        if (rightButton && (e.button.button & 4)) *rightButton = 1;
        break;
      default: break;
    }
  }
  return key;
}

bool _qelPTC::toggleFullScreen() {
#ifdef __EMSCRIPTEN__
  return false;  // the page has its own full-screen control
#else
  return m_open && m_screen && SDL_WM_ToggleFullScreen(m_screen) != 0;
#endif
}

// Drains every pending event, so input that arrives while the box is up is used up here.
bool _qelPTC::anyKeyOrQuit() {
  if (!m_open) return false;
  bool seen = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_KEYDOWN || e.type == SDL_QUIT) seen = true;
  }
  return seen;
}

// Formats into 1024 bytes, so longer text is cut. While a box is drawn it waits, polling every 20
// ms, and the console is then closed in every case.
void _qelPTC::error(const char* format, ...) {
  char text[1024] = "";
  if (format) {
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  // With the console closed the box gets a null screen, and the text only goes to standard error.
  if (showMessageBox(m_open ? m_screen : nullptr, "", text)) {
    // The box stays until a key press or a close request.
    while (!anyKeyOrQuit()) waitUntil(timeGetTime() + 20);
  }
  close();
}

int _qelPTC::linkedVersion() const {
  const SDL_version* v = SDL_Linked_Version();
  // Packs the version as major * 1000 + minor * 100 + patch; e.g. 1, 2, 5 gives 1205.
  return v->major * 1000 + v->minor * 100 + v->patch;
}

// --- OpenGL ---

bool _qelPTC::setGLAttribute(int attribute, int value) {
  SDL_GLattr attr;
  // Attribute numbers outside the table fail without calling SDL.
  if (!glAttributeOf(attribute, &attr)) return false;
  return SDL_GL_SetAttribute(attr, value) == 0;
}

bool _qelPTC::getGLAttribute(int attribute, int* value) {
  SDL_GLattr attr;
  if (!value || !glAttributeOf(attribute, &attr)) return false;
  return SDL_GL_GetAttribute(attr, value) == 0;
}

void _qelPTC::swapGL() {
  if (m_open) SDL_GL_SwapBuffers();
}

// Finds whole space-separated names only: "GL_foo" is not found inside "GL_foobar" or "XGL_foo".
// After a partial hit the search resumes past it, and an empty name or one with a space is
// refused.
bool extensionListHas(const char* list, const char* name) {
  if (!list || !name || !*name || strchr(name, ' ')) return false;
  size_t n = strlen(name);
  const char* pos = list;
  while (const char* hit = strstr(pos, name)) {
    bool starts = hit == list || hit[-1] == ' ';
    bool ends = hit[n] == ' ' || hit[n] == '\0';
    if (starts && ends) return true;
    pos = hit + n;
  }
  return false;
}

bool _qelPTC::hasGLExtension(const char* name) {
  if (!name || !*name || strchr(name, ' ')) return false;
  // Only a GL mode has a context to ask; the platform gives the entry point.
  if (!m_open || !m_screen || !(m_screen->flags & SDL_OPENGL)) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  // glGetString is looked up through the platform at run time; a missing entry point or list gives
  // false.
  auto getString = reinterpret_cast<GetString>(sdl::glGetProcAddress("glGetString"));
  if (!getString) return false;
  const char* list = reinterpret_cast<const char*>(getString(0x1F03));
  return extensionListHas(list, name);
}
