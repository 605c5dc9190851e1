/*
 * Wraps one owned SDL 1.2 surface together with the console it was made on and a lock count, and
 * gives the display layer creation, pixel access, copying, colour mapping, palettes, format
 * conversion and reshaping. Creation goes through create or createFrom, which refuse sizes SDL 1.2
 * cannot hold, fail on request for tests, and give new 8-bit surfaces a starting palette by format
 * id. Copies between two 8-bit surfaces move raw index bytes; every other copy is an SDL blit,
 * which maps colours. Conversion, quantising, remapping, recreating, resizing and cropping build a
 * second surface and fill it. They then move its pixels into this one with replaceWith, or
 * re-create this surface and copy back, restoring the palette where there is one.
 */
#include "display/sdlptc_surface.h"

#include <climits>
#include <cstring>

#include "display/sdlptc_console.h"
#include "diag/hrmemio.h"
#include "platform/sdlcalls.h"

namespace {

const char* const kSource = "sdlptc_surface";

// failSurfaceCreation: surfaces still to be made before one fails; negative when none will.
int g_createsBeforeFailure = -1;

// True when this creation is the one a test asked to fail.
bool creationFails() {
  // Counts down once per creation: with skip 2, the first two creations pass, the third fails and
  // the counter ends at -1, so exactly one creation fails and later ones succeed.
  if (g_createsBeforeFailure < 0) return false;
  return g_createsBeforeFailure-- == 0;
}

// The palette a new 8-bit surface receives, by format id.
void applyInitialPalette(SDL_Surface* s, uint16_t id) {
  // Only surfaces with a platform palette get one. GREY8 gets the grey ramp, RGB332 the 3-3-2
  // ramp, and any other id (INDEX8, or a custom format from format()) gets 256 black entries.
  if (!s || !s->format->palette) return;
  SDL_Color colours[256];
  for (int i = 0; i < 256; ++i) {
    uint32_t e = 0;
    if (id == FORMAT_GREY8) e = greyRampEntry(i);
    else if (id == FORMAT_RGB332) e = rgb332RampEntry(i);
    colours[i].r = static_cast<Uint8>(e >> 16);
    colours[i].g = static_cast<Uint8>(e >> 8);
    colours[i].b = static_cast<Uint8>(e);
    colours[i].unused = 0;
  }
  sdl::setColors(s, colours, 0, 256);
}

// SDL 1.2 keeps the pitch in 16 bits and forms h * pitch in an int: refuse sizes that would
// overflow either instead of getting a surface smaller than its dimensions.
bool sizeFits(int width, int height, int bits) {
  if (width <= 0 || height <= 0 || bits <= 0) return false;
  // The pitch is width times whole bytes per pixel, rounded up to a multiple of 4. For example,
  // 640 pixels at 24 bits gives 1920, while 16384 pixels at 32 bits gives 65536, over 0xFFFF, and
  // is refused.
  int64_t pitch = (static_cast<int64_t>(width) * ((bits + 7) / 8) + 3) & ~int64_t{3};
  return pitch <= 0xFFFF && pitch * height <= INT_MAX;
}

// The pixel at x of a row, for 1-, 2-, 3- and 4-byte pixels.
inline uint32_t readPixel(const uint8_t* row, int x, int bpp) {
  // Bytes are read in memory order, with the 3-byte case assembling them low byte first; any size
  // other than 1 to 3 is read as 4 bytes.
  switch (bpp) {
    case 1: return row[x];
    case 2: { uint16_t v; memcpy(&v, row + 2 * x, 2); return v; }
    case 3: { const uint8_t* p = row + 3 * x; return p[0] | p[1] << 8 | p[2] << 16; }
    default: { uint32_t v; memcpy(&v, row + 4 * x, 4); return v; }
  }
}

// Nearest-neighbour horizontal scaling with 10 fractional bits. Going from srcW 320 to dstW 640
// gives step 512, so each source pixel appears twice; going from 640 to 320 gives step 2048 and
// takes every other pixel.
template <typename T>
void scaleRows(const uint8_t* src, int srcPitch, int srcW, int srcH, uint8_t* dst, int dstPitch,
               int dstW, int dstH) {
  (void)srcW;
  (void)dstH;
  // Horizontal pass only: dst rows = src rows.
  int step = static_cast<int>(static_cast<float>(srcW) * 1024.0f / static_cast<float>(dstW));
  for (int y = 0; y < srcH; ++y) {
    const T* s = reinterpret_cast<const T*>(src + static_cast<size_t>(y) * srcPitch);
    T* d = reinterpret_cast<T*>(dst + static_cast<size_t>(y) * dstPitch);
    uint32_t acc = 0;
    for (int x = 0; x < dstW; ++x) {
      d[x] = s[acc >> 10];
      acc += step;
    }
  }
}

}  // namespace

