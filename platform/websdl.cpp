// The browser build's surfaces in plain memory (see websdl.h), following SDL 1.2's rules for
// pixel formats, clipping and the plain (no key, no alpha) conversions between formats, so that
// a frame comes out with the same bytes as on the desktop.
#include "platform/websdl.h"  // with QWEB_IMPLEMENTATION (CMake): the real SDL names

#include <emscripten.h>
#undef clock_gettime  // the runtime's, which qweb_clock_gettime builds on

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// A surface and everything it owns in one block; the SDL_Surface comes first so that the
// program's pointers are pointers to the block.
struct WebSurface {
  // The program's SDL_Surface pointers point at this member; because it comes first, web() can
  // cast such a pointer back to the whole block.
  SDL_Surface s;
  SDL_PixelFormat format;
  SDL_Palette palette;
  SDL_Color colors[256];
  // The colour key lives here rather than in the SDL_Surface. lowerBlit compares raw source pixels
  // against it, and qweb_SetColorKey resets it to zero when keying is turned off.
  Uint32 colorkey;
  // The per-surface alpha starts opaque. lowerBlit writes it into destinations that have an alpha
  // mask, and converts palette entries with it.
  Uint8 alpha;
  // Only qweb_CreateRGBSurface sets this. Surfaces made over caller memory leave it false, so
  // qweb_FreeSurface frees the block but not their pixels.
  bool ownsPixels;
};

// This is valid only for surfaces this file allocated. A pointer from emscripten's SDL, such as
// g_canvas, must never be passed here.
WebSurface* web(SDL_Surface* s) { return reinterpret_cast<WebSurface*>(s); }

// qweb_GetError reports this text ahead of SDL's own error and clears it on the first read.
std::string g_error;
SDL_Surface* g_screen = nullptr;
// The program sees and draws into g_screen; this surface is kept only so the canvas stays sized to
// the mode.
SDL_Surface* g_canvas = nullptr;  // emscripten's screen: only sizes the canvas and takes events
char g_caption[256] = "";

void setError(const char* what) { g_error = what; }

// The shifts and losses SDL 1.2 derives from a depth and masks.
void fillFormat(SDL_PixelFormat* f, int bpp, Uint32 r, Uint32 g, Uint32 b, Uint32 a) {
  memset(f, 0, sizeof *f);
  f->BitsPerPixel = static_cast<Uint8>(bpp);
  f->BytesPerPixel = static_cast<Uint8>((bpp + 7) / 8);
  // A loss of 8 makes an absent channel unpack to 0 and pack to nothing, since any byte shifted
  // right by 8 is zero.
  f->Rloss = f->Gloss = f->Bloss = f->Aloss = 8;
  auto derive = [](Uint32 mask, Uint8& shift, Uint8& loss) {
    if (!mask) return;
    for (; !(mask & 1); mask >>= 1) ++shift;
    for (; mask & 1; mask >>= 1) --loss;
  };
  // Explicit colour masks win. With none, a deeper surface gets SDL's default layout, and an 8-bit
  // one gets no masks at all because it is palette-indexed.
  if (r || g || b) {
    derive(r, f->Rshift, f->Rloss);
    derive(g, f->Gshift, f->Gloss);
    derive(b, f->Bshift, f->Bloss);
    derive(a, f->Ashift, f->Aloss);
    f->Rmask = r;
    f->Gmask = g;
    f->Bmask = b;
    f->Amask = a;
  } else if (bpp > 8) {
    // For example, 16 bits gives d/3 = 5 and d%3 = 1, so red and blue lose 3 bits and green loses
    // 2, which is 5-6-5 with red at shift 11. Depths of 24 and 32 both give 8-8-8 with masks
    // 0xFF0000, 0xFF00 and 0xFF.
    const int d = bpp > 24 ? 24 : bpp;
    f->Rloss = static_cast<Uint8>(8 - d / 3);
    f->Gloss = static_cast<Uint8>(8 - d / 3 - d % 3);
    f->Bloss = static_cast<Uint8>(8 - d / 3);
    f->Rshift = static_cast<Uint8>(d / 3 + d % 3 + d / 3);
    f->Gshift = static_cast<Uint8>(d / 3);
    f->Bshift = 0;
    f->Rmask = (0xFFu >> f->Rloss) << f->Rshift;
    f->Gmask = (0xFFu >> f->Gloss) << f->Gshift;
    f->Bmask = (0xFFu >> f->Bloss) << f->Bshift;
  }
}

