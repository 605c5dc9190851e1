/*
 * Shows each frame on the console, either as it is or, once create has made the two surfaces,
 * scaled by nearest neighbour in two passes. The first pass stretches each row horizontally into
 * the intermediate surface, and the second copies whole rows from it to fill the target height.
 * All state is static, so create must run before present and presentRect can scale, and destroy
 * frees both surfaces. Each step is 10-bit fixed point: a source index is an accumulator shifted
 * right by 10.
 */
#include "src/cmirellesurface.h"

#include "src/runmodes.h"

#include <cstring>

#include "diag/hrmemio.h"

namespace {
const char* const kSource = "src\\cmirellesurface";
}

bool CMirelleSurface::s_active = false;
int CMirelleSurface::s_destWidth = 0;
int CMirelleSurface::s_destHeight = 0;
_qelSurface* CMirelleSurface::s_destSurface = nullptr;
_qelSurface* CMirelleSurface::s_tmpSurface = nullptr;
_qelPTC* CMirelleSurface::s_console = nullptr;

// For example, src 320 and dst 800 give 409, since 327680 / 800 is 409.6 truncated, so each target
// column advances 409/1024 of a source column.
int CMirelleSurface::fixedStep(int src, int dst) {
  return static_cast<int>(static_cast<float>(src) * 1024.0f / static_cast<float>(dst));
}

bool CMirelleSurface::create(_qelPTC* console, bool scaling, int, int srcH, int dstW, int dstH) {
  // destroy runs first so that no surface from an earlier call remains.
  destroy();
  s_console = console;
  if (!console) assertFailed(kSource, __LINE__, nullptr);
  // Without scaling no surface is made and s_active stays false, so present blits each frame as it
  // is.
  if (!scaling) return true;
  if (dstW <= 0 || dstH <= 0) return false;
  s_destSurface = new (kSource, __LINE__, "CMirelleSurface::destSurface") _qelSurface;
  if (!s_destSurface->createOn(console, dstW, dstH, _qelFormat(FORMAT_XRGB8888), MEM_SYSTEM, 0)) {
    destroy();
    s_console = console;
    return false;
  }
  s_tmpSurface = new (kSource, __LINE__, "CMirelleSurface::tmpSurface") _qelSurface;
  // The intermediate surface is already at the target width but keeps the source height.
  if (!s_tmpSurface->createOn(console, dstW, srcH, _qelFormat(FORMAT_XRGB8888), MEM_SYSTEM, 0)) {
    destroy();
    s_console = console;
    return false;
  }
  // s_active is set only once both surfaces exist.
  s_active = true;
  s_destWidth = dstW;
  s_destHeight = dstH;
  return true;
}

void CMirelleSurface::destroy() {
  delete s_destSurface;
  delete s_tmpSurface;
  s_destSurface = nullptr;
  s_tmpSurface = nullptr;
  s_active = false;
  s_destWidth = 0;
  s_destHeight = 0;
}