// A negative skip switches failure off; skip n lets n creations pass and fails the next.
void failSurfaceCreation(int skip) { g_createsBeforeFailure = skip < 0 ? -1 : skip; }

// Coordinates narrow to SDL's 16-bit fields, so values outside those ranges do not survive the
// conversion.
SDL_Rect toSDLRect(const Rect& r) {
  SDL_Rect out;
  out.x = static_cast<Sint16>(r.x);
  out.y = static_cast<Sint16>(r.y);
  out.w = static_cast<Uint16>(r.w);
  out.h = static_cast<Uint16>(r.h);
  return out;
}

// Any placement other than MEM_VIDEO asks for system memory; the colour key and alpha flags pass
// through.
uint32_t platformFlags(int placement, int flags) {
  uint32_t f = placement == MEM_VIDEO ? SDL_HWSURFACE : SDL_SWSURFACE;
  if (flags & SURF_COLORKEY) f |= SDL_SRCCOLORKEY;
  if (flags & SURF_ALPHA) f |= SDL_SRCALPHA;
  return f;
}

// --- construction ---

_qelSurface::_qelSurface(const char* path, int placement, int flags) { load(path, placement, flags); }

// With no open console, the surface stays empty and unattached.
_qelSurface::_qelSurface(_qelPTC* console, const char* path, int placement, int flags) {
  if (console && console->isOpen()) {
    m_console = console;
    load(path, placement, flags);
  }
}

// The copy keeps the source's placement but not its colour key or alpha flags; 8-bit pixels are
// copied as raw indices and the palette applied afterwards. If creation or the copy fails, the new
// surface is left empty with no console.
_qelSurface::_qelSurface(const _qelSurface& other) {
  if (!other.m_surface) return;
  int placement = other.isVideoMemory() ? MEM_VIDEO : MEM_SYSTEM;
  if (!create(other.width(), other.height(), other.format(), placement, 0)) return;
  if (!other.copyTo(*this, 0, 0)) {
    free();
    return;
  }
  _qelPalette pal;
  if (other.getPalette(pal)) setPalette(pal);
  m_console = other.m_console;
}

_qelSurface::~_qelSurface() { free(); }

// Only the pixels are released; the console and lock count are kept, which createOn relies on when
// it sets the console before calling create.
void _qelSurface::free() {
  if (m_surface) sdl::freeSurface(m_surface);
  m_surface = nullptr;
}

// Takes ownership of an SDL surface, which free() releases later; passing the surface already held
// is ignored, so it is not freed while still in use.
void _qelSurface::adopt(SDL_Surface* surface) {
  if (surface == m_surface) return;
  free();
  m_surface = surface;
}

// Unlike free, this also forgets the console and clears the lock count.
void _qelSurface::reset() {
  free();
  m_console = nullptr;
  m_locks = 0;
}

bool _qelSurface::create(int width, int height, const _qelFormat& format, int placement,
                         int flags) {
  // The surface is freed first, so every failure below leaves it empty. sizeFits runs before
  // creationFails, so a refused size does not use up a test's countdown.
  free();
  if (!sizeFits(width, height, format.bits) || creationFails()) return false;
  m_surface = sdl::createRGBSurface(platformFlags(placement, flags), width, height, format.bits,
                                   format.r, format.g, format.b, format.a);
  if (m_surface && format.bits == 8) applyInitialPalette(m_surface, format.id);
  return m_surface != nullptr;
}