WebSurface* allocate(int width, int height, int bpp, Uint32 r, Uint32 g, Uint32 b, Uint32 a) {
  // Negative sizes and any depth other than 8, 16, 24 or 32 are refused before anything is
  // allocated.
  if (width < 0 || height < 0 || (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)) {
    setError("unsupported surface depth");
    return nullptr;
  }
  WebSurface* w = new (std::nothrow) WebSurface{};
  if (!w) {
    setError("out of memory");
    return nullptr;
  }
  fillFormat(&w->format, bpp, r, g, b, a);
  if (bpp <= 8) {
    // Only 8 bits reaches this branch, so every palette has 256 zeroed entries, stored inside the
    // block itself.
    w->palette.ncolors = 1 << bpp;
    w->palette.colors = w->colors;
    w->format.palette = &w->palette;
  }
  w->s.format = &w->format;
  w->s.w = width;
  w->s.h = height;
  // The clip rectangle starts as the whole surface, as qweb_SetClipRect(surface, nullptr) would
  // set it.
  w->s.clip_rect = SDL_Rect{0, 0, width, height};
  w->s.refcount = 1;
  w->alpha = 255;
  return w;
}

inline Uint32 readPixel(const Uint8* p, int bpp) {
  switch (bpp) {
    case 1: return *p;
    case 2: { Uint16 v; memcpy(&v, p, 2); return v; }
    // Three-byte pixels are read little-endian: p[0] is the lowest byte.
    case 3: return p[0] | p[1] << 8 | static_cast<Uint32>(p[2]) << 16;
    default: { Uint32 v; memcpy(&v, p, 4); return v; }
  }
}

inline void writePixel(Uint8* p, int bpp, Uint32 v) {
  switch (bpp) {
    case 1: *p = static_cast<Uint8>(v); break;
    case 2: { Uint16 s = static_cast<Uint16>(v); memcpy(p, &s, 2); break; }
    case 3: p[0] = static_cast<Uint8>(v); p[1] = static_cast<Uint8>(v >> 8); p[2] = static_cast<Uint8>(v >> 16); break;
    default: memcpy(p, &v, 4); break;
  }
}

// The palette entry nearest to a colour (the first of equals), as SDL 1.2 finds it.
Uint8 findColor(const SDL_Palette* pal, Uint8 r, Uint8 g, Uint8 b) {
  // The squared distance is at most 3 x 255 x 255 = 195075, so unsigned never overflows. Starting
  // best at ~0u makes entry 0 win when nothing is nearer.
  unsigned best = ~0u;
  int found = 0;
  for (int i = 0; i < pal->ncolors; ++i) {
    const int rd = pal->colors[i].r - r, gd = pal->colors[i].g - g, bd = pal->colors[i].b - b;
    const unsigned dist = static_cast<unsigned>(rd * rd + gd * gd + bd * bd);
    if (dist < best) {
      found = i;
      // An exact match stops the search at once. A strict less-than elsewhere keeps the first of
      // several equally near entries.
      if (dist == 0) break;
      best = dist;
    }
  }
  return static_cast<Uint8>(found);
}

// The blitters' colour unpacking and packing: no bit replication, like SDL 1.2's.
inline void unpack(const SDL_PixelFormat* f, Uint32 v, Uint8& r, Uint8& g, Uint8& b) {
  // Low bits are left zero rather than filled. A 5-bit red of 31 with a loss of 3 unpacks to 248,
  // not 255, matching the desktop blitters byte for byte.
  r = static_cast<Uint8>(((v & f->Rmask) >> f->Rshift) << f->Rloss);
  g = static_cast<Uint8>(((v & f->Gmask) >> f->Gshift) << f->Gloss);
  b = static_cast<Uint8>(((v & f->Bmask) >> f->Bshift) << f->Bloss);
}

inline Uint32 pack(const SDL_PixelFormat* f, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return (static_cast<Uint32>(r >> f->Rloss) << f->Rshift) | (static_cast<Uint32>(g >> f->Gloss) << f->Gshift) |
         (static_cast<Uint32>(b >> f->Bloss) << f->Bshift) |
         ((static_cast<Uint32>(a >> f->Aloss) << f->Ashift) & f->Amask);
}

// The overlap of two rectangles; false (and an empty result) when they do not overlap.
bool intersect(const SDL_Rect& a, const SDL_Rect& b, SDL_Rect* out) {
  // The result is the larger of the two origins and the smaller of the two far edges. For
  // {0,0,10,10} and {5,5,10,10} this gives {5,5,5,5}.
  const int x0 = a.x > b.x ? a.x : b.x, y0 = a.y > b.y ? a.y : b.y;
  const int x1 = a.x + a.w < b.x + b.w ? a.x + a.w : b.x + b.w;
  const int y1 = a.y + a.h < b.y + b.h ? a.y + a.h : b.y + b.h;
  *out = SDL_Rect{x0, y0, x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0};
  return x1 > x0 && y1 > y0;
}

bool samePalette(const SDL_Palette* a, const SDL_Palette* b) {
  // The counts and the raw colour bytes must match exactly; an equal-looking palette in a
  // different order counts as different.
  return a->ncolors == b->ncolors && memcmp(a->colors, b->colors, sizeof(SDL_Color) * a->ncolors) == 0;
}

