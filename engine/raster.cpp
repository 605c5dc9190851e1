// Polygon fillers and triangle setups. One edge walker serves all seven fillers; they differ only
// in the span loop that turns the stepped attributes into pixels.
#include "engine/raster.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/extended.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define QUILLIMAR_SSE2 1
#else
#define QUILLIMAR_SSE2 0
#endif

namespace {

inline int32_t ceilFix(int32_t a) { return (a + 0xFFFF) >> 16; }

// float -> 16.16, round to nearest. Out-of-range attribute values wrap modulo 2^32 so that texture
// coordinates still wrap at 256 texels; a value too large to convert at all (or not a number)
// becomes 0. Screen x and y never get here unless they are inside the clip window.
inline int32_t toFix(float f) {
  const double d = static_cast<double>(f) * 65536.0;
  if (!(std::fabs(d) < 0x1p62)) return 0;
#if QUILLIMAR_SSE2
  // The conversion instruction rounds to nearest (even) like llrint, without the library call.
  const int64_t r = _mm_cvtsd_si64(_mm_set_sd(d));
#else
  const int64_t r = std::llrint(d);
#endif
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
}

// dq/dx = ((q0 - q2)(y1 - y2) - (q1 - q2)(y0 - y2)) x 65536 / A, rounded to nearest; the same
// modular wrap as toFix for the huge gradients of sliver triangles.
// The differences of floats, their products and the quotient each round in extended precision
// (Extended: the same bits on every machine).
inline int32_t gradient(Extended q0, Extended q1, Extended q2, Extended y0, Extended y1, Extended y2,
                        Extended area) {
  const Extended g = ((q0 - q2) * (y1 - y2) - (q1 - q2) * (y0 - y2)) * Extended(65536.0) / area;
  if (!g.magnitudeBelow(62)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(g.roundToInt())));
}

// ---- Edge walking ------------------------------------------------------------------------------

template <int N>
struct Edge {
  int next;      // vertex the current edge runs to; the following edge starts there
  int32_t h;     // scanlines left on the current edge
  int32_t x, dx;
  // Attributes step modulo 2^32: they are only ever read modulo their range (256 texels, 256 grey
  // levels, 64 shades), and this keeps extreme inputs free of signed overflow.
  uint32_t a[N > 0 ? N : 1], da[N > 0 ? N : 1];
};

// Slope of d over the edge height dy (16.16, dy > 0) and the value after the prestep p. An edge
// one scanline high uses the reciprocal 2^30 / dy; anything taller a 64-bit division. Slopes are
// kept in 64 bits here: a one-scanline edge of a near-horizontal line may have a slope beyond 32
// bits, and it is only used for the prestep.
inline int64_t edgeSlope(int64_t d, int32_t dy, int32_t h, int32_t recip) {
  if (h == 1) return (d * recip) >> 14;
  return (d * 65536) / dy;
}

// Sets up the edge that starts at e.next and the ones after it in direction `dir`, skipping edges
// that cross no scanline centre. False once the bottom vertex is reached.
// Only the left edge carries the attributes; the right one needs x alone.
template <int N, bool Attrs>
inline bool nextEdge(Edge<N>& e, const fillVertex<N>* v, int n, int dir, int bottom) {
  for (;;) {
    const int p = e.next;
    if (p == bottom) return false;
    int q = p + dir;
    if (q == n) q = 0;
    if (q < 0) q = n - 1;
    e.next = q;
    const fillVertex<N>& P = v[p];
    const fillVertex<N>& Q = v[q];
    const int32_t top = ceilFix(P.y);
    const int32_t h = ceilFix(Q.y) - top;
    if (h <= 0) continue;
    const int32_t dy = Q.y - P.y;  // > 0 since the edge crosses a scanline centre
    const int32_t recip = h == 1 ? static_cast<int32_t>((int32_t{1} << 30) / dy) : 0;
    const int64_t prestep = static_cast<int64_t>(top) * 65536 - P.y;
    const int64_t sx = edgeSlope(static_cast<int64_t>(Q.x) - P.x, dy, h, recip);
    e.h = h;
    e.dx = static_cast<int32_t>(sx);
    e.x = static_cast<int32_t>(P.x + ((prestep * sx) >> 16));
    if constexpr (Attrs && N > 0) {
      for (int k = 0; k < N; ++k) {
        const int64_t s = edgeSlope(static_cast<int64_t>(Q.attr[k]) - P.attr[k], dy, h, recip);
        e.da[k] = static_cast<uint32_t>(s);
        e.a[k] = static_cast<uint32_t>(P.attr[k]) + static_cast<uint32_t>((prestep * s) >> 16);
      }
    }
    return true;
  }
}

