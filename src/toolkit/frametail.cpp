#include "src/toolkit/frametail.h"

#include "display/sdlptc_imageloader.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/partlink.h"

void presentAndShoot(_qelSurface& frame) {
  CMirelleSurface::present(frame);
  partFrame();
  if (pollScreenshot()) saveScreenshot(&theConsole, frame);
}

bool presentThenPoll(_qelSurface& frame) {
  presentAndShoot(frame);
  return !pollQuit();
}

bool pollThenPresent(_qelSurface& frame) {
  if (pollScreenshot()) saveScreenshot(&theConsole, frame);
  if (pollQuit()) return false;
  CMirelleSurface::present(frame);
  partFrame();
  return true;
}