// The copy of a clipped rectangle: same format bytes, palette lookups, or unpack and pack.
int lowerBlit(SDL_Surface* src, const SDL_Rect& sr, SDL_Surface* dst, const SDL_Rect& dr) {
  // Any surface with SDL_SRCALPHA is refused, including one created with an alpha mask, because
  // qweb_CreateRGBSurface sets that flag for it.
  if (web(src)->s.flags & SDL_SRCALPHA) {
    setError("blending blits are not available in the browser build");
    return -1;
  }
  const SDL_PixelFormat* sf = src->format;
  const SDL_PixelFormat* df = dst->format;
  const int sb = sf->BytesPerPixel, db = df->BytesPerPixel;
  const bool keyed = (src->flags & SDL_SRCCOLORKEY) != 0;
  const Uint32 key = web(src)->colorkey;
  // Identical means matching byte width, masks and palette, so raw pixel values can be copied
  // without translation.
  const bool identical = sb == db && sf->Rmask == df->Rmask && sf->Gmask == df->Gmask &&
                         sf->Bmask == df->Bmask && sf->Amask == df->Amask &&
                         (!sf->palette || samePalette(sf->palette, df->palette));
  Uint32 map[256];
  if (sf->palette) {
    // Each of the 256 possible source indices is translated once, before the loop. Indices beyond
    // the palette map to black.
    for (int i = 0; i < 256; ++i) {
      const SDL_Color c = i < sf->palette->ncolors ? sf->palette->colors[i] : SDL_Color{0, 0, 0, 0};
      map[i] = df->palette ? findColor(df->palette, c.r, c.g, c.b) : pack(df, c.r, c.g, c.b, web(src)->alpha);
    }
  }
  // Packing uses the source's surface alpha only when the destination can hold alpha; otherwise
  // alpha is zero, which pack would mask away anyway.
  const Uint8 alpha = df->Amask ? web(src)->alpha : 0;
  for (int y = 0; y < sr.h; ++y) {
    // Both pointers come from rectangles already clipped by qweb_UpperBlit or set by
    // qweb_ConvertSurface. Nothing here checks bounds.
    const Uint8* s = static_cast<const Uint8*>(src->pixels) + static_cast<size_t>(sr.y + y) * src->pitch + sr.x * sb;
    Uint8* d = static_cast<Uint8*>(dst->pixels) + static_cast<size_t>(dr.y + y) * dst->pitch + dr.x * db;
    if (identical && !keyed) {
      // Whole rows are copied with memmove rather than memcpy, because source and destination may
      // be the same surface with overlapping rows.
      memmove(d, s, static_cast<size_t>(sr.w) * sb);
      continue;
    }
    for (int x = 0; x < sr.w; ++x, s += sb, d += db) {
      const Uint32 v = readPixel(s, sb);
      // Keyed pixels are skipped, leaving the destination pixel unchanged. The key is compared
      // against the raw source value before any conversion.
      if (keyed && v == key) continue;
      Uint32 out;
      if (identical) out = v;
      else if (sf->palette) out = map[v & 0xFF];
      else {
        Uint8 r, g, b;
        unpack(sf, v, r, g, b);
        // A direct-colour source drawn into a paletted destination searches the palette for every
        // pixel. Only palette sources get the precomputed table.
        out = df->palette ? findColor(df->palette, r, g, b) : pack(df, r, g, b, alpha);
      }
      writePixel(d, db, out);
    }
  }
  return 0;
}

}  // namespace

extern "C" {

SDL_Surface* qweb_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 Rmask,
                                   Uint32 Gmask, Uint32 Bmask, Uint32 Amask) {
  WebSurface* w = allocate(width, height, depth, Rmask, Gmask, Bmask, Amask);
  if (!w) return nullptr;
  // Surfaces are system memory here, as on a desktop without accelerated video.
  // A surface with an alpha channel blends when blitted, as in SDL 1.2.
  w->s.flags = (flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA) & ~SDL_HWSURFACE) | (Amask ? SDL_SRCALPHA : 0);
  // Pitch is rounded up to a multiple of 4 bytes. A width of 3 at 24 bits gives 9 + 3 = 12, and a
  // width of 5 at 8 bits gives 8.
  w->s.pitch = (width * w->format.BytesPerPixel + 3) & ~3;
  const size_t bytes = static_cast<size_t>(w->s.pitch) * (height > 0 ? height : 0);
  // calloc starts every surface black, or index 0. Asking for at least one byte keeps pixels
  // non-null even for a zero-size surface, so a null here means only out of memory.
  w->s.pixels = calloc(bytes ? bytes : 1, 1);
  if (!w->s.pixels) {
    delete w;
    setError("out of memory");
    return nullptr;
  }
  w->ownsPixels = true;
  return &w->s;
}