bool _qelSurface::createOn(_qelPTC* console, int width, int height, const _qelFormat& format,
                           int placement, int flags) {
  // The old pixels are released even when the console is closed; the console is recorded before
  // create, which keeps it.
  free();
  if (!console || !console->isOpen()) return false;
  m_console = console;
  return create(width, height, format, placement, flags);
}

bool _qelSurface::createOnScreen(_qelPTC* console, int placement, int flags) {
  if (!console || !console->isOpen()) return false;
  return createOn(console, console->width(), console->height(), console->format(), placement,
                  flags);
}

bool _qelSurface::createFrom(void* pixels, int width, int height, int pitch,
                             const _qelFormat& format) {
  // The pixels stay the caller's and must outlive the surface, since SDL does not free memory it
  // was given this way; the pitch is limited to SDL 1.2's 16-bit field.
  free();
  if (!pixels || !sizeFits(width, height, format.bits) || pitch <= 0 || pitch > 0xFFFF ||
      creationFails())
    return false;
  m_surface = sdl::createRGBSurfaceFrom(pixels, width, height, format.bits, pitch, format.r,
                                       format.g, format.b, format.a);
  if (m_surface && format.bits == 8) applyInitialPalette(m_surface, format.id);
  return m_surface != nullptr;
}

// --- queries ---

int _qelSurface::width() const { return m_surface ? m_surface->w : 0; }
int _qelSurface::height() const { return m_surface ? m_surface->h : 0; }
int _qelSurface::pitch() const { return m_surface ? m_surface->pitch : 0; }
int _qelSurface::bits() const { return m_surface ? m_surface->format->BitsPerPixel : 0; }
int _qelSurface::bytes() const { return m_surface ? m_surface->format->BytesPerPixel : 0; }
// Returns zero for an empty surface, as width and height do.
int _qelSurface::pixelCount() const { return width() * height(); }

Rect _qelSurface::rect() const { return Rect{0, 0, width(), height()}; }

_qelFormat _qelSurface::format() const {
  return _qelFormat::fromSurfaceFormat(m_surface ? m_surface->format : nullptr);
}

bool _qelSurface::isVideoMemory() const {
  return m_surface && (m_surface->flags & SDL_HWSURFACE) == SDL_HWSURFACE;
}

bool _qelSurface::isSystemMemory() const { return !isVideoMemory(); }

// Translates SDL's flags into the layer's SURFFLAG bits; where a surface lives is not among them
// (isVideoMemory answers that).
uint32_t surfaceFlagBits(const SDL_Surface* s) {
  if (!s) return 0;
  uint32_t f = 0;
  if (s->flags & SDL_HWACCEL) f |= SURFFLAG_HWACCEL;
  if (s->flags & SDL_SRCCOLORKEY) f |= SURFFLAG_COLORKEY;
  if (s->flags & SDL_RLEACCEL) f |= SURFFLAG_RLEACCEL;
  if (s->flags & SDL_SRCALPHA) f |= SURFFLAG_SRCALPHA;
  if (s->flags & SDL_PREALLOC) f |= SURFFLAG_PREALLOC;
  return f;
}

uint32_t _qelSurface::flags() const { return surfaceFlagBits(m_surface); }

// --- pixel access ---

void* _qelSurface::lock() {
  if (!m_surface) return nullptr;
  // The count rises whether or not SDL needs a lock. Where it does, a failed lock is retried every
  // 10 ms, so the call does not return until SDL grants it.
  ++m_locks;
  if (sdl::mustLock(m_surface)) {
    while (sdl::lockSurface(m_surface) < 0) sdl::delay(10);
  }
  return m_surface->pixels;
}

// This must pair with lock, because the count is decremented each time.
void _qelSurface::unlock() {
  if (!m_surface) return;
  if (sdl::mustLock(m_surface)) sdl::unlockSurface(m_surface);
  --m_locks;
}

// --- drawing and copying ---