// Walks the polygon and calls span(row, xs, xe, attributes at xs) for every non-empty span.
// `grad` are the attributes' per-pixel x gradients.
template <int N, class Span>
inline void walkPolygon(const fillVertex<N>* v, int n, const int32_t* grad, Span span) {
  if (n < 3) return;
  int top = 0, bottom = 0;
  for (int k = 1; k < n; ++k) {
    if (v[k].y < v[top].y) top = k;
    if (v[k].y > v[bottom].y) bottom = k;
  }
  if (top == bottom) return;

  Edge<N> right, left;
  right.next = top;
  left.next = top;
  if (!nextEdge<N, false>(right, v, n, -1, bottom)) return;
  if (!nextEdge<N, true>(left, v, n, +1, bottom)) return;

  int32_t y = ceilFix(v[top].y);
  // For a convex polygon both edges end on this scanline; the bound also keeps a polygon that
  // float noise made slightly non-convex from walking past its lowest vertex.
  const int32_t yEnd = ceilFix(v[bottom].y);
  const intptr_t pitch = screenPitch;
  uint8_t* row = renderTarget + pitch * y;

  for (; y < yEnd; ++y, row += pitch) {
    const int32_t xs = ceilFix(left.x);
    const int32_t xe = ceilFix(right.x);
    if (xs < xe) {
      uint32_t a[N > 0 ? N : 1];
      if constexpr (N > 0) {
        const int64_t px = static_cast<int64_t>(xs) * 65536 - left.x;
        for (int k = 0; k < N; ++k) a[k] = left.a[k] + static_cast<uint32_t>((px * grad[k]) >> 16);
      }
      span(row, xs, xe, a);
    }
    if (--right.h > 0) {
      right.x += right.dx;
    } else if (!nextEdge<N, false>(right, v, n, -1, bottom)) {
      break;
    }
    if (--left.h > 0) {
      left.x += left.dx;
      if constexpr (N > 0) {
        for (int k = 0; k < N; ++k) left.a[k] += left.da[k];
      }
    } else if (!nextEdge<N, true>(left, v, n, +1, bottom)) {
      break;
    }
  }
}

// ---- Strip-texture stepping ---------------------------------------------------------------------
// u and v are packed so that their sum, shifted right by 16, is the strip texel number:
// u's 3 low integer bits at 16-18 and 5 high ones at 27-31, v's integer at 19-26, fractions cut
// to 15 bits at 0-14. Steps carry the gap bits set so carries cross them; the values have the
// gaps cleared after each step. Wraps at 256 both ways, 1/32768-texel precision.
constexpr uint32_t kStripUGap = 0x07F88000u;
constexpr uint32_t kStripVGap = 0xF8078000u;

inline uint32_t packStripU(uint32_t u) {
  const uint32_t i = (u >> 16) & 0xFF;
  return ((u & 0xFFFF) >> 1) | ((i & 7) << 16) | ((i >> 3) << 27);
}
inline uint32_t packStripV(uint32_t v) { return ((v & 0xFFFF) >> 1) | (((v >> 16) & 0xFF) << 19); }

// The 16.16 value whose 15-bit reduction is `times` times that of `d`: the step over several
// pixels, so that stepping lanes k pixels apart gives exactly the sums of single steps.
inline uint32_t multiStep(int32_t d, uint32_t times) { return (static_cast<uint32_t>(d) & ~1u) * times; }

