/*
 * Presents frames on the console, scaling each by nearest neighbour onto a larger screen in two
 * passes: scale() gathers columns into tmpSurface, then copies whole rows into destSurface's
 * picture area. create() sets up the surfaces and the picture rectangle before the first frame.
 * present and presentRect run the hook, remember the frame in s_shown, and show it unless held;
 * presentAgain replays s_shown through the same show path. The overlay painter draws after
 * scaling, or onto a copy of the frame when no scaling is active. All state is static and shared
 * by these calls.
 */
#include "src/toolkit/cmirellesurface.h"

#include <algorithm>
#include <cstring>

#include "diag/hrmemio.h"

namespace {
const char* const kSource = "src\\cmirellesurface";
}

bool CMirelleSurface::s_active = false;
CMirelleSurface::PresentHook CMirelleSurface::s_presentHook = nullptr;
int CMirelleSurface::s_destWidth = 0;
int CMirelleSurface::s_destHeight = 0;
Rect CMirelleSurface::s_picture{};
_qelSurface* CMirelleSurface::s_destSurface = nullptr;
_qelSurface* CMirelleSurface::s_tmpSurface = nullptr;
_qelPTC* CMirelleSurface::s_console = nullptr;
std::vector<uint32_t> CMirelleSurface::s_columns, CMirelleSurface::s_rows;
int CMirelleSurface::s_tableWidth = 0, CMirelleSurface::s_tableHeight = 0;
CMirelleSurface::OverlayPainter CMirelleSurface::s_overlay = nullptr;
bool CMirelleSurface::s_held = false;
std::vector<uint32_t> CMirelleSurface::s_shown;
int CMirelleSurface::s_shownWidth = 0, CMirelleSurface::s_shownHeight = 0;

namespace {

// The sizes the dialog offers keep the stretch and the 10-bit steps they always had.
bool dialogSize(int w, int h) { return (w == 320 && h == 200) || (w == 640 && h == 480) || (w == 800 && h == 600); }

}  // namespace

// The division is done in float and then truncated: 320 into 640 gives 512, and 320 into 800 gives
// 409.6, which becomes 409.
int CMirelleSurface::fixedStep(int src, int dst) {
  return static_cast<int>(static_cast<float>(src) * 1024.0f / static_cast<float>(dst));
}

// Exact example, 320 into 960: i = 3 reads 7 * 320 / 1920 = 1, so each source pixel covers three
// outputs. The int64 products keep large sizes from overflowing int.
void CMirelleSurface::sampleTable(int src, int dst, bool exact, std::vector<uint32_t>& out) {
  out.resize(dst > 0 ? static_cast<size_t>(dst) : 0);
  if (exact) {
    // The source pixel under the centre of output pixel i: floor((i + 1/2) * src / dst).
    for (int i = 0; i < dst; ++i)
      out[i] = static_cast<uint32_t>((2 * static_cast<int64_t>(i) + 1) * src / (2 * static_cast<int64_t>(dst)));
    return;
  }
  const uint32_t step = static_cast<uint32_t>(fixedStep(src, dst));
  uint32_t acc = 0;
  // Fixed-point walk: with step 409 (320 into 800), output 799 reads 799 * 409 >> 10 = 319, the
  // last source column.
  for (int i = 0; i < dst; ++i, acc += step) out[i] = acc >> 10;
}

Rect CMirelleSurface::pictureRect(int dstW, int dstH) {
  if (dialogSize(dstW, dstH)) return Rect{0, 0, dstW, dstH};
  // Largest 4:3 rectangle: full width when the screen is at least that tall, else full height.
  const int64_t w = dstW, h = dstH;
  // For 1920x1080, 1920 * 3 > 1080 * 4, so the height is full and the picture is 1440x1080 at x
  // 240. For 1280x1024 the width is full, giving 1280x960 at y 32.
  const int pw = static_cast<int>(w * 3 <= h * 4 ? w : h * 4 / 3);
  const int ph = static_cast<int>(w * 3 <= h * 4 ? w * 3 / 4 : h);
  return Rect{(dstW - pw) / 2, (dstH - ph) / 2, pw, ph};
}