bool _qelSurface::clear(uint32_t colour) {
  if (!m_surface) return false;
  // The colour is 0x00RRGGBB, and SDL maps it to this surface's pixel value; on an 8-bit surface
  // that is the closest palette entry.
  Uint32 pixel = sdl::mapRGB(m_surface->format, static_cast<Uint8>(colour >> 16),
                            static_cast<Uint8>(colour >> 8), static_cast<Uint8>(colour));
  return sdl::fillRect(m_surface, nullptr, pixel) == 0;
}

bool _qelSurface::clearRect(const Rect& rect, uint32_t colour) {
  if (!m_surface) return false;
  SDL_Rect r = toSDLRect(rect);
  Uint32 pixel = sdl::mapRGB(m_surface->format, static_cast<Uint8>(colour >> 16),
                            static_cast<Uint8>(colour >> 8), static_cast<Uint8>(colour));
  // SDL clips the fill to the surface's clip rectangle.
  return sdl::fillRect(m_surface, &r, pixel) == 0;
}

bool _qelSurface::copyTo(_qelSurface& destination, int x, int y) const {
  if (!m_surface || !destination.m_surface) return false;
  SDL_Surface* dst = destination.m_surface;
  if (m_surface->format->BitsPerPixel == 8 && dst->format->BitsPerPixel == 8) {
    // Raw index bytes: no palette mapping between the two surfaces.
    if (x > dst->pitch || y > dst->h) return true;
    int srcSkipBytes = 0, dstX = x;
    // Whole source rows are copied by pitch, padding included, and cut to the destination pitch.
    // With source pitch 100, destination pitch 64 and x = -20, 20 source bytes are skipped and 64
    // of the remaining 80 are copied to column 0.
    int length = m_surface->pitch;
    if (x < 0) {
      srcSkipBytes = -x;
      dstX = 0;
      length -= srcSkipBytes;
    }
    // Cut to what is left of the destination row in either case, so a negative x can't
    // overrun a narrower destination.
    if (length > dst->pitch - dstX) length = dst->pitch - dstX;
    int srcRow = 0, dstY = y, rows = m_surface->h;
    if (y < 0) {
      srcRow = -y;
      dstY = 0;
      rows -= srcRow;
    }
    // Rows are clipped the same way: 10 source rows at y = 5 in a 48-row destination all fit,
    // while at y = 45 only 3 are copied.
    if (rows > dst->h - dstY) rows = dst->h - dstY;
    if (length <= 0 || rows <= 0) return true;
    // lock is non-const because it counts, hence the cast in this const method.
    _qelSurface& self = const_cast<_qelSurface&>(*this);
    const uint8_t* s = static_cast<const uint8_t*>(self.lock());
    uint8_t* d = static_cast<uint8_t*>(destination.lock());
    s += static_cast<size_t>(srcRow) * m_surface->pitch + srcSkipBytes;
    d += static_cast<size_t>(dstY) * dst->pitch + dstX;
    // Each row is moved as a block that is a multiple of 4 plus a tail of 0 to 3 bytes, together
    // exactly length bytes.
    int words = length / 4, tail = length % 4;
    for (int r = 0; r < rows; ++r) {
      memcpy(d, s, static_cast<size_t>(words) * 4);
      memcpy(d + words * 4, s + words * 4, static_cast<size_t>(tail));
      s += m_surface->pitch;
      d += dst->pitch;
    }
    destination.unlock();
    self.unlock();
    return true;
  }
  // Any other pair of formats goes through an SDL blit of the whole source at (x, y), which
  // converts the pixel format and clips to the destination.
  SDL_Rect srcRect = toSDLRect(Rect{0, 0, m_surface->w, m_surface->h});
  SDL_Rect dstRect = toSDLRect(Rect{x, y, m_surface->w, m_surface->h});
  return sdl::blitSurface(m_surface, &srcRect, dst, &dstRect) == 0;
}

bool _qelSurface::copyRectTo(_qelSurface& destination, const Rect& source, const Rect& dest) const {
  if (!m_surface || !destination.m_surface) return false;
  SDL_Rect s = toSDLRect(source), d = toSDLRect(dest);
  return sdl::blitSurface(m_surface, &s, destination.m_surface, &d) == 0;
}

