// The presenter's scale at the dialog's sizes (640x480, 800x600) and at two desktops (1920x1080,
// 3840x2160: a centred 4:3 picture of 1440x1080 and 2880x2160), and one cross-fade frame, each
// beside a plain memcpy of the bytes it writes: the bound a copy of that size cannot beat.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/sdlptc.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/multable.h"
#include "src/toolkit/transitions.h"

namespace {

_qelPTC& console() {
  static _qelPTC* c = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return new _qelPTC(320, 200, MODE_32, WINDOW_NORMAL);
  }();
  return *c;
}

void fillFrame(_qelSurface& s) {
  uint32_t* p = static_cast<uint32_t*>(s.lock());
  for (int i = 0; i < s.pixelCount(); ++i) p[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  s.unlock();
}

void BM_PresenterScale(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  _qelSurface frame;
  if (!frame.createOn(&console(), 320, 200, FORMAT_XRGB8888) ||
      !CMirelleSurface::create(&console(), true, 320, 200, w, h)) {
    state.SkipWithError("no surfaces");
    return;
  }
  fillFrame(frame);
  for (auto _ : state) {
    CMirelleSurface::scale(frame);
    benchmark::ClobberMemory();
  }
  const Rect picture = CMirelleSurface::pictureRect(w, h);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * picture.w * picture.h * 4);
  CMirelleSurface::destroy();
}
BENCHMARK(BM_PresenterScale)->Args({640, 480})->Args({800, 600})->Args({1920, 1080})->Args({3840, 2160});

// The bytes of the picture the presenter writes at that screen size.
void BM_Memcpy(benchmark::State& state) {
  const Rect picture = CMirelleSurface::pictureRect(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const size_t bytes = static_cast<size_t>(picture.w) * picture.h * 4;
  std::vector<uint8_t> src(bytes, 1), dst(bytes);
  for (auto _ : state) {
    memcpy(dst.data(), src.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Memcpy)->Args({640, 480})->Args({800, 600})->Args({1920, 1080})->Args({3840, 2160})->Args({320, 200});

void BM_CrossFadeFrame(benchmark::State& state) {
  setupMulTable();
  std::vector<uint32_t> target(64000), start(64000), dest(64000);
  for (int i = 0; i < 64000; ++i) {
    target[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    start[i] = static_cast<uint32_t>(i * 40503u) & 0xFFFFFF;
  }
  int c = 0;
  for (auto _ : state) {
    mixPixels(dest.data(), 1280, target.data(), 1280, start.data(), 1280, 320, 200, c);
    c = (c + 8) & 255;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000 * 4);
}
BENCHMARK(BM_CrossFadeFrame);

}  // namespace