SDL_Surface* qweb_CreateRGBSurfaceFrom(void* pixels, int width, int height, int depth, int pitch,
                                       Uint32 Rmask, Uint32 Gmask, Uint32 Bmask, Uint32 Amask) {
  WebSurface* w = allocate(width, height, depth, Rmask, Gmask, Bmask, Amask);
  if (!w) return nullptr;
  // SDL_PREALLOC replaces every other flag. ownsPixels stays false, so the caller's memory
  // outlives the surface.
  w->s.flags = SDL_PREALLOC;
  w->s.pitch = pitch;
  w->s.pixels = pixels;
  return &w->s;
}

void qweb_FreeSurface(SDL_Surface* surface) {
  // The current screen cannot be freed this way. qweb_SetVideoMode clears g_screen before
  // releasing the old one.
  if (!surface || surface == g_screen) return;
  WebSurface* w = web(surface);
  // Each free removes one reference. The block and any owned pixels go only when the count reaches
  // zero.
  if (--w->s.refcount > 0) return;
  if (w->ownsPixels) free(w->s.pixels);
  delete w;
}

int qweb_LockSurface(SDL_Surface* surface) { return surface ? 0 : -1; }
void qweb_UnlockSurface(SDL_Surface*) {}

int qweb_FillRect(SDL_Surface* dst, SDL_Rect* rect, Uint32 color) {
  if (!dst) return -1;
  SDL_Rect r = dst->clip_rect;
  if (rect) {
    SDL_Rect out;
    // The caller's rectangle is overwritten with the clipped area that was actually filled. A fill
    // wholly outside the clip leaves the rectangle untouched and returns success.
    if (!intersect(*rect, dst->clip_rect, &out)) return 0;
    *rect = out;
    r = out;
  }
  const int bpp = dst->format->BytesPerPixel;
  for (int y = 0; y < r.h; ++y) {
    Uint8* d = static_cast<Uint8*>(dst->pixels) + static_cast<size_t>(r.y + y) * dst->pitch + r.x * bpp;
    if (bpp == 1) {
      // One-byte pixels are filled with memset from the colour's low byte. Wider pixels go through
      // writePixel one at a time.
      memset(d, static_cast<int>(color & 0xFF), static_cast<size_t>(r.w));
      continue;
    }
    for (int x = 0; x < r.w; ++x, d += bpp) writePixel(d, bpp, color);
  }
  return 0;
}

int qweb_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
  if (!src || !dst) {
    setError("blit with a missing surface");
    return -1;
  }
  SDL_Rect full{0, 0, 0, 0};
  // Without a destination rectangle the blit goes to the origin, and the clipped result is written
  // into a local that is then discarded.
  if (!dstrect) dstrect = &full;
  int srcx, srcy, w, h;
  if (srcrect) {
    srcx = srcrect->x;
    w = srcrect->w;
    // A negative source origin shrinks the width and pushes the destination right by the same
    // amount. For x = -3 and w = 10, the copy takes 7 columns from column 0 into dstrect->x + 3.
    if (srcx < 0) {
      w += srcx;
      dstrect->x -= srcx;
      srcx = 0;
    }
    if (src->w - srcx < w) w = src->w - srcx;
    srcy = srcrect->y;
    h = srcrect->h;
    if (srcy < 0) {
      h += srcy;
      dstrect->y -= srcy;
      srcy = 0;
    }
    if (src->h - srcy < h) h = src->h - srcy;
  } else {
    srcx = srcy = 0;
    w = src->w;
    h = src->h;
  }
  const SDL_Rect& clip = dst->clip_rect;
  // Clipping against the destination's clip rectangle moves the source origin by the same amount,
  // so pixels keep their correspondence.
  int dx = clip.x - dstrect->x;
  if (dx > 0) {
    w -= dx;
    dstrect->x += dx;
    srcx += dx;
  }
  dx = dstrect->x + w - clip.x - clip.w;
  if (dx > 0) w -= dx;
  int dy = clip.y - dstrect->y;
  if (dy > 0) {
    h -= dy;
    dstrect->y += dy;
    srcy += dy;
  }
  dy = dstrect->y + h - clip.y - clip.h;
  if (dy > 0) h -= dy;
  if (w > 0 && h > 0) {
    dstrect->w = w;
    dstrect->h = h;
    // On success dstrect holds the final clipped position and size, which callers can use for
    // qweb_UpdateRect.
    return lowerBlit(src, SDL_Rect{srcx, srcy, w, h}, dst, *dstrect);
  }
  // An empty result is not an error: nothing is copied, and the rectangle reports zero size.
  dstrect->w = dstrect->h = 0;
  return 0;
}