template <class Texel>
inline void stripSpan(Texel* out, int32_t len, uint32_t u, uint32_t v, int32_t du, int32_t dv,
                      const Texel* texture) {
  const uint32_t su = packStripU(static_cast<uint32_t>(du)) | kStripUGap;
  const uint32_t sv = packStripV(static_cast<uint32_t>(dv)) | kStripVGap;
  uint32_t pu = packStripU(u), pv = packStripV(v);
  int32_t k = 0;
#if QUILLIMAR_SSE2
  if (len >= 8) {
    // Four lanes one pixel apart, each stepping four pixels at a time; texel numbers go through
    // a small buffer to scalar loads (SSE2 has no gather).
    alignas(16) uint32_t lu[4], lv[4], idx[8];
    for (int j = 0; j < 4; ++j) {
      lu[j] = pu;
      lv[j] = pv;
      pu = (pu + su) & ~kStripUGap;
      pv = (pv + sv) & ~kStripVGap;
    }
    __m128i vu = _mm_load_si128(reinterpret_cast<const __m128i*>(lu));
    __m128i vv = _mm_load_si128(reinterpret_cast<const __m128i*>(lv));
    const __m128i su4 = _mm_set1_epi32(static_cast<int>(packStripU(multiStep(du, 4)) | kStripUGap));
    const __m128i sv4 = _mm_set1_epi32(static_cast<int>(packStripV(multiStep(dv, 4)) | kStripVGap));
    const __m128i mu = _mm_set1_epi32(static_cast<int>(~kStripUGap));
    const __m128i mv = _mm_set1_epi32(static_cast<int>(~kStripVGap));
    // Two groups of four per round: the second group is the first one four pixels on.
    const __m128i su8 = _mm_set1_epi32(static_cast<int>(packStripU(multiStep(du, 8)) | kStripUGap));
    const __m128i sv8 = _mm_set1_epi32(static_cast<int>(packStripV(multiStep(dv, 8)) | kStripVGap));
    __m128i wu = _mm_and_si128(_mm_add_epi32(vu, su4), mu);
    __m128i wv = _mm_and_si128(_mm_add_epi32(vv, sv4), mv);
    for (; k + 8 <= len; k += 8) {
      const __m128i i0 = _mm_srli_epi32(_mm_add_epi32(vu, vv), 16);
      const __m128i i1 = _mm_srli_epi32(_mm_add_epi32(wu, wv), 16);
      vu = _mm_and_si128(_mm_add_epi32(vu, su8), mu);
      vv = _mm_and_si128(_mm_add_epi32(vv, sv8), mv);
      wu = _mm_and_si128(_mm_add_epi32(wu, su8), mu);
      wv = _mm_and_si128(_mm_add_epi32(wv, sv8), mv);
      _mm_store_si128(reinterpret_cast<__m128i*>(idx), i0);
      _mm_store_si128(reinterpret_cast<__m128i*>(idx + 4), i1);
      for (int j = 0; j < 8; ++j) out[k + j] = texture[idx[j]];
    }
    pu = static_cast<uint32_t>(_mm_cvtsi128_si32(vu));
    pv = static_cast<uint32_t>(_mm_cvtsi128_si32(vv));
  }
#endif
  for (; k < len; ++k) {
    out[k] = texture[(pu + pv) >> 16];
    pu = (pu + su) & ~kStripUGap;
    pv = (pv + sv) & ~kStripVGap;
  }
}

// ---- Shaded-texture addressing -------------------------------------------------------------------
// Texel block of 256x256 bytes, then 256x64 shade words: entry t x 64 + s.
inline uint32_t shadedTexel(const uint8_t* texture, uint32_t u, uint32_t v) {
  return texture[((v >> 8) & 0xFF00) | ((u >> 16) & 0xFF)];
}
inline const uint32_t* shadeTable(const uint8_t* texture) {
  return reinterpret_cast<const uint32_t*>(texture + 65536);
}

#if QUILLIMAR_SSE2
// Four lanes of a 16.16 attribute, one pixel apart.
inline __m128i lanes(uint32_t a, uint32_t d) {
  return _mm_set_epi32(static_cast<int>(a + 3 * d), static_cast<int>(a + 2 * d),
                       static_cast<int>(a + d), static_cast<int>(a));
}
#endif