// The screen is updated even when this surface is empty or the blit fails; only a missing or
// closed console gives false.
bool _qelSurface::blitToConsole(_qelPTC* console, const Rect& source, const Rect& dest) const {
  if (!console || !console->isOpen() || !console->screen()) return false;
  if (m_surface) {
    SDL_Rect s = toSDLRect(source), d = toSDLRect(dest);
    sdl::blitSurface(m_surface, &s, console->screen(), &d);
  }
  console->update();
  return true;
}

bool _qelSurface::setClip(const Rect& rect) {
  if (!m_surface) return false;
  SDL_Rect r = toSDLRect(rect);
  // SDL reports false when the rectangle misses the surface entirely, and later blits into it then
  // draw nothing.
  return sdl::setClipRect(m_surface, &r) == SDL_TRUE;
}

bool _qelSurface::clearClip() {
  if (!m_surface) return false;
  // A null rectangle makes the whole surface the clip area again.
  sdl::setClipRect(m_surface, nullptr);
  return true;
}

// --- colours ---

uint32_t _qelSurface::mapRGB(int r, int g, int b) const {
  // Components are cut to 8 bits by the cast, so 300 becomes 44 rather than 255.
  if (!m_surface) return 0;
  return sdl::mapRGB(m_surface->format, static_cast<Uint8>(r), static_cast<Uint8>(g),
                    static_cast<Uint8>(b));
}

uint32_t _qelSurface::mapRGBA(int r, int g, int b, int a) const {
  if (!m_surface) return 0;
  return sdl::mapRGBA(m_surface->format, static_cast<Uint8>(r), static_cast<Uint8>(g),
                     static_cast<Uint8>(b), static_cast<Uint8>(a));
}

void _qelSurface::getRGB(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b) const {
  // Any output given as null is skipped; with no surface, nothing is written.
  if (!m_surface) return;
  Uint8 rr, gg, bb;
  sdl::getRGB(pixel, m_surface->format, &rr, &gg, &bb);
  if (r) *r = rr;
  if (g) *g = gg;
  if (b) *b = bb;
}

void _qelSurface::getRGBA(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) const {
  if (!m_surface) return;
  Uint8 rr, gg, bb, aa;
  sdl::getRGBA(pixel, m_surface->format, &rr, &gg, &bb, &aa);
  if (r) *r = rr;
  if (g) *g = gg;
  if (b) *b = bb;
  if (a) *a = aa;
}

bool _qelSurface::setColorKey(uint32_t key, bool runLength) {
  if (!m_surface) return false;
  // runLength also asks SDL to run-length encode the surface for keyed blits.
  return sdl::setColorKey(m_surface, SDL_SRCCOLORKEY | (runLength ? SDL_RLEACCEL : 0), key) == 0;
}

bool _qelSurface::clearColorKey() {
  if (!m_surface) return false;
  return sdl::setColorKey(m_surface, 0, 0) == 0;
}

bool _qelSurface::setAlpha(int alpha) {
  if (!m_surface) return false;
  // Alpha is cut to 8 bits, like the colour components above.
  return sdl::setAlpha(m_surface, SDL_SRCALPHA, static_cast<Uint8>(alpha)) == 0;
}

bool _qelSurface::clearAlpha() {
  if (!m_surface) return false;
  return sdl::setAlpha(m_surface, 0, 0) == 0;
}

// --- palette transfer ---

bool _qelSurface::setPalette(const _qelPalette& palette) {
  // Only surfaces with a platform palette accept one; all 256 entries are sent, starting at index
  // 0.
  if (!m_surface || !m_surface->format->palette) return false;
  SDL_Color colours[256];
  if (!palette.toPlatform(colours)) return false;
  sdl::setColors(m_surface, colours, 0, 256);
  return true;
}

bool _qelSurface::getPalette(_qelPalette& palette) const {
  // At most 256 colours are read; entries beyond the platform palette's ncolors keep whatever the
  // target held.
  if (!m_surface || !m_surface->format->palette || !palette.Data) return false;
  const SDL_Palette* p = m_surface->format->palette;
  int n = p->ncolors < 256 ? p->ncolors : 256;
  uint32_t* e = palette.lock();
  for (int i = 0; i < n; ++i)
    e[i] = static_cast<uint32_t>(p->colors[i].r) << 16 | static_cast<uint32_t>(p->colors[i].g) << 8 |
           p->colors[i].b;
  palette.unlock();
  return true;
}