bool CMirelleSurface::scale(_qelSurface& frame) {
  if (frame.empty()) return false;
  if (!s_destSurface || !s_tmpSurface) assertFailed(kSource, __LINE__, nullptr);
  // Words of 4 bytes are read from the frame: anything else would be read past its rows.
  if (frame.bytes() != 4 || s_destSurface->empty() || s_tmpSurface->empty()) return false;
  const int srcW = frame.width();
  // The intermediate surface holds as many rows as the frame size given at creation.
  const int srcH = frame.height() < s_tmpSurface->height() ? frame.height() : s_tmpSurface->height();
  const int dstW = s_destSurface->width(), dstH = s_destSurface->height();

  const int hstep = fixedStep(srcW, dstW);
  const uint8_t* src = static_cast<const uint8_t*>(frame.lock());
  uint8_t* tmp = static_cast<uint8_t*>(s_tmpSurface->lock());
  const int srcPitch = frame.pitch(), tmpPitch = s_tmpSurface->pitch();
  // The accumulator restarts at 0 on each row, so target column x reads (x * hstep) >> 10. With
  // hstep 409, x 799 reads 326791 >> 10, which is 319.
  for (int y = 0; y < srcH; ++y) {
    const uint32_t* s = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * srcPitch);
    uint32_t* d = reinterpret_cast<uint32_t*>(tmp + static_cast<size_t>(y) * tmpPitch);
    uint32_t acc = 0;
    for (int x = 0; x < dstW; ++x) {
      d[x] = s[acc >> 10];
      acc += hstep;
    }
  }
  s_tmpSurface->unlock();
  frame.unlock();

  _qelPalette palette;
  // The frame's palette, when it has one, is carried over to the target.
  if (frame.getPalette(palette)) s_destSurface->setPalette(palette);

  // Target row y copies intermediate row (y * vstep) >> 10. With srcH 200 and dstH 600, vstep is
  // 341, and row 599 copies 204259 >> 10, which is 199.
  const int vstep = fixedStep(srcH, dstH);
  const uint8_t* t = static_cast<const uint8_t*>(s_tmpSurface->lock());
  uint8_t* dst = static_cast<uint8_t*>(s_destSurface->lock());
  const int dstPitch = s_destSurface->pitch();
  const size_t rowBytes = static_cast<size_t>(dstW) * 4;
  uint32_t acc = 0;
  for (int y = 0; y < dstH; ++y) {
    memcpy(dst + static_cast<size_t>(y) * dstPitch, t + static_cast<size_t>(acc >> 10) * tmpPitch,
           rowBytes);
    acc += vstep;
  }
  s_destSurface->unlock();
  s_tmpSurface->unlock();
  return true;
}

bool CMirelleSurface::present(_qelSurface& frame) {
  // notePresented is called on every path, whether or not anything is blitted.
  notePresented(frame);
  if (s_active) {
    scale(frame);
    if (s_destSurface && !s_destSurface->empty() && s_destSurface->console()) {
      Rect r{0, 0, s_destWidth, s_destHeight};
      return s_destSurface->blitToConsole(s_destSurface->console(), r, r);
    }
    return false;
  }
  if (!frame.empty() && frame.console()) {
    Rect r{0, 0, frame.width(), frame.height()};
    return frame.blitToConsole(frame.console(), r, r);
  }
  return false;
}

// Each value is truncated toward zero. For example, {10, 20, 100, 50} from 320x200 to 800x600
// becomes {25, 60, 250, 150}; a frame size of 0 or less gives an empty Rect.
Rect CMirelleSurface::scaledRect(const Rect& r, int frameW, int frameH, int dstW, int dstH) {
  if (frameW <= 0 || frameH <= 0) return Rect{};
  const float sx = static_cast<float>(static_cast<double>(dstW) / frameW);
  const float sy = static_cast<float>(static_cast<double>(dstH) / frameH);
  return Rect{static_cast<int32_t>(static_cast<long double>(r.x) * sx),
              static_cast<int32_t>(static_cast<long double>(r.y) * sy),
              static_cast<int32_t>(static_cast<long double>(r.w) * sx),
              static_cast<int32_t>(static_cast<long double>(r.h) * sy)};
}

bool CMirelleSurface::presentRect(_qelSurface& frame, const Rect& rect) {
  notePresented(frame);
  if (s_active) {
    Rect scaled = scaledRect(rect, frame.width(), frame.height(), s_destWidth, s_destHeight);
    // The whole frame is scaled; only the blit is limited to the scaled rectangle.
    scale(frame);
    if (s_destSurface && s_destSurface->console())
      return s_destSurface->blitToConsole(s_destSurface->console(), scaled, scaled);
    return false;
  }
  if (frame.console()) return frame.blitToConsole(frame.console(), rect, rect);
  return false;
}
