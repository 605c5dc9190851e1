#include "src/toolkit/displaystate.h"

#include "diag/hrmemio.h"
#include "files/frame.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/fatal.h"
#include "src/toolkit/transitions.h"

// Defined before the surfaces so that at exit the surfaces go first, then the console.
_qelPTC theConsole{_qelPTC::DeferVideo{}};
_qelSurface displaySurface[3];
_qelSurface* drawPage = &displaySurface[1];
_qelSurface* shownPage = &displaySurface[2];
// screenPitch itself lives with the render target (engine/rendertarget.cpp).
_qelSurface iconSurface;

void setupVideo(int width, int height, bool force16, bool fullscreen) {
  // The video mode.
  logMessage("\nsetting up video...");
  if (!theConsole.open(width, height, force16 ? MODE_16 : MODE_32,
                       fullscreen ? WINDOW_FULLSCREEN : WINDOW_NORMAL)) {
    failLog("\n could not set up 320x200 16bpp video mode!");
  }
  // The three display surfaces, in order.
  for (int i = 0; i < 3; ++i) {
    if (!displaySurface[i].createOn(&theConsole, kFrameWidth, kFrameHeight, _qelFormat(FORMAT_XRGB8888), MEM_SYSTEM, 0)) {
      theConsole.error("can't create display surface no. %d!", i);
      endProgram();
    }
  }
  // Caption and icon; a missing icon is not an error.
  theConsole.setCaption("Quillimar 2.0 by Vantor");
  if (iconSurface.load("res\\vantorlogo.bmp", MEM_SYSTEM, 0)) theConsole.setIcon(&iconSurface);
  // The presenter.
  const bool scaling = width != kFrameWidth || height != kFrameHeight;
  if (!CMirelleSurface::create(&theConsole, scaling, kFrameWidth, kFrameHeight, width, height))
    failConsole("can't create resizing surfaces!");
  logMessage("ok!");
  // Black pages; the rasterizers' row length.
  for (_qelSurface& s : displaySurface) fillSurface(s, 0x000000);
  screenPitch = displaySurface[0].pitch();
}

void releaseDisplay() {
  CMirelleSurface::destroy();
  theConsole.close();
}

void freeIcon() { iconSurface.free(); }
