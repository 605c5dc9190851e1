// The end of a part's frame: hand the finished frame to the presenter, count it in the timeline,
// serve the screenshot key and the quit keys. Parts differ in the order of these steps (a part
// that polls before presenting never shows the frame a quit key interrupted), so the orders are
// named and each part names the one it uses in its frame loop. Waiting for the frame's deadline
// stays with the part (some swap pages or read a flag first).
#pragma once

#include "display/sdlptc_surface.h"

// Present, count, then a screenshot of the frame just shown.
void presentAndShoot(_qelSurface& frame);
// presentAndShoot, then the quit poll: false when the show is to end.
bool presentThenPoll(_qelSurface& frame);
// Screenshot of the finished frame and the quit poll first; only when not quitting, present and
// count it. False when the show is to end (the frame is then not shown).
bool pollThenPresent(_qelSurface& frame);