// An empty surface gives null, and a surface without a palette gives 256 black entries.
std::unique_ptr<_qelPalette> _qelSurface::palette() const {
  if (!m_surface) return nullptr;
  auto p = std::make_unique<_qelPalette>();
  getPalette(*p);
  return p;
}

// --- conversion and reshaping ---

bool _qelSurface::replaceWith(_qelSurface& other) {
  SDL_Surface* s = other.m_surface;
  other.m_surface = nullptr;
  free();
  m_surface = s;
  return m_surface != nullptr;
}

bool _qelSurface::convert(const _qelFormat& target) {
  if (!m_surface) return false;
  // Below 16 bits, only GREY8 and RGB332 take a special path, which remaps indices through the
  // palette; other targets fall through to SDL's converter.
  if (m_surface->format->BitsPerPixel < 16) {
    if (target.id == FORMAT_GREY8 || target.id == FORMAT_RGB332) return remap8(target.id);
  } else {
    // From 16 bits up, INDEX8 is treated as RGB332, and both go through quantise.
    if (target.id == FORMAT_INDEX8 || target.id == FORMAT_RGB332) return quantise(FORMAT_RGB332);
    if (target.id == FORMAT_GREY8) return quantise(FORMAT_GREY8);
  }
  // When bits and masks already match, there is nothing to do, whatever the ids say.
  if (format().equals(target)) return true;
  // A 1x1 surface gives SDL a complete pixel format (shifts and losses) for the target.
  if (!sizeFits(1, 1, target.bits)) return false;
  SDL_Surface* model =
      sdl::createRGBSurface(SDL_SWSURFACE, 1, 1, target.bits, target.r, target.g, target.b, target.a);
  if (!model) return false;
  // The surface keeps its own flags; on failure, the original pixels stay as they were.
  SDL_Surface* converted = sdl::convertSurface(m_surface, model->format, m_surface->flags);
  sdl::freeSurface(model);
  if (!converted) return false;
  free();
  m_surface = converted;
  return true;
}

bool _qelSurface::quantise(uint16_t targetId) {
  // A 24-bit surface is first widened to XRGB8888, and it stays in that form if a later step
  // fails.
  if (m_surface->format->BitsPerPixel == 24 && !convert(_qelFormat(FORMAT_XRGB8888))) return false;
  _qelSurface* dest = new (kSource, __LINE__, "dest surf") _qelSurface;
  // create gives the new 8-bit surface the ramp palette for targetId, so the indices written below
  // show the intended colours.
  if (!dest->create(width(), height(), _qelFormat(targetId), MEM_SYSTEM, 0)) {
    delete dest;
    return false;
  }
  const uint8_t* src = static_cast<const uint8_t*>(lock());
  uint8_t* dst = static_cast<uint8_t*>(dest->lock());
  int bpp = bytes(), w = width(), h = height();
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * pitch();
    uint8_t* d = dst + static_cast<size_t>(y) * dest->pitch();
    for (int x = 0; x < w; ++x) {
      Uint8 r, g, b;
      sdl::getRGB(readPixel(s, x, bpp), m_surface->format, &r, &g, &b);
      // Grey is the plain average, so (200+100+50)/3 = 116. The 3-3-2 form keeps the top 3 bits of
      // red and green and the top 2 of blue, so (200, 100, 50) gives 192 + 12 + 0 = 204.
      d[x] = targetId == FORMAT_GREY8 ? static_cast<uint8_t>((r + g + b) / 3)
                                      : static_cast<uint8_t>((r & 0xE0) | ((g >> 5) << 2) | (b >> 6));
    }
  }
  dest->unlock();
  unlock();
  replaceWith(*dest);
  delete dest;
  return true;
}