// One span of the shaded texture: texel from the integer bytes of v and u, shade from the
// integer part of i modulo 64, pixel from the shade table.
inline void shadedSpan(uint32_t* out, int32_t len, uint32_t u, uint32_t v, uint32_t i, int32_t du,
                       int32_t dv, int32_t di, const uint8_t* texture) {
  const uint32_t* shades = shadeTable(texture);
  int32_t k = 0;
#if QUILLIMAR_SSE2
  if (len >= 8) {
    // Texel address in the low 16 bits and the shade level above it, four pixels at a time.
    __m128i vu = lanes(u, static_cast<uint32_t>(du)), vv = lanes(v, static_cast<uint32_t>(dv));
    __m128i vi = lanes(i, static_cast<uint32_t>(di));
    const __m128i su = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(du) * 4));
    const __m128i sv = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(dv) * 4));
    const __m128i si = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(di) * 4));
    const __m128i lowByte = _mm_set1_epi32(0xFF), highByte = _mm_set1_epi32(0xFF00);
    const __m128i level = _mm_set1_epi32(63 << 16);
    const auto address = [&](__m128i au, __m128i av, __m128i ai) {
      return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(av, 8), highByte),
                                       _mm_and_si128(_mm_srli_epi32(au, 16), lowByte)),
                          _mm_and_si128(ai, level));
    };
    // Two groups of four per round, the second four pixels on from the first.
    __m128i wu = _mm_add_epi32(vu, su), wv = _mm_add_epi32(vv, sv), wi = _mm_add_epi32(vi, si);
    const __m128i su8 = _mm_add_epi32(su, su), sv8 = _mm_add_epi32(sv, sv);
    const __m128i si8 = _mm_add_epi32(si, si);
    alignas(16) uint32_t addr[8];
    for (; k + 8 <= len; k += 8) {
      _mm_store_si128(reinterpret_cast<__m128i*>(addr), address(vu, vv, vi));
      _mm_store_si128(reinterpret_cast<__m128i*>(addr + 4), address(wu, wv, wi));
      vu = _mm_add_epi32(vu, su8);
      vv = _mm_add_epi32(vv, sv8);
      vi = _mm_add_epi32(vi, si8);
      wu = _mm_add_epi32(wu, su8);
      wv = _mm_add_epi32(wv, sv8);
      wi = _mm_add_epi32(wi, si8);
      for (int j = 0; j < 8; ++j) out[k + j] = shades[texture[addr[j] & 0xFFFF] << 6 | addr[j] >> 16];
    }
    u = static_cast<uint32_t>(_mm_cvtsi128_si32(vu));
    v = static_cast<uint32_t>(_mm_cvtsi128_si32(vv));
    i = static_cast<uint32_t>(_mm_cvtsi128_si32(vi));
  }
#endif
  for (; k < len; ++k) {
    out[k] = shades[shadedTexel(texture, u, v) << 6 | (i >> 16 & 63)];
    u += static_cast<uint32_t>(du);
    v += static_cast<uint32_t>(dv);
    i += static_cast<uint32_t>(di);
  }
}