bool CMirelleSurface::create(_qelPTC* console, bool scaling, int, int srcH, int dstW, int dstH) {
  destroy();
  s_console = console;
  if (!console) assertFailed(kSource, __LINE__, nullptr);
  // Without scaling nothing is allocated and s_active stays false, so show() blits frames straight
  // to their own console.
  if (!scaling) return true;
  if (dstW <= 0 || dstH <= 0 || srcH <= 0) return false;
  const Rect picture = pictureRect(dstW, dstH);
  if (picture.w <= 0 || picture.h <= 0) return false;
  // The surface is allocated through the new form that takes this file, the line and a label.
  s_destSurface = new (kSource, __LINE__, "CMirelleSurface::destSurface") _qelSurface;
  if (!s_destSurface->createOn(console, dstW, dstH, _qelFormat(FORMAT_XRGB8888), MEM_SYSTEM, 0)) {
    // destroy() frees whatever was allocated so far and leaves the presenter inactive; the console
    // stays recorded for unscaled shows.
    destroy();
    s_console = console;
    return false;
  }
  s_tmpSurface = new (kSource, __LINE__, "CMirelleSurface::tmpSurface") _qelSurface;
  if (!s_tmpSurface->createOn(console, picture.w, srcH, _qelFormat(FORMAT_XRGB8888), MEM_SYSTEM, 0)) {
    destroy();
    s_console = console;
    return false;
  }
  // The bars around the picture stay black; only the picture area is written per frame.
  if (uint8_t* p = static_cast<uint8_t*>(s_destSurface->lock())) {
    // The surface is cleared row by row because its pitch may be larger than dstW * 4 bytes.
    for (int y = 0; y < dstH; ++y) memset(p + static_cast<size_t>(y) * s_destSurface->pitch(), 0, static_cast<size_t>(dstW) * 4);
    s_destSurface->unlock();
  }
  // s_active turns on only after both surfaces exist; show() tests it to choose the scaling path.
  s_active = true;
  s_destWidth = dstW;
  s_destHeight = dstH;
  s_picture = picture;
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
  s_picture = Rect{};
  s_columns.clear();
  s_rows.clear();
  s_tableWidth = s_tableHeight = 0;
}

bool CMirelleSurface::scale(_qelSurface& frame) {
  if (frame.empty()) return false;
  if (!s_destSurface || !s_tmpSurface) assertFailed(kSource, __LINE__, nullptr);
  // Words of 4 bytes are read from the frame: anything else would be read past its rows.
  if (frame.bytes() != 4 || s_destSurface->empty() || s_tmpSurface->empty()) return false;
  const int srcW = frame.width();
  // The intermediate surface holds as many rows as the frame size given at creation.
  const int srcH = frame.height() < s_tmpSurface->height() ? frame.height() : s_tmpSurface->height();
  const Rect area = s_picture;
  // The tables are rebuilt only when the frame size changes; destroy() zeroes the cached size, so
  // the first frame after create() builds them.
  if (srcW != s_tableWidth || srcH != s_tableHeight) {
    // Centre sampling is chosen by the screen's size, not by the picture's size.
    const bool exact = !dialogSize(s_destWidth, s_destHeight);
    sampleTable(srcW, area.w, exact, s_columns);
    sampleTable(srcH, area.h, exact, s_rows);
    s_tableWidth = srcW;
    s_tableHeight = srcH;
  }

  // Horizontal pass: each frame row gathered into a picture-wide row of tmpSurface.
  const uint32_t* columns = s_columns.data();
  const uint8_t* src = static_cast<const uint8_t*>(frame.lock());
  uint8_t* tmp = static_cast<uint8_t*>(s_tmpSurface->lock());
  const int srcPitch = frame.pitch(), tmpPitch = s_tmpSurface->pitch();
  for (int y = 0; y < srcH; ++y) {
    const uint32_t* s = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * srcPitch);
    uint32_t* d = reinterpret_cast<uint32_t*>(tmp + static_cast<size_t>(y) * tmpPitch);
    // In the exact table (2i + 1) < 2 * area.w, so columns[x] < srcW and every read stays inside
    // the frame row.
    for (int x = 0; x < area.w; ++x) d[x] = s[columns[x]];
  }
  s_tmpSurface->unlock();
  frame.unlock();

  _qelPalette palette;
  // If the frame has a palette, it is passed on to destSurface.
  if (frame.getPalette(palette)) s_destSurface->setPalette(palette);

  // Vertical pass: whole rows copied into the picture area.
  const uint8_t* t = static_cast<const uint8_t*>(s_tmpSurface->lock());
  uint8_t* dst = static_cast<uint8_t*>(s_destSurface->lock());
  const int dstPitch = s_destSurface->pitch();
  const size_t rowBytes = static_cast<size_t>(area.w) * 4;
  // out starts at the picture's top-left pixel; the bars outside it keep the black that create()
  // wrote.
  uint8_t* out = dst + static_cast<size_t>(area.y) * dstPitch + static_cast<size_t>(area.x) * 4;
  for (int y = 0; y < area.h; ++y, out += dstPitch)
    memcpy(out, t + static_cast<size_t>(s_rows[y]) * tmpPitch, rowBytes);
  s_destSurface->unlock();
  s_tmpSurface->unlock();
  return true;
}

