#include "src/toolkit/displaystate.h"

#include <cstdlib>

#include "src/toolkit/cmirellesurface.h"
#include "diag/hrmemio.h"
#include "src/toolkit/transitions.h"

// Defined before the surfaces so that at exit the surfaces go first, then the console.
_qelPTC theConsole{_qelPTC::DeferVideo{}};
_qelSurface displaySurface[3];
_qelSurface* drawPage = &displaySurface[1];
_qelSurface* shownPage = &displaySurface[2];
// screenPitch itself lives with the render target (engine/rendertarget.cpp).
_qelSurface iconSurface;

void setupVideo(int width, int height, bool force16, bool fullscreen) {
  // 15. The video mode.
  logMessage("\nsetting up video...");
  if (!theConsole.open(width, height, force16 ? MODE_16 : MODE_32,
                       fullscreen ? WINDOW_FULLSCREEN : WINDOW_NORMAL)) {
    logMessage("\n could not set up 320x200 16bpp video mode!");
    exit(1);
  }
  // 16. The three display surfaces, in order.
  for (int i = 0; i < 3; ++i) {
    if (!displaySurface[i].createOn(&theConsole, 320, 200, _qelFormat(FORMAT_XRGB8888), MEM_SYSTEM, 0)) {
      theConsole.error("can't create display surface no. %d!", i);
      exit(1);
    }
  }
  // 17. Caption and icon; a missing icon is not an error.
  theConsole.setCaption("Quillimar 2.0 by Vantor");
  if (iconSurface.load("res\\vantorlogo.bmp", MEM_SYSTEM, 0)) theConsole.setIcon(&iconSurface);
  // 18. The presenter.
  if (!CMirelleSurface::create(&theConsole, width != 320 || height != 200, 320, 200, width, height)) {
    theConsole.error("can't create resizing surfaces!");
    exit(1);
  }
  logMessage("ok!");
  // 19. Black pages; the rasterizers' row length.
  for (_qelSurface& s : displaySurface) fillSurface(s, 0x000000);
  screenPitch = displaySurface[0].pitch();
}

void releaseDisplay() {
  CMirelleSurface::destroy();
  theConsole.close();
}

void freeIcon() { iconSurface.free(); }