// The palette fill: shade level 31, each texel's own palette colour, so the level needs no
// stepping and the table row is a fixed offset.
inline void paletteSpan(uint32_t* out, int32_t len, uint32_t u, uint32_t v, int32_t du, int32_t dv,
                        const uint8_t* texture) {
  const uint32_t* shades = shadeTable(texture) + 31;
  int32_t k = 0;
#if QUILLIMAR_SSE2
  if (len >= 8) {
    __m128i vu = lanes(u, static_cast<uint32_t>(du)), vv = lanes(v, static_cast<uint32_t>(dv));
    const __m128i su = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(du) * 4));
    const __m128i sv = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(dv) * 4));
    const __m128i lowByte = _mm_set1_epi32(0xFF), highByte = _mm_set1_epi32(0xFF00);
    const auto address = [&](__m128i au, __m128i av) {
      return _mm_or_si128(_mm_and_si128(_mm_srli_epi32(av, 8), highByte),
                          _mm_and_si128(_mm_srli_epi32(au, 16), lowByte));
    };
    // Two groups of four per round, the second four pixels on from the first.
    __m128i wu = _mm_add_epi32(vu, su), wv = _mm_add_epi32(vv, sv);
    const __m128i su8 = _mm_add_epi32(su, su), sv8 = _mm_add_epi32(sv, sv);
    alignas(16) uint32_t addr[8];
    for (; k + 8 <= len; k += 8) {
      _mm_store_si128(reinterpret_cast<__m128i*>(addr), address(vu, vv));
      _mm_store_si128(reinterpret_cast<__m128i*>(addr + 4), address(wu, wv));
      vu = _mm_add_epi32(vu, su8);
      vv = _mm_add_epi32(vv, sv8);
      wu = _mm_add_epi32(wu, su8);
      wv = _mm_add_epi32(wv, sv8);
      for (int j = 0; j < 8; ++j) out[k + j] = shades[texture[addr[j]] << 6];
    }
    u = static_cast<uint32_t>(_mm_cvtsi128_si32(vu));
    v = static_cast<uint32_t>(_mm_cvtsi128_si32(vv));
  }
#endif
  for (; k < len; ++k) {
    out[k] = shades[shadedTexel(texture, u, v) << 6];
    u += static_cast<uint32_t>(du);
    v += static_cast<uint32_t>(dv);
  }
}

inline uint32_t* row32(uint8_t* row) { return reinterpret_cast<uint32_t*>(row); }

// ---- Triangle setup ------------------------------------------------------------------------------

// The clipper's vertex storage and result lists, reused by every call.
clipVertex2 clipStore2[CLIP_STORAGE];
clipVertex3 clipStore3[CLIP_STORAGE];
clipVertex2* clipList2[CLIP_MAX_POLYGON];
clipVertex3* clipList3[CLIP_MAX_POLYGON];
template <int N>
fillVertex<N> fillStore[CLIP_MAX_POLYGON];

// Attribute k of a clip vertex.
inline float attrOf(const clipVertex2& c, int k) { return k == 0 ? c.a : c.b; }
inline float attrOf(const clipVertex3& c, int k) { return k == 0 ? c.a : k == 1 ? c.b : c.c; }

inline clipVertex2* storage(clipVertex2*) { return clipStore2; }
inline clipVertex3* storage(clipVertex3*) { return clipStore3; }
inline int clipPolygon(clipVertex2* store) { return clipPolygon2(store, clipList2); }
inline int clipPolygon(clipVertex3* store) { return clipPolygon3(store, clipList3); }
inline clipVertex2* const* clipResult(clipVertex2*) { return clipList2; }
inline clipVertex3* const* clipResult(clipVertex3*) { return clipList3; }

// The clipper interpolates in float, so an intersection may land a rounding step outside the
// window; pulling it back keeps every filled pixel inside the target.
inline float clampTo(float f, float lo, float hi) { return f < lo ? lo : (f > hi ? hi : f); }

template <int N, class CV>
inline void toFillVertex(const CV& c, fillVertex<N>& f, bool clamp) {
  float x = c.x, y = c.y;
  if (clamp) {
    x = clampTo(x, clipXMin, clipXMax);
    y = clampTo(y, clipYMin, clipYMax);
  }
  f.x = toFix(x);
  f.y = toFix(y);
  if constexpr (N > 0) {
    for (int k = 0; k < N; ++k) f.attr[k] = toFix(attrOf(c, k));
  }
}

