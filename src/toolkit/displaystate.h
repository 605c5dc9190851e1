// The display state the driver owns and the parts share: the console, the three 320x200
// display surfaces, the page pointers, screenPitch and the window icon; and the driver's video
// start-up (steps 15-19) and release.
#pragma once

#include <cstdint>

#include "display/sdlptc_console.h"
#include "display/sdlptc_surface.h"

extern _qelPTC theConsole;
extern _qelSurface displaySurface[3];
extern _qelSurface* drawPage;   // initially displaySurface + 1
extern _qelSurface* shownPage;  // initially displaySurface + 2
extern int32_t screenPitch;     // bytes per row of display surface 0
extern _qelSurface iconSurface; // lives until the end of main

// Steps 15-19: "\nsetting up video...", the mode, the display surfaces, caption and icon, the
// presenter ("ok!"), the black fills and screenPitch. Every failure prints its message and
// exits with status 1.
void setupVideo(int width, int height, bool force16, bool fullscreen);
// For the shutdown routine: destroys the presenter, then closes the console. Safe twice.
void releaseDisplay();
// Step 34: frees the icon surface.
void freeIcon();