int qweb_SetColorKey(SDL_Surface* surface, Uint32 flag, Uint32 key) {
  if (!surface) return -1;
  if (flag & SDL_SRCCOLORKEY) {
    surface->flags |= SDL_SRCCOLORKEY;
    web(surface)->colorkey = key;
  } else {
    surface->flags &= ~SDL_SRCCOLORKEY;
    web(surface)->colorkey = 0;
  }
  return 0;
}

int qweb_SetAlpha(SDL_Surface* surface, Uint32 flag, Uint8 alpha) {
  if (!surface) return -1;
  // As SDL 1.2: an opaque surface alpha without per-pixel alpha blends nothing.
  if ((flag & SDL_SRCALPHA) && (alpha != 255 || surface->format->Amask)) surface->flags |= SDL_SRCALPHA;
  else surface->flags &= ~SDL_SRCALPHA;
  web(surface)->alpha = (flag & SDL_SRCALPHA) ? alpha : 255;
  return 0;
}

SDL_bool qweb_SetClipRect(SDL_Surface* surface, const SDL_Rect* rect) {
  if (!surface) return SDL_FALSE;
  const SDL_Rect whole{0, 0, surface->w, surface->h};
  if (!rect) {
    surface->clip_rect = whole;
    return SDL_TRUE;
  }
  SDL_Rect out;
  // A rectangle wholly outside the surface leaves an empty clip rectangle, and every later blit or
  // fill on the surface draws nothing.
  const SDL_bool any = intersect(*rect, whole, &out) ? SDL_TRUE : SDL_FALSE;
  surface->clip_rect = out;
  return any;
}

int qweb_SetColors(SDL_Surface* surface, SDL_Color* colors, int first, int count) {
  if (!surface || !surface->format->palette || !colors) return 0;
  SDL_Palette* pal = surface->format->palette;
  // Entries before index 0 are skipped and the run stops at the palette's end. Success is reported
  // even when only some entries were set.
  for (int i = 0; i < count && first + i < pal->ncolors; ++i) {
    if (first + i < 0) continue;
    pal->colors[first + i] = colors[i];
  }
  return 1;
}

Uint32 qweb_MapRGB(const SDL_PixelFormat* f, Uint8 r, Uint8 g, Uint8 b) {
  if (f->palette) return findColor(f->palette, r, g, b);
  // All alpha bits are set, so a mapped colour is opaque in formats that have an alpha channel.
  return (static_cast<Uint32>(r >> f->Rloss) << f->Rshift) | (static_cast<Uint32>(g >> f->Gloss) << f->Gshift) |
         (static_cast<Uint32>(b >> f->Bloss) << f->Bshift) | f->Amask;
}

Uint32 qweb_MapRGBA(const SDL_PixelFormat* f, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  if (f->palette) return findColor(f->palette, r, g, b);
  return pack(f, r, g, b, a);
}

void qweb_GetRGBA(Uint32 pixel, const SDL_PixelFormat* f, Uint8* r, Uint8* g, Uint8* b, Uint8* a) {
  if (f->palette) {
    // A palette format always reports full alpha, and an index past the palette reads as black.
    const SDL_Color c = pixel < static_cast<Uint32>(f->palette->ncolors) ? f->palette->colors[pixel] : SDL_Color{0, 0, 0, 0};
    *r = c.r;
    *g = c.g;
    *b = c.b;
    *a = 255;
    return;
  }
  // Unlike the blitters, this one widens by repeating the top bits into the low ones; the shift
  // count wraps at 32 as the desktop's processor wraps it for narrow fields.
  auto widen = [](Uint32 pixel, Uint32 mask, Uint8 shift, Uint8 loss) {
    const Uint32 v = (pixel & mask) >> shift;
    // With a loss of 3, a 5-bit 31 becomes 248 + (31 >> 2) = 255. With a loss of 0 the shift is 8,
    // which adds nothing to an 8-bit value. With a loss of 5, 8 - 10 wraps to a shift of 30, which
    // adds zero.
    return static_cast<Uint8>((v << loss) + (v >> ((8 - (loss << 1)) & 31)));
  };
  *r = widen(pixel, f->Rmask, f->Rshift, f->Rloss);
  *g = widen(pixel, f->Gmask, f->Gshift, f->Gloss);
  *b = widen(pixel, f->Bmask, f->Bshift, f->Bloss);
  *a = f->Amask ? widen(pixel, f->Amask, f->Ashift, f->Aloss) : 255;
}

void qweb_GetRGB(Uint32 pixel, const SDL_PixelFormat* f, Uint8* r, Uint8* g, Uint8* b) {
  Uint8 a;
  qweb_GetRGBA(pixel, f, r, g, b, &a);
}