// Classify, compute gradients, clip if needed, convert to 16.16 and call fill(vertices, n, grad).
// N is the number of attributes the filler interpolates (taken from a, b, c in order).
template <int N, class CV, class Fill>
void setupTriangle(CV* tri, Fill fill) {
  uint32_t andCodes = ~0u, orCodes = 0;
  for (int k = 0; k < 3; ++k) {
    tri[k].outcode = clipOutcode(tri[k].x, tri[k].y);
    andCodes &= tri[k].outcode;
    orCodes |= tri[k].outcode;
  }
  if (andCodes != 0) return;

  const Extended x0 = tri[0].x, y0 = tri[0].y, x1 = tri[1].x, y1 = tri[1].y;
  const Extended x2 = tri[2].x, y2 = tri[2].y;
  int32_t grad[N > 0 ? N : 1] = {};
  if constexpr (N > 0) {
    const Extended area = (y1 - y2) * (x0 - x2) - (y0 - y2) * (x1 - x2);
    // A coordinate that is infinite or not a number makes the area so too.
    if (area.isZero() || !area.isFinite()) return;
    for (int k = 0; k < N; ++k) {
      grad[k] = gradient(attrOf(tri[0], k), attrOf(tri[1], k), attrOf(tri[2], k), y0, y1, y2, area);
    }
  } else {
    // The flat fill has no gradients and skips the area, but must still refuse non-finite input.
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(tri[k].x) || !std::isfinite(tri[k].y)) return;
  }

  fillVertex<N>* out = fillStore<N>;
  if (orCodes == 0) {
    for (int k = 0; k < 3; ++k) toFillVertex<N>(tri[k], out[k], false);
    fill(out, 3, grad);
    return;
  }

  CV* store = storage(tri);
  for (int k = 0; k < 3; ++k) {
    store[k] = tri[k];
    // Slots the filler does not interpolate are cleared.
    if constexpr (N < 2) store[k].b = 0;
    if constexpr (N < 1) store[k].a = 0;
    if constexpr (std::is_same_v<CV, clipVertex3>) {
      if constexpr (N < 3) store[k].c = 0;
    }
  }
  const int n = clipPolygon(store);
  if (n < 3) return;
  CV* const* poly = clipResult(tri);
  for (int k = 0; k < n; ++k) toFillVertex<N>(*poly[k], out[k], true);
  fill(out, n, grad);
}

}  // namespace

// ---- Fillers ---------------------------------------------------------------------------------------

void fillFlat8(const fillVertex<0>* v, int n, uint8_t colour) {
  walkPolygon<0>(v, n, nullptr, [colour](uint8_t* row, int32_t xs, int32_t xe, const uint32_t*) {
    std::memset(row + xs, colour, static_cast<size_t>(xe - xs));
  });
}

void fillGouraudGrey(const fillVertex<1>* v, int n, int32_t didx) {
  const int32_t grad[1] = {didx};
  const uint32_t di = static_cast<uint32_t>(didx);
  walkPolygon<1>(v, n, grad, [di](uint8_t* row, int32_t xs, int32_t xe, const uint32_t* a) {
    uint32_t* out = row32(row) + xs;
    const int32_t len = xe - xs;
    uint32_t i = a[0];
    int32_t k = 0;
#if QUILLIMAR_SSE2
    if (len >= 4) {
      __m128i vi = lanes(i, di);
      const __m128i step = _mm_set1_epi32(static_cast<int>(di * 4));
      const __m128i byte = _mm_set1_epi32(0xFF);
      const __m128i twice = _mm_set1_epi32(0x0101);
      // g x 0x0101 in the low half of each lane (no carry: g <= 255), g again above it.
      const auto grey = [&](__m128i x) {
        const __m128i g = _mm_and_si128(_mm_srli_epi32(x, 16), byte);
        return _mm_or_si128(_mm_mullo_epi16(g, twice), _mm_slli_epi32(g, 16));
      };
      if (len >= 8) {
        __m128i wi = _mm_add_epi32(vi, step);
        const __m128i step8 = _mm_add_epi32(step, step);
        for (; k + 8 <= len; k += 8) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), grey(vi));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 4), grey(wi));
          vi = _mm_add_epi32(vi, step8);
          wi = _mm_add_epi32(wi, step8);
        }
      }
      for (; k + 4 <= len; k += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), grey(vi));
        vi = _mm_add_epi32(vi, step);
      }
      i = static_cast<uint32_t>(_mm_cvtsi128_si32(vi));
    }
