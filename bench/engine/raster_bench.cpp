// Fill rate of every rasterizer on large and on small triangles, next to a plain 32-bit (or 8-bit)
// store loop over exactly the same spans: the bound a span loop can approach.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/raster.h"
#include "engine/textures.h"

namespace {

constexpr int W = 320, H = 200;

struct Tri {
  float x[3], y[3], u[3], v[3];
};

// Large: two triangles covering the frame. Small: a grid of 12x12-pixel pairs (about 72 pixels
// per triangle), both windings counter-clockwise on screen, u and v spanning a texture.
std::vector<Tri> largeTriangles() {
  return {{{0, 0, 320}, {0, 200, 200}, {0, 0, 255}, {0, 255, 255}},
          {{0, 320, 320}, {0, 200, 0}, {0, 255, 255}, {0, 255, 0}}};
}
std::vector<Tri> smallTriangles() {
  std::vector<Tri> t;
  for (float y = 0.5f; y + 12 <= H; y += 12.25f) {
    for (float x = 0.5f; x + 12 <= W; x += 12.25f) {
      t.push_back({{x, x, x + 12}, {y, y + 12, y + 12}, {0, 0, 60}, {0, 60, 60}});
      t.push_back({{x, x + 12, x + 12}, {y, y + 12, y}, {0, 60, 60}, {0, 60, 0}});
    }
  }
  return t;
}

struct Buffers {
  std::vector<uint32_t> frame32 = std::vector<uint32_t>(W * H);
  std::vector<uint8_t> frame8 = std::vector<uint8_t>(W * H);
  std::vector<uint32_t> strip32 = std::vector<uint32_t>(65536);
  std::vector<uint8_t> strip8 = std::vector<uint8_t>(65536);
  std::vector<uint8_t> shadedMem = std::vector<uint8_t>(3 * 65536);
  uint8_t* shaded;
  std::vector<uint32_t> wide = std::vector<uint32_t>(W * H);
  Buffers() {
    for (int i = 0; i < 65536; ++i) {
      strip32[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
      strip8[i] = static_cast<uint8_t>(i * 7);
    }
    shaded = shadedMem.data();
    shaded += (65536 - reinterpret_cast<uintptr_t>(shaded) % 65536) % 65536;
    for (int i = 0; i < 65536; ++i) shaded[i] = static_cast<uint8_t>(i * 13);
    auto* table = reinterpret_cast<uint32_t*>(shaded + 65536);
    for (int i = 0; i < 256 * 64; ++i) table[i] = static_cast<uint32_t>(i) * 0x010203u;
    for (int i = 0; i < W * H; ++i) wide[i] = static_cast<uint32_t>(i);
  }
};
Buffers& buffers() {
  static Buffers b;
  return b;
}

void bind32() {
  renderTarget = reinterpret_cast<uint8_t*>(buffers().frame32.data());
  screenPitch = W * 4;
  clipXMin = clipYMin = 0;
  clipXMax = W;
  clipYMax = H;
}
void bind8() {
  renderTarget = buffers().frame8.data();
  screenPitch = W;
  clipXMin = clipYMin = 0;
  clipXMax = W;
  clipYMax = H;
}

enum Kind { FLAT8, GOURAUD, PALETTE, SHADED, WIDE, STRIP32, STRIP8 };

void drawOne(Kind kind, const Tri& t) {
  Buffers& b = buffers();
  clipVertex2 c[3];
  clipVertex3 c3[3];
  for (int k = 0; k < 3; ++k) {
    c[k] = {t.x[k], t.y[k], t.u[k], t.v[k], 0};
    c3[k] = {t.x[k], t.y[k], t.u[k], t.v[k], t.u[k] / 4.0f, 0};
  }
  switch (kind) {
    case FLAT8: drawFlatTriangle(c, 7); break;
    case GOURAUD: drawGouraudTriangle(c); break;
    case PALETTE: drawPaletteTriangle(c, b.shaded); break;
    case SHADED: drawShadedTextureTriangle(c3, b.shaded); break;
    case WIDE: drawWideTextureTriangle(c, b.wide.data(), W, H); break;
    case STRIP32: drawTextureTriangle(c, b.strip32.data()); break;
    case STRIP8: drawTextureTriangle8(c, b.strip8.data()); break;
  }
}

// Pixels the triangles cover, counted by drawing them once with the flat filler.
struct Spans {
  std::vector<int32_t> row, xs, xe;
  int64_t pixels = 0;
};
Spans spansOf(const std::vector<Tri>& tris) {
  Spans s;
  bind8();
  for (const Tri& t : tris) {
    std::fill(buffers().frame8.begin(), buffers().frame8.end(), 0);
    drawOne(FLAT8, t);
    for (int y = 0; y < H; ++y) {
      int x = 0;
      while (x < W) {
        if (!buffers().frame8[y * W + x]) {
          ++x;
          continue;
        }
        int e = x;
        while (e < W && buffers().frame8[y * W + e]) ++e;
        s.row.push_back(y);
        s.xs.push_back(x);
        s.xe.push_back(e);
        s.pixels += e - x;
        x = e;
      }
    }
  }
  return s;
}

void BM_Fill(benchmark::State& state, Kind kind, bool large) {
  const std::vector<Tri> tris = large ? largeTriangles() : smallTriangles();
  const int64_t pixels = spansOf(tris).pixels;
  if (kind == FLAT8 || kind == STRIP8) bind8(); else bind32();
  for (auto _ : state) {
    for (const Tri& t : tris) drawOne(kind, t);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pixels);
  state.counters["triangles"] = static_cast<double>(tris.size());
}

// The bound: one store per pixel over the same spans, 32-bit or 8-bit words.
template <class Word>
void BM_StoreLoop(benchmark::State& state, bool large) {
  const Spans s = spansOf(large ? largeTriangles() : smallTriangles());
  Word* frame = sizeof(Word) == 4 ? reinterpret_cast<Word*>(buffers().frame32.data())
                                  : reinterpret_cast<Word*>(buffers().frame8.data());
  Word value = 0x5A;
  for (auto _ : state) {
    for (size_t i = 0; i < s.row.size(); ++i) {
      Word* row = frame + s.row[i] * W;
      const int32_t xs = s.xs[i], xe = s.xe[i];  // locals: the stores may not alias the bounds
      for (int32_t x = xs; x < xe; ++x) row[x] = value;
    }
    ++value;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * s.pixels);
}

#define FILL_BENCH(kind)                                                  \
  BENCHMARK_CAPTURE(BM_Fill, kind##_large, kind, true);                   \
  BENCHMARK_CAPTURE(BM_Fill, kind##_small, kind, false)

FILL_BENCH(FLAT8);
FILL_BENCH(GOURAUD);
FILL_BENCH(PALETTE);
FILL_BENCH(SHADED);
FILL_BENCH(WIDE);
FILL_BENCH(STRIP32);
FILL_BENCH(STRIP8);
void BM_Store32(benchmark::State& state, bool large) { BM_StoreLoop<uint32_t>(state, large); }
void BM_Store8(benchmark::State& state, bool large) { BM_StoreLoop<uint8_t>(state, large); }
BENCHMARK_CAPTURE(BM_Store32, large, true);
BENCHMARK_CAPTURE(BM_Store32, small, false);
BENCHMARK_CAPTURE(BM_Store8, large, true);
BENCHMARK_CAPTURE(BM_Store8, small, false);

}  // namespace

// ---- Frame blend -------------------------------------------------------------------------------

namespace {

// averageSurfaces on two 320x200 frames (lock, blend, unlock), 64000 pixels per call; the 64000
// pixel store loop above (store32 on the large triangles, which cover the frame) is its bound.
void BM_AverageSurfaces(benchmark::State& state) {
  _qelSurface a, b;
  if (!a.create(W, H, _qelFormat(FORMAT_XRGB8888)) || !b.create(W, H, _qelFormat(FORMAT_XRGB8888))) {
    state.SkipWithError("surfaces");
    return;
  }
  a.clear(0x102030);
  b.clear(0xF0E0D0);
  for (auto _ : state) {
    averageSurfaces(a, b);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_AverageSurfaces);

}  // namespace