SDL_Surface* qweb_ConvertSurface(SDL_Surface* src, SDL_PixelFormat* f, Uint32 flags) {
  if (!src || !f) return nullptr;
  SDL_Surface* out = qweb_CreateRGBSurface(flags, src->w, src->h, f->BitsPerPixel, f->Rmask, f->Gmask,
                                           f->Bmask, f->Amask);
  if (!out) return nullptr;
  // The new surface gets the target format's palette before copying, so palette lookups in
  // lowerBlit search the right colours.
  if (f->palette && out->format->palette)
    qweb_SetColors(out, f->palette->colors, 0, f->palette->ncolors);
  // A plain copy: the key and blending are put aside for it, as SDL 1.2 does.
  const Uint32 saved = src->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA);
  // Clearing both flags keeps lowerBlit from refusing a blending source or skipping keyed pixels.
  // They are restored right after, whether or not the copy succeeds.
  src->flags &= ~(SDL_SRCCOLORKEY | SDL_SRCALPHA);
  SDL_Rect whole{0, 0, src->w, src->h};
  SDL_Rect at{0, 0, src->w, src->h};
  const int rc = lowerBlit(src, whole, out, at);
  src->flags |= saved;
  if (rc != 0) {
    qweb_FreeSurface(out);
    return nullptr;
  }
  if ((saved & SDL_SRCCOLORKEY) && (flags & SDL_SRCCOLORKEY)) {
    Uint8 r, g, b, a;
    qweb_GetRGBA(web(src)->colorkey, src->format, &r, &g, &b, &a);
    // The key is carried over as a colour, not a raw value: it is read in the source format and
    // mapped into the new one. On a palette target it becomes the nearest entry.
    qweb_SetColorKey(out, SDL_SRCCOLORKEY, qweb_MapRGB(out->format, r, g, b));
  }
  return out;
}

SDL_Surface* qweb_DisplayFormat(SDL_Surface* surface) {
  if (!g_screen) {
    setError("no video mode has been set");
    return nullptr;
  }
  // The screen's format decides the result's depth and masks, and the source's own key and alpha
  // flags are kept.
  return qweb_ConvertSurface(surface, g_screen->format, surface->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA));
}