#endif
    for (; k < len; ++k, i += di) out[k] = (i >> 16 & 0xFF) * 0x010101u;
  });
}

void fillPaletteTexture(const fillVertex<2>* v, int n, int32_t dudx, int32_t dvdx,
                        const uint8_t* texture) {
  const int32_t grad[2] = {dudx, dvdx};
  walkPolygon<2>(v, n, grad, [=](uint8_t* row, int32_t xs, int32_t xe, const uint32_t* a) {
    paletteSpan(row32(row) + xs, xe - xs, a[0], a[1], dudx, dvdx, texture);
  });
}

void fillShadedTexture(const fillVertex<3>* v, int n, int32_t dudx, int32_t dvdx, int32_t didx,
                       const uint8_t* texture) {
  const int32_t grad[3] = {dudx, dvdx, didx};
  walkPolygon<3>(v, n, grad, [=](uint8_t* row, int32_t xs, int32_t xe, const uint32_t* a) {
    shadedSpan(row32(row) + xs, xe - xs, a[0], a[1], a[2], dudx, dvdx, didx, texture);
  });
}

void fillStripTexture32(const fillVertex<2>* v, int n, int32_t dudx, int32_t dvdx,
                        const uint32_t* texture) {
  const int32_t grad[2] = {dudx, dvdx};
  walkPolygon<2>(v, n, grad, [=](uint8_t* row, int32_t xs, int32_t xe, const uint32_t* a) {
    stripSpan(row32(row) + xs, xe - xs, a[0], a[1], dudx, dvdx, texture);
  });
}

void fillStripTexture8(const fillVertex<2>* v, int n, int32_t dudx, int32_t dvdx,
                       const uint8_t* texture) {
  const int32_t grad[2] = {dudx, dvdx};
  walkPolygon<2>(v, n, grad, [=](uint8_t* row, int32_t xs, int32_t xe, const uint32_t* a) {
    stripSpan(row + xs, xe - xs, a[0], a[1], dudx, dvdx, texture);
  });
}

namespace {

// A span of the wide texture that leaves the image: each texel coordinate clamped to it. Kept
// out of line, away from the filler's unclamped loop.
[[gnu::noinline]] void wideClamped(uint32_t* out, int32_t len, int64_t u, int64_t vv, int32_t dudx,
                                   int32_t dvdx, const uint32_t* texture, int width, int height) {
  const int64_t uLimit = static_cast<int64_t>(width) << 16;
  const int64_t vLimit = static_cast<int64_t>(height) << 16;
  for (int32_t k = 0; k < len; ++k, u += dudx, vv += dvdx) {
    const int64_t tu = u < 0 ? 0 : (u >= uLimit ? width - 1 : u >> 16);
    const int64_t tv = vv < 0 ? 0 : (vv >= vLimit ? height - 1 : vv >> 16);
    out[k] = texture[tv * width + tu];
  }
}

}  // namespace

