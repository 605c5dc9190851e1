// Grabs the root window of $DISPLAY for the full-screen test.
//   xgrab [OUT.png]
// Prints "W H X0 Y0 X1 Y1": the screen size and the inclusive box of its non-black pixels
// ("W H - - - -" when all is black), and writes the screen as PNG when asked.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "display/sdlptc_imageloader.h"
#include "display/sdlptc_surface.h"

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    fprintf(stderr, "xgrab: cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(d);
  XWindowAttributes attributes;
  XGetWindowAttributes(d, root, &attributes);
  const int w = attributes.width, h = attributes.height;
  XImage* image = XGetImage(d, root, 0, 0, w, h, AllPlanes, ZPixmap);
  if (!image) {
    fprintf(stderr, "xgrab: cannot read the screen\n");
    XCloseDisplay(d);
    return 1;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
      pixels[static_cast<size_t>(y) * w + x] = p;
      if (p) {
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
      }
    }
  }
  XDestroyImage(image);
  XCloseDisplay(d);
  if (x1 < 0) printf("%d %d - - - -\n", w, h);
  else printf("%d %d %d %d %d %d\n", w, h, x0, y0, x1, y1);
  if (argc > 1) {
    _qelSurface screen;
    if (!screen.createFrom(pixels.data(), w, h, w * 4, _qelFormat(FORMAT_XRGB8888)) || !savePNG(screen, argv[1])) {
      fprintf(stderr, "xgrab: cannot write %s\n", argv[1]);
      return 1;
    }
  }
  return 0;
}