SDL_Surface* qweb_DisplayFormatAlpha(SDL_Surface* surface) {
  if (!surface) return nullptr;
  SDL_PixelFormat f;
  // The target is always 32-bit ARGB. qweb_CreateRGBSurface gives any surface with this alpha mask
  // SDL_SRCALPHA, so later lowerBlit calls refuse the result as a source.
  fillFormat(&f, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
  return qweb_ConvertSurface(surface, &f, surface->flags & SDL_SRCALPHA);
}

int qweb_SaveBMP(SDL_Surface*, const char*) {
  setError("BMP writing is not available in the browser build");
  return -1;
}

// The block is zeroed, so every function pointer starts null until the caller fills it in.
qweb_RWops* qweb_AllocRW(void) { return static_cast<qweb_RWops*>(calloc(1, sizeof(qweb_RWops))); }
void qweb_FreeRW(qweb_RWops* area) { free(area); }

// Uncompressed Windows bitmaps (1, 4, 8, 24 and 32 bits, bottom-up or top-down) into the
// surfaces SDL 1.2 makes of them.
SDL_Surface* qweb_LoadBMP_RW(qweb_RWops* rw, int freesrc) {
  SDL_Surface* out = nullptr;
  // A read counts only if every requested byte arrives, since the size is 1 and the count is n.
  auto readAll = [&](void* p, int n) { return rw->read(rw, p, 1, n) == n; };
  auto le32 = [](const Uint8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<Uint32>(p[3]) << 24; };
  auto le16 = [](const Uint8* p) { return static_cast<Uint32>(p[0] | p[1] << 8); };
  do {
    if (!rw) break;
    const int start = rw->seek(rw, 0, SEEK_CUR);
    Uint8 h[14 + 40] = {};
    // The 14-byte file header plus the 4-byte info size are read first. The info size decides how
    // many further bytes to read.
    if (!readAll(h, 14 + 4) || h[0] != 'B' || h[1] != 'M') {
      setError("not a BMP");
      break;
    }
    const Uint32 offBits = le32(h + 10), infoSize = le32(h + 14);
    int width, height, bits;
    Uint32 compression = 0, used = 0, entryBytes = 4;
    // A 12-byte info header holds 16-bit sizes and depth, and its palette entries are 3 bytes each
    // instead of 4.
    if (infoSize == 12) {
      if (!readAll(h + 18, 8)) break;
      width = static_cast<int>(le16(h + 18));
      height = static_cast<int>(le16(h + 20));
      bits = static_cast<int>(le16(h + 24));
      entryBytes = 3;
    } else {
      if (infoSize < 40 || !readAll(h + 18, 36)) break;
      width = static_cast<int>(le32(h + 18));
      height = static_cast<int>(le32(h + 22));
      bits = static_cast<int>(le16(h + 28));
      compression = le32(h + 30);
      used = le32(h + 46);
      // Longer info headers are skipped past their first 40 bytes, so the palette is read from the
      // right place.
      rw->seek(rw, start + 14 + static_cast<int>(infoSize), SEEK_SET);
    }
    // A negative height marks rows stored top to bottom. Otherwise the first row in the file is
    // the bottom row of the image.
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (compression != 0 || width <= 0 || height <= 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
      setError("unsupported BMP");
      break;
    }
    // Bitmaps of 1, 4 and 8 bits all become 8-bit paletted surfaces, one index per byte. Bitmaps
    // of 24 and 32 bits keep their depth with red in bits 16 to 23.
    const int depth = bits <= 8 ? 8 : bits;
    out = bits == 24 || bits == 32
              ? qweb_CreateRGBSurface(0, width, height, depth, 0x00FF0000, 0x0000FF00, 0x000000FF, 0)
              : qweb_CreateRGBSurface(0, width, height, 8, 0, 0, 0, 0);
    if (!out) break;
    if (bits <= 8) {
      // A used-colour count of zero means a full palette of 2 to the power of the depth. Counts
      // over 256 cannot fit and are rejected.
      const int n = used ? static_cast<int>(used) : 1 << bits;
      if (n > 256) {
        setError("corrupt BMP palette");
        qweb_FreeSurface(out);
        out = nullptr;
        break;
      }
      out->format->palette->ncolors = n;
      for (int i = 0; i < n; ++i) {
        Uint8 e[4];
        if (!readAll(e, static_cast<int>(entryBytes))) break;
        // Entries are stored blue, green, red, so the bytes are reordered into an SDL_Color.
        out->format->palette->colors[i] = SDL_Color{e[2], e[1], e[0], 0};
      }
    }
    rw->seek(rw, start + static_cast<int>(offBits), SEEK_SET);
    // Rows are padded to 4 bytes. For example, 5 pixels at 4 bits take 20 bits, which rounds up to
    // 4 bytes.
    const int stride = ((width * bits + 31) / 32) * 4;
    Uint8* row = static_cast<Uint8*>(malloc(static_cast<size_t>(stride)));
    bool ok = row != nullptr;
    for (int i = 0; ok && i < height; ++i) {
      if (!readAll(row, stride)) {
        setError("truncated BMP");
        ok = false;
        break;
      }
      const int y = topDown ? i : height - 1 - i;
      Uint8* d = static_cast<Uint8*>(out->pixels) + static_cast<size_t>(y) * out->pitch;
      if (bits >= 8) {
        // Whole-byte depths are copied as they are. The byte order of 24- and 32-bit bitmap pixels
        // matches the 0x00FF0000 red mask on a little-endian machine such as WebAssembly.
        memcpy(d, row, static_cast<size_t>(width) * (bits / 8));
      } else {
        const int per = 8 / bits, mask = (1 << bits) - 1;
        for (int x = 0; x < width; ++x)
          d[x] = static_cast<Uint8>((row[x / per] >> ((per - 1 - x % per) * bits)) & mask);
      }
    }
    free(row);
    if (!ok) {
      qweb_FreeSurface(out);
      out = nullptr;
    }
  } while (false);
  // The stream is closed whenever freesrc is set, on failure as well as on success.
  if (rw && freesrc) rw->close(rw);
  return out;
}

SDL_Surface* qweb_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
  if (flags & SDL_OPENGL) {
    setError("no OpenGL screens in the browser build");
    return nullptr;
  }
  // A depth of 0 means 32. The canvas itself is always requested at 32 bits, whatever the
  // program's surface uses.
  if (bpp == 0) bpp = 32;
  // Emscripten's own mode call sizes the canvas and connects the page's input to SDL.
  g_canvas = SDL_SetVideoMode(width, height, 32, SDL_SWSURFACE);
  if (!g_canvas) return nullptr;
  if (g_screen) {
    // Forcing the count to 1 makes the one free below release the old screen even if the program
    // added references to it.
    g_screen->refcount = 1;
    SDL_Surface* old = g_screen;
    g_screen = nullptr;
    qweb_FreeSurface(old);
  }
  // Zero masks give the default layouts. At 32 bits that is exactly the 0x00RRGGBB form that
  // qweb_UpdateRect converts a word at a time.
  g_screen = bpp == 8 ? qweb_CreateRGBSurface(0, width, height, 8, 0, 0, 0, 0)
                      : qweb_CreateRGBSurface(0, width, height, bpp, 0, 0, 0, 0);
  if (g_screen && bpp == 8) g_screen->flags |= SDL_HWPALETTE;
  return g_screen;
}