bool _qelSurface::remap8(uint16_t targetId) {
  _qelPalette pal;
  // Without a platform palette, the table stays black and every index maps to 0.
  getPalette(pal);
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) {
    // Uses the same arithmetic as quantise, taken from the 0x00RRGGBB entry: 0xC86432 gives 204
    // for RGB332 and 116 for grey.
    uint32_t e = pal.Data[i];
    if (targetId == FORMAT_GREY8) {
      table[i] = static_cast<uint8_t>((((e >> 16) & 0xFF) + ((e >> 8) & 0xFF) + (e & 0xFF)) / 3);
    } else {
      table[i] = static_cast<uint8_t>(((e >> 21) & 7) << 5 | ((e >> 13) & 7) << 2 | ((e >> 6) & 3));
    }
  }
  _qelSurface* dest = new (kSource, __LINE__, "dest surf") _qelSurface;
  if (!dest->create(width(), height(), _qelFormat(targetId), MEM_SYSTEM, 0)) {
    delete dest;
    return false;
  }
  const uint8_t* src = static_cast<const uint8_t*>(lock());
  uint8_t* dst = static_cast<uint8_t*>(dest->lock());
  int w = width(), h = height();
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * pitch();
    uint8_t* d = dst + static_cast<size_t>(y) * dest->pitch();
    // Each index goes through the table, so pixels sharing an old colour end up with the same new
    // index.
    for (int x = 0; x < w; ++x) d[x] = table[s[x]];
  }
  dest->unlock();
  unlock();
  replaceWith(*dest);
  delete dest;
  return true;
}

// Rebuilds the surface with the given placement and flags; copyTo keeps 8-bit indices raw, and the
// palette is copied afterwards. On failure, the original remains.
bool _qelSurface::recreate(int placement, int flags) {
  if (!m_surface) return false;
  _qelSurface* dest = new (kSource, __LINE__, "dest surface") _qelSurface;
  bool ok = dest->create(width(), height(), format(), placement, flags) && copyTo(*dest, 0, 0);
  if (ok) {
    _qelPalette pal;
    if (getPalette(pal)) dest->setPalette(pal);
    replaceWith(*dest);
  }
  delete dest;
  return ok;
}

// Resizes by nearest neighbour in two passes: rows are first stretched horizontally into tmp (newW
// x oldH), then whole rows are duplicated or dropped into fin (newW x newH). Only 1-, 2- and
// 4-byte pixels are accepted, and the result always sits in system memory without flags.
bool _qelSurface::resize(int newW, int newH) {
  if (!m_surface) return false;
  if (newW == width() && newH == height()) return true;
  if (newW <= 0 || newH <= 0) return false;
  int bpp = bytes();
  if (bpp != 1 && bpp != 2 && bpp != 4) return false;
  _qelFormat fmt = format();
  int oldW = width(), oldH = height();

  _qelSurface* tmp = new (kSource, __LINE__, "tmp_resize_surf") _qelSurface;
  if (!tmp->create(newW, oldH, fmt, MEM_SYSTEM, 0)) {
    delete tmp;
    return false;
  }
  const uint8_t* src = static_cast<const uint8_t*>(lock());
  uint8_t* t = static_cast<uint8_t*>(tmp->lock());
  switch (bpp) {
    case 1: scaleRows<uint8_t>(src, pitch(), oldW, oldH, t, tmp->pitch(), newW, oldH); break;
    case 2: scaleRows<uint16_t>(src, pitch(), oldW, oldH, t, tmp->pitch(), newW, oldH); break;
    default: scaleRows<uint32_t>(src, pitch(), oldW, oldH, t, tmp->pitch(), newW, oldH); break;
  }
  tmp->unlock();
  unlock();

  _qelSurface* fin = new (kSource, __LINE__, "finalsurf_resize_surf") _qelSurface;
  if (!fin->create(newW, newH, fmt, MEM_SYSTEM, 0)) {
    delete fin;
    delete tmp;
    return false;
  }
  _qelPalette pal;
  bool hasPalette = getPalette(pal);
  if (hasPalette) fin->setPalette(pal);
  // vstep is oldH/newH with 10 fractional bits: going from 100 rows to 250 gives 409, and row 249
  // reads source row 249*409 >> 10 = 99.
  int vstep = static_cast<int>(static_cast<float>(oldH) * 1024.0f / static_cast<float>(newH));
  const uint8_t* ts = static_cast<const uint8_t*>(tmp->lock());
  uint8_t* fd = static_cast<uint8_t*>(fin->lock());
  // Only the pixel width is copied, not the padding at the end of each pitch.
  size_t rowBytes = static_cast<size_t>(newW) * bpp;
  uint32_t acc = 0;
  for (int y = 0; y < newH; ++y) {
    int sy = static_cast<int>(acc >> 10);
    if (sy >= oldH) sy = oldH - 1;  // float rounding can't push a tall image past its last row
    memcpy(fd + static_cast<size_t>(y) * fin->pitch(), ts + static_cast<size_t>(sy) * tmp->pitch(),
           rowBytes);
    acc += vstep;
  }
  fin->unlock();
  tmp->unlock();
  delete tmp;

  // Re-creating this surface discards the original, so a failure here resets it to empty and
  // unattached; failures before this point leave it unchanged.
  if (!create(newW, newH, fmt, MEM_SYSTEM, 0)) {
    delete fin;
    reset();
    return false;
  }
  bool ok = fin->copyTo(*this, 0, 0);
  // format() carries FORMAT_CUSTOM, so create gave the new 8-bit surface black entries; the saved
  // palette is put back so the raw indices copied from fin keep their colours.
  if (hasPalette) setPalette(pal);
  delete fin;
  return ok;
}

