// The presenter: hands each 320x200 frame to the screen, scaling it by nearest neighbour when
// the video mode is larger. One per program, all state static.
//
// At the dialog's sizes (640x480, 800x600) the frame fills the screen, sampled with 10-bit
// fixed-point steps. At any other size it fills the largest 4:3 rectangle that fits, centred
// on black, each output column and row sampling the source pixel under its centre. Both
// mappings are worked out once, at create(), into tables of source columns and rows, so a
// frame costs a gather per output pixel of one row in 200 and a row copy for every other row.
#pragma once

#include <cstdint>
#include <vector>

#include "display/sdlptc_console.h"
#include "display/sdlptc_surface.h"

class CMirelleSurface {
 public:
  // Resets everything and stores the console (a missing console is an assertion failure).
  // Scaling not wanted: true, inactive. Otherwise creates destSurface (dstW x dstH, black)
  // and tmpSurface (picture width x srcH) on the console; false when either fails or a size
  // is <= 0. srcW is not used: the horizontal source size is always the frame's.
  static bool create(_qelPTC* console, bool scaling, int srcW, int srcH, int dstW, int dstH);
  static void destroy();
  static bool present(_qelSurface& frame);
  static bool presentRect(_qelSurface& frame, const Rect& rect);
  // Called with every frame present or presentRect is given, before it is shown (the driver's
  // run modes sample frames here); null: none.
  using PresentHook = void (*)(const _qelSurface& frame);
  static void setPresentHook(PresentHook hook) { s_presentHook = hook; }

  // The viewer's on-screen display, painted over the screen's picture after scaling (never into
  // the frame): called with the picture area's pixels before each present reaches the screen;
  // it returns false when it has nothing to show. Null: none.
  using OverlayPainter = bool (*)(uint32_t* pixels, int width, int height, int pitch);
  static void setOverlayPainter(OverlayPainter painter) { s_overlay = painter; }
  // While held, present and presentRect still call the present hook and remember the frame, but
  // nothing reaches the screen (a seek runs the show on without showing it).
  static void setHeld(bool held) { s_held = held; }
  static bool held() { return s_held; }
  // Shows again what the screen last received (a window uncovered, a pause, a seek's end, the
  // display changed); false before the first present.
  static bool presentAgain();
  // Points `frame` at what the screen last received (the presenter's copy, at the frame's size);
  // false before the first present.
  static bool shownFrame(_qelSurface& frame);

  // Scales the frame into the picture area of destSurface through tmpSurface (false for an
  // empty frame or one without 4-byte pixels).
  static bool scale(_qelSurface& frame);
  // Where the picture goes on a dstW x dstH screen: all of it at the dialog's sizes, else the
  // largest 4:3 rectangle that fits, centred.
  static Rect pictureRect(int dstW, int dstH);
  // The rectangle presentRect hands to the console for a frame rectangle, the picture area
  // being `area` on the screen: at the dialog's sizes single-precision factors and truncation;
  // elsewhere the picture pixels the rectangle covers, edges rounded outwards.
  static Rect scaledRect(const Rect& rect, int frameW, int frameH, const Rect& area);
  // trunc(src * 1024.0f / dst), the 10-bit fixed-point step of the dialog's sizes.
  static int fixedStep(int src, int dst);
  // Source index for each of the dst output positions (see the header comment); `exact`
  // picks centre sampling, else the 10-bit step.
  static void sampleTable(int src, int dst, bool exact, std::vector<uint32_t>& out);

  static bool active() { return s_active; }
  static int destWidth() { return s_destWidth; }
  static int destHeight() { return s_destHeight; }
  static Rect picture() { return s_picture; }
  static _qelSurface* destSurface() { return s_destSurface; }
  static _qelSurface* tmpSurface() { return s_tmpSurface; }

 private:
  static bool s_active;
  static PresentHook s_presentHook;
  static OverlayPainter s_overlay;
  static bool s_held;
  // What the screen shows, at the frame's size: present copies the frame, presentRect its
  // rectangle.
  static std::vector<uint32_t> s_shown;
  static int s_shownWidth, s_shownHeight;
  static void remember(_qelSurface& frame, const Rect& rect);
  // Scales (or copies) the frame, paints the overlay, and hands `rect` of the screen over.
  static bool show(_qelSurface& frame, const Rect* frameRect, bool ownCopy);
  static int s_destWidth;
  static int s_destHeight;
  static Rect s_picture;
  static _qelSurface* s_destSurface;
  static _qelSurface* s_tmpSurface;
  static _qelPTC* s_console;
  // Source column of each picture column and source row of each picture row, for a frame of
  // s_tableWidth x s_tableHeight (remade when a frame of another size comes).
  static std::vector<uint32_t> s_columns, s_rows;
  static int s_tableWidth, s_tableHeight;
};