// A size change reallocates s_shown filled with zeros, so pixels never covered by a presentRect
// rectangle read as black.
void CMirelleSurface::remember(_qelSurface& frame, const Rect& rect) {
  if (frame.empty() || frame.bytes() != 4) return;
  const int w = frame.width(), h = frame.height();
  if (w != s_shownWidth || h != s_shownHeight) {
    s_shown.assign(static_cast<size_t>(w) * h, 0);
    s_shownWidth = w;
    s_shownHeight = h;
  }
  // The rectangle is clipped to the frame: x -5 with width 20 on a 320-wide frame copies columns 0
  // to 14.
  const int x0 = std::max(0, rect.x), y0 = std::max(0, rect.y);
  const int x1 = std::min(w, rect.x + rect.w), y1 = std::min(h, rect.y + rect.h);
  if (x0 >= x1 || y0 >= y1) return;
  const uint8_t* px = static_cast<const uint8_t*>(frame.lock());
  if (!px) return;
  for (int y = y0; y < y1; ++y)
    memcpy(&s_shown[static_cast<size_t>(y) * w + x0], px + static_cast<size_t>(y) * frame.pitch() + x0 * 4,
           static_cast<size_t>(x1 - x0) * 4);
  frame.unlock();
}

bool CMirelleSurface::show(_qelSurface& frame, const Rect* frameRect, bool ownCopy) {
  if (s_active) {
    scale(frame);
    if (!s_destSurface || s_destSurface->empty() || !s_destSurface->console()) return false;
    // presentRect's rectangle is mapped to screen pixels by scaledRect; a whole present blits the
    // entire screen, bars included.
    Rect r = frameRect ? scaledRect(*frameRect, frame.width(), frame.height(), s_picture)
                       : Rect{0, 0, s_destWidth, s_destHeight};
    if (s_overlay) {
      if (uint8_t* px = static_cast<uint8_t*>(s_destSurface->lock())) {
        const int pitch = s_destSurface->pitch();
        // area points at the picture's top-left pixel, so the painter sees only the picture, with
        // the screen's pitch.
        uint32_t* area = reinterpret_cast<uint32_t*>(px + static_cast<size_t>(s_picture.y) * pitch) + s_picture.x;
        const bool painted = s_overlay(area, s_picture.w, s_picture.h, pitch);
        s_destSurface->unlock();
        // A painted overlay may change any part of the picture, so the whole screen is blitted
        // instead of the mapped rectangle.
        if (painted) r = Rect{0, 0, s_destWidth, s_destHeight};
      }
    }
    return s_destSurface->blitToConsole(s_destSurface->console(), r, r);
  }
  if (frame.empty()) return false;
  // A frame of no console goes nowhere; the presenter's own copy (presentAgain) to its console.
  _qelPTC* console = frame.console() ? frame.console() : ownCopy ? s_console : nullptr;
  if (!console) return false;
  const Rect whole{0, 0, frame.width(), frame.height()};
  const Rect r = frameRect ? *frameRect : whole;
  // The overlay is painted only on frames with 4-byte pixels.
  if (s_overlay && frame.bytes() == 4) {
    // The overlay goes on a copy: the frame itself is the show's.
    _qelSurface copy;
    if (copy.createOn(console, frame.width(), frame.height(), frame.format(), MEM_SYSTEM, 0) &&
        frame.copyTo(copy, 0, 0)) {
      bool painted = false;
      if (uint8_t* px = static_cast<uint8_t*>(copy.lock())) {
        painted = s_overlay(reinterpret_cast<uint32_t*>(px), copy.width(), copy.height(), copy.pitch());
        copy.unlock();
      }
      if (painted) return copy.blitToConsole(console, whole, whole);
    }
  }
  // When the copy cannot be made or nothing was painted, the frame itself is blitted with its own
  // rectangle.
  return frame.blitToConsole(console, r, r);
}