bool _qelSurface::crop(const Rect& rect) {
  if (!m_surface) return false;
  // Cropping to the whole surface is a no-op.
  if (rect.x == 0 && rect.y == 0 && rect.w == width() && rect.h == height()) return true;
  if (rect.w <= 0 || rect.h <= 0) return false;
  _qelFormat fmt = format();
  _qelSurface* tmp = new (kSource, __LINE__, "tmp_surf") _qelSurface;
  if (!tmp->create(rect.w, rect.h, fmt, MEM_SYSTEM, 0)) {
    delete tmp;
    return false;
  }
  // An 8-bit blit maps between palettes: giving the intermediate surface the same palette keeps
  // the indices, and the cropped surface keeps its colours.
  _qelPalette pal;
  bool hasPalette = getPalette(pal);
  if (hasPalette) tmp->setPalette(pal);
  Rect src = rect;
  // Width and height are cut to the surface size, but the result keeps the requested size (tmp's),
  // and any offset is left to the SDL blit's clipping.
  if (src.w > width()) src.w = width();
  if (src.h > height()) src.h = height();
  if (!copyRectTo(*tmp, src, Rect{0, 0, src.w, src.h})) {
    delete tmp;
    return false;
  }
  // As in resize, a failure to re-create resets the surface rather than keep half a crop.
  if (!create(tmp->width(), tmp->height(), fmt, MEM_SYSTEM, 0)) {
    delete tmp;
    reset();
    return false;
  }
  bool ok = tmp->copyTo(*this, 0, 0);
  // The palette is restored for the same reason as in resize: create gave the FORMAT_CUSTOM
  // surface black entries.
  if (hasPalette) setPalette(pal);
  delete tmp;
  return ok;
}

bool _qelSurface::toDisplayFormat() {
  if (!m_surface) return false;
  // SDL makes a copy in the screen's format; on failure, the surface is left unchanged.
  SDL_Surface* s = sdl::displayFormat(m_surface);
  if (!s) return false;
  free();
  m_surface = s;
  return true;
}

bool _qelSurface::toDisplayFormatAlpha() {
  if (!m_surface) return false;
  // Does the same as above, but with an alpha channel in the copy.
  SDL_Surface* s = sdl::displayFormatAlpha(m_surface);
  if (!s) return false;
  free();
  m_surface = s;
  return true;
}

bool _qelSurface::saveBMP(const char* path) const {
  if (!m_surface || !path) return false;
  // Returns true only when SDL reports that the file was written.
  return sdl::saveBMP(m_surface, path) == 0;
}
