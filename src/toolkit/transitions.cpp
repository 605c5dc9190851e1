/*
 * Blends a start surface into a target surface on a third one, presented frame by frame, weighting
 * each channel by c through rows of the multiplication table. crossFade and fadeStep share one
 * loop and differ only in when the next frame starts: at a deadline fixed when the frame begins,
 * or 33 ms after it is shown. The target and start stay locked for the whole blend, while the
 * destination is locked around each frame and unlocked before it is presented.
 */
#include "src/toolkit/transitions.h"

#include "display/sdlptc_imageloader.h"
#include "platform/clock.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/multable.h"
#include "src/toolkit/partlink.h"

void mixPixels(uint32_t* destination, int destPitch, const uint32_t* target, int targetPitch,
               const uint32_t* start, int startPitch, int count, int rows, int c) {
  // rt weights the target and rs the start; at c 128, a target channel of 200 and a start channel
  // of 100 give 100 + 49 = 149.
  const uint8_t* rt = mulRow(c);
  const uint8_t* rs = mulRow(255 - c);
  for (int y = 0; y < rows; ++y) {
    const uint32_t* t = reinterpret_cast<const uint32_t*>(
        reinterpret_cast<const uint8_t*>(target) + static_cast<size_t>(y) * targetPitch);
    const uint32_t* s = reinterpret_cast<const uint32_t*>(
        reinterpret_cast<const uint8_t*>(start) + static_cast<size_t>(y) * startPitch);
    uint32_t* d = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(destination) +
                                              static_cast<size_t>(y) * destPitch);
    for (int x = 0; x < count; ++x) {
      const uint32_t tp = t[x], sp = s[x];
      // No channel sum exceeds 254, so the channels never carry into each other.
      const uint32_t blue = rt[tp & 0xFF] + rs[sp & 0xFF];
      const uint32_t green = rt[(tp >> 8) & 0xFF] + rs[(sp >> 8) & 0xFF];
      const uint32_t red = rt[(tp >> 16) & 0xFF] + rs[(sp >> 16) & 0xFF];
      d[x] = ((tp & 0xFF000000u) + (sp & 0xFF000000u)) | red << 16 | green << 8 | blue;
    }
  }
}

namespace {

int minOf(int a, int b, int c) {
  int m = a < b ? a : b;
  return m < c ? m : c;
}

// One blend; `pause` 0 waits to the frame's deadline, otherwise pauses that long after a frame.
void blend(_qelSurface& destination, _qelSurface& target, _qelSurface& start, int frameTimeMs,
           int step, bool pauseAfterFrame) {
  // A step below 1 would never reach the target.
  if (step < 1) step = 1;
  // Only the overlap of the three surfaces is mixed; when any of them is not 4 bytes per pixel,
  // frames are still presented and timed but left unmixed.
  const int count = minOf(destination.width(), target.width(), start.width());
  const int rows = minOf(destination.height(), target.height(), start.height());
  const bool mixable = destination.bytes() == 4 && target.bytes() == 4 && start.bytes() == 4;
  const uint32_t* t = static_cast<const uint32_t*>(target.lock());
  const uint32_t* s = static_cast<const uint32_t*>(start.lock());
  int c = 0;
  for (;;) {
    if (pollQuit()) break;
    // The deadline is taken before mixing and presenting, so frameTimeMs covers the whole frame's
    // work.
    const uint32_t deadline = timeGetTime() + static_cast<uint32_t>(frameTimeMs);
    // With step 16, c runs 16, 32, ..., 240 and then clamps to 255: sixteen frames, the last with
    // no weight left on the start.
    c += step;
    if (c > 255) c = 255;
    uint32_t* d = static_cast<uint32_t*>(destination.lock());
    if (mixable && d && t && s)
      mixPixels(d, destination.pitch(), t, target.pitch(), s, start.pitch(), count, rows, c);
    destination.unlock();
    CMirelleSurface::present(destination);
    // The final frame leaves without a screenshot poll or a wait.
    if (c >= 255) break;
    if (pollScreenshot()) saveScreenshot(&theConsole, destination);
    if (pollQuit()) break;
    if (pauseAfterFrame) waitUntil(timeGetTime() + 33);
    else waitUntil(deadline);
  }
  start.unlock();
  target.unlock();
}

}  // namespace

void crossFade(_qelSurface& destination, _qelSurface& target, _qelSurface& start, int frameTimeMs,
               int step) {
  blend(destination, target, start, frameTimeMs, step, false);
}

void fadeStep(_qelSurface& destination, _qelSurface& target, _qelSurface& start, int step) {
  blend(destination, target, start, 0, step, true);
}

bool fillSurface(_qelSurface& surface, uint32_t rgb) { return surface.clear(rgb); }