void fillWideTexture(const fillVertex<2>* v, int n, int32_t dudx, int32_t dvdx,
                     const uint32_t* texture, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const int32_t grad[2] = {dudx, dvdx};
  const int64_t uLimit = static_cast<int64_t>(width) << 16;
  const int64_t vLimit = static_cast<int64_t>(height) << 16;
  walkPolygon<2>(v, n, grad, [=](uint8_t* row, int32_t xs, int32_t xe, const uint32_t* a) {
    uint32_t* out = row32(row) + xs;
    const int32_t len = xe - xs;
    const int32_t u0 = static_cast<int32_t>(a[0]), v0 = static_cast<int32_t>(a[1]);
    // u and v are linear along the span, so its two ends tell whether any texel lies outside
    // the image; only such spans pay for the clamping.
    const int64_t u1 = u0 + static_cast<int64_t>(len - 1) * dudx;
    const int64_t v1 = v0 + static_cast<int64_t>(len - 1) * dvdx;
    const bool inside = u0 >= 0 && u0 < uLimit && u1 >= 0 && u1 < uLimit && v0 >= 0 &&
                        v0 < vLimit && v1 >= 0 && v1 < vLimit;
    if (inside) {
      // Unsigned steps: the increment after the last pixel may leave the int32 range.
      uint32_t u = static_cast<uint32_t>(u0), vv = static_cast<uint32_t>(v0);
      int32_t k = 0;
#if QUILLIMAR_SSE2
      if (len >= 8 && width <= 32767 && height <= 32768) {
        // Texel number = v x width + u with one multiply-add of 16-bit halves per lane: the
        // integer u in the high half meets 1, the integer v in the low half meets the width.
        __m128i vu = lanes(u, static_cast<uint32_t>(dudx));
        __m128i vvl = lanes(vv, static_cast<uint32_t>(dvdx));
        const __m128i su = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(dudx) * 4));
        const __m128i sv = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(dvdx) * 4));
        const __m128i high = _mm_set1_epi32(static_cast<int>(0xFFFF0000u));
        const __m128i factors = _mm_set1_epi32(width | 1 << 16);
        alignas(16) uint32_t idx[4];
        for (; k + 4 <= len; k += 4) {
          const __m128i uv = _mm_or_si128(_mm_and_si128(vu, high), _mm_srli_epi32(vvl, 16));
          _mm_store_si128(reinterpret_cast<__m128i*>(idx), _mm_madd_epi16(uv, factors));
          vu = _mm_add_epi32(vu, su);
          vvl = _mm_add_epi32(vvl, sv);
          out[k] = texture[idx[0]];
          out[k + 1] = texture[idx[1]];
          out[k + 2] = texture[idx[2]];
          out[k + 3] = texture[idx[3]];
        }
        u = static_cast<uint32_t>(_mm_cvtsi128_si32(vu));
        vv = static_cast<uint32_t>(_mm_cvtsi128_si32(vvl));
      }
#endif
      for (; k < len; ++k, u += static_cast<uint32_t>(dudx), vv += static_cast<uint32_t>(dvdx)) {
        out[k] = texture[(vv >> 16) * static_cast<uint32_t>(width) + (u >> 16)];
      }
      return;
    }
    wideClamped(out, len, u0, v0, dudx, dvdx, texture, width, height);
  });
}

// ---- Setups ------------------------------------------------------------------------------------------

void drawFlatTriangle(clipVertex2* tri, uint8_t colour) {
  setupTriangle<0>(tri, [colour](const fillVertex<0>* v, int n, const int32_t*) {
    fillFlat8(v, n, colour);
  });
}

void drawGouraudTriangle(clipVertex2* tri) {
  setupTriangle<1>(tri, [](const fillVertex<1>* v, int n, const int32_t* g) {
    fillGouraudGrey(v, n, g[0]);
  });
}

void drawPaletteTriangle(clipVertex2* tri, const uint8_t* texture) {
  setupTriangle<2>(tri, [texture](const fillVertex<2>* v, int n, const int32_t* g) {
    fillPaletteTexture(v, n, g[0], g[1], texture);
  });
}

void drawShadedTextureTriangle(clipVertex3* tri, const uint8_t* texture) {
  setupTriangle<3>(tri, [texture](const fillVertex<3>* v, int n, const int32_t* g) {
    fillShadedTexture(v, n, g[0], g[1], g[2], texture);
  });
}

void drawWideTextureTriangle(clipVertex2* tri, const uint32_t* texture, int width, int height) {
  setupTriangle<2>(tri, [=](const fillVertex<2>* v, int n, const int32_t* g) {
    fillWideTexture(v, n, g[0], g[1], texture, width, height);
  });
}

void drawTextureTriangle(clipVertex2* tri, const uint32_t* texture) {
  setupTriangle<2>(tri, [texture](const fillVertex<2>* v, int n, const int32_t* g) {
    fillStripTexture32(v, n, g[0], g[1], texture);
  });
}

void drawTextureTriangle8(clipVertex2* tri, const uint8_t* texture) {
  setupTriangle<2>(tri, [texture](const fillVertex<2>* v, int n, const int32_t* g) {
    fillStripTexture8(v, n, g[0], g[1], texture);
  });
}
