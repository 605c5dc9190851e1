// The presenter: hands each 320x200 frame to the screen, scaling it by nearest neighbour with
// 10-bit fixed-point steps when the video mode is larger. One per program, all state static.
#pragma once

#include "display/sdlptc_console.h"
#include "display/sdlptc_surface.h"

class CMirelleSurface {
 public:
  // Resets everything and stores the console (a missing console is an assertion failure).
  // Scaling not wanted: true, inactive. Otherwise creates destSurface (dstW x dstH) and
  // tmpSurface (dstW x srcH) on the console; false when either fails or a size is <= 0.
  // srcW is not used: the horizontal source size is always the frame's.
  static bool create(_qelPTC* console, bool scaling, int srcW, int srcH, int dstW, int dstH);
  static void destroy();
  static bool present(_qelSurface& frame);
  static bool presentRect(_qelSurface& frame, const Rect& rect);

  // Scales the frame into destSurface through tmpSurface (false for an empty frame).
  static bool scale(_qelSurface& frame);
  // The rectangle presentRect hands to the console when scaling to dstW x dstH.
  static Rect scaledRect(const Rect& rect, int frameW, int frameH, int dstW, int dstH);
  // trunc(src * 1024.0f / dst), the 10-bit fixed-point step.
  static int fixedStep(int src, int dst);

  static bool active() { return s_active; }
  static int destWidth() { return s_destWidth; }
  static int destHeight() { return s_destHeight; }
  static _qelSurface* destSurface() { return s_destSurface; }
  static _qelSurface* tmpSurface() { return s_tmpSurface; }

 private:
  static bool s_active;
  static int s_destWidth;
  static int s_destHeight;
  static _qelSurface* s_destSurface;
  static _qelSurface* s_tmpSurface;
  static _qelPTC* s_console;
};