// The hook sees the frame first. A held presenter still updates s_shown, so presentAgain after a
// seek shows the latest frame.
bool CMirelleSurface::present(_qelSurface& frame) {
  if (s_presentHook) s_presentHook(frame);
  remember(frame, Rect{0, 0, frame.width(), frame.height()});
  if (s_held) return true;
  return show(frame, nullptr, false);
}

bool CMirelleSurface::shownFrame(_qelSurface& frame) {
  return !s_shown.empty() &&
         frame.createFrom(s_shown.data(), s_shownWidth, s_shownHeight, s_shownWidth * 4, _qelFormat(FORMAT_XRGB8888));
}

// The replay goes through show() with ownCopy, so it is scaled again when scaling is active.
bool CMirelleSurface::presentAgain() {
  if (s_shown.empty()) return false;
  _qelSurface frame;
  if (!frame.createFrom(s_shown.data(), s_shownWidth, s_shownHeight, s_shownWidth * 4, _qelFormat(FORMAT_XRGB8888)))
    return false;
  return show(frame, nullptr, true);
}

Rect CMirelleSurface::scaledRect(const Rect& r, int frameW, int frameH, const Rect& area) {
  // A zero frame size returns an empty rectangle, which keeps the divisions below from dividing by
  // zero.
  if (frameW <= 0 || frameH <= 0) return Rect{};
  // The float path runs only for an area of a dialog size placed at the origin; an offset area of
  // the same size takes the integer mapping.
  if (!dialogSize(area.w, area.h) || area.x != 0 || area.y != 0) {
    // Every picture pixel whose source lies in the rectangle: edges rounded outwards.
    const int64_t x0 = static_cast<int64_t>(r.x) * area.w / frameW, y0 = static_cast<int64_t>(r.y) * area.h / frameH;
    // With area 1440x1080 at (240, 0) and a 320x200 frame, rect (10, 10, 20, 20) gives x0 45, y0
    // 54, x1 ceil(43200 / 320) = 135 and y1 ceil(32400 / 200) = 162, so the result is Rect{285,
    // 54, 90, 108}.
    const int64_t x1 = (static_cast<int64_t>(r.x + r.w) * area.w + frameW - 1) / frameW;
    const int64_t y1 = (static_cast<int64_t>(r.y + r.h) * area.h + frameH - 1) / frameH;
    return Rect{area.x + static_cast<int32_t>(x0), area.y + static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
                static_cast<int32_t>(y1 - y0)};
  }
  // The dialog's sizes: single-precision factors, truncated. The product of a 32-bit integer and
  // a float needs 55 bits, which both the 64-bit significand of amd64's long double and the
  // 113-bit one of arm64's and the browser's hold exactly, so the truncation is the same on all.
  const float sx = static_cast<float>(static_cast<double>(area.w) / frameW);
  const float sy = static_cast<float>(static_cast<double>(area.h) / frameH);
  // With area 640x480 and a 320x200 frame, sx is 2.0 and sy is 2.4f; y 10 gives 24.00000095...,
  // which truncates to 24.
  return Rect{area.x + static_cast<int32_t>(static_cast<long double>(r.x) * sx),
              area.y + static_cast<int32_t>(static_cast<long double>(r.y) * sy),
              static_cast<int32_t>(static_cast<long double>(r.w) * sx),
              static_cast<int32_t>(static_cast<long double>(r.h) * sy)};
}

// Only the rectangle is remembered; the rest of s_shown keeps the pixels of earlier frames.
bool CMirelleSurface::presentRect(_qelSurface& frame, const Rect& rect) {
  if (s_presentHook) s_presentHook(frame);
  remember(frame, rect);
  if (s_held) return true;
  return show(frame, &rect, false);
}