namespace {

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

void qweb_UpdateRect(SDL_Surface* screen, Sint32, Sint32, Uint32, Uint32) {
  if (!screen || screen != g_screen) return;
  static Uint8* rgba = nullptr;
  // The conversion buffer persists between frames and grows only when a larger screen needs it. If
  // allocation fails, the frame is dropped.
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
  // The word-at-a-time path reads pixels as 32-bit words, so it needs rows and pixel memory
  // aligned to 4 bytes.
  if ((xrgb || indexed) && screen->pitch % 4 == 0 && reinterpret_cast<uintptr_t>(screen->pixels) % 4 == 0) {
    Uint32 words[256];
    if (indexed) {
      const int n = f->palette->ncolors < 256 ? f->palette->ncolors : 256;
      for (int i = 0; i < 256; ++i) {
        const SDL_Color c = i < n ? f->palette->colors[i] : SDL_Color{0, 0, 0, 0};
        // The 0xFF000000 word is stored in little-endian memory as bytes R, G, B, 255, the order
        // ImageData expects.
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
          // Red and blue trade places. For example, 0x00112233 becomes 0xFF332211, which lies in
          // memory as 11 22 33 FF.
          out[x] = 0xFF000000u | (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
        }
      } else {
        for (int x = 0; x < screen->w; ++x) out[x] = words[row[x]];
      }
    }
    presentCanvas(rgba, screen->w, screen->h);
    return;
  }
  // Other formats are converted a pixel at a time through the blitters' unpacking, so low bits
  // stay zero here as well.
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

int qweb_Flip(SDL_Surface* screen) {
  // The whole screen is always presented; the rectangle arguments of qweb_UpdateRect are ignored.
  qweb_UpdateRect(screen, 0, 0, 0, 0);
  return 0;
}

void qweb_WM_SetCaption(const char* title, const char* icon) {
  snprintf(g_caption, sizeof g_caption, "%s", title ? title : "");
  SDL_WM_SetCaption(title, icon);  // the page's title
}

void qweb_WM_GetCaption(char** title, char** icon) {
  // The pointer given out is the stored copy, at most 255 characters, and stays valid until the
  // next qweb_WM_SetCaption.
  if (title) *title = g_caption;
  if (icon) *icon = nullptr;
}

void* qweb_GL_GetProcAddress(const char*) { return nullptr; }  // no OpenGL screens here

void qweb_WM_SetIcon(SDL_Surface*, Uint8*) {}  // the page has its own icon

int qweb_WaitEvent(SDL_Event* event) {
  for (;;) {
    if (SDL_PollEvent(event)) return 1;
    // Sleeping through qweb_Sleep counts the wait as suspended time, so time spent waiting for
    // input does not show as CPU time.
    qweb_Sleep(10);
  }
}

char* qweb_GetError(void) {
  if (!g_error.empty()) {
    // The static copy keeps the returned pointer valid after the stored error is cleared, until
    // the next call that finds an error.
    static std::string last;
    last = g_error;
    g_error.clear();
    return last.data();
  }
  return const_cast<char*>(SDL_GetError());
}

void qweb_Delay(Uint32 ms) { qweb_Sleep(ms); }

// Total milliseconds spent handing control back to the page. qweb_clock_gettime subtracts it to
// report CPU time.
static double g_suspendedMs = 0;

// A message to itself comes back after the tasks already waiting, without a timer's clamp.
EM_ASYNC_JS(void, qweb_yieldToPage, (), {
  await new Promise((resume) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { channel.port1.close(); resume(); };
    channel.port2.postMessage(0);
  });
});

void qweb_Yield(void) {
  // The time the page takes before handing control back is added to the suspended total.
  const double before = emscripten_get_now();
  qweb_yieldToPage();
  g_suspendedMs += emscripten_get_now() - before;
}

void qweb_Sleep(unsigned ms) {
  const double before = emscripten_get_now();
  // emscripten_sleep suspends the program and lets the browser run until the time has passed.
  emscripten_sleep(ms);
  g_suspendedMs += emscripten_get_now() - before;
}

int qweb_clock_gettime(clockid_t id, struct timespec* ts) {
  // Only the two CPU-time clocks are replaced; any other clock goes to the runtime's
  // clock_gettime.
  if (id != CLOCK_THREAD_CPUTIME_ID && id != CLOCK_PROCESS_CPUTIME_ID) return clock_gettime(id, ts);
  const double ms = emscripten_get_now() - g_suspendedMs;
  const double s = ms / 1000.0;
  ts->tv_sec = static_cast<time_t>(s);
  // The fraction is taken from milliseconds. For 2500.5 ms this gives 2 seconds and 500500000
  // nanoseconds.
  ts->tv_nsec = static_cast<long>((ms - static_cast<double>(ts->tv_sec) * 1000.0) * 1e6);
  return 0;
}

// There are no processes to start in a browser: whatever asks for one learns so at once.
int posix_spawnp(pid_t*, const char*, const void*, const void*, char* const[], char* const[]) {
  // The error is returned as the function's result, not set in errno, as posix_spawnp reports its
  // errors.
  return ENOSYS;
}

}  // extern "C"
