// The display state the driver owns and the parts share: the console, the three 320x200
// display surfaces, the page pointers, screenPitch and the window icon; and the driver's video
// start-up and release.
#pragma once

#include <cstdint>

#include "display/sdlptc_console.h"
#include "display/sdlptc_surface.h"

extern _qelPTC theConsole;
extern _qelSurface displaySurface[3];
extern _qelSurface* drawPage;   // initially displaySurface + 1
extern _qelSurface* shownPage;  // initially displaySurface + 2

// What each part leaves on the display surfaces and pages for what follows it (the driver's
// transitions between parts start from these; a part that sets the pages sets both first):
//   lights       surface 2 holds its last frame, the grey flash; the waves' group fades from it
//   waves        pages 0/1, swapped every blended frame; nothing is read after it (the driver
//                clears all three surfaces)
//   planet       pages 1/2, swapped every frame; nothing is read after it
//   animation    surface 1 holds its last frame; the translucent part fades in from it
//   translucent  pages 1/2, swapped every shown frame; at its end drawPage holds the frame it
//                drew last without showing it, and the driver cross-fades from *drawPage into
//                *shownPage before animation 2
//   mirror       surface 0 holds its last frame; the scene's group fades from it to black
//   scene        pages 1/2, swapped every frame; nothing is read after it
//   tunnel       surface 1 holds the last frame it showed; the credits fade in from it
//   credits      the last part; surface 0 holds its last frame
extern int32_t screenPitch;     // bytes per row of display surface 0
extern _qelSurface iconSurface; // lives until the end of main

// The video start-up: "\nsetting up video...", the mode, the display surfaces, caption and
// icon, the presenter ("ok!"), the black fills and screenPitch. Every failure prints its message and
// exits with status 1.
void setupVideo(int width, int height, bool force16, bool fullscreen);
// For the shutdown routine: destroys the presenter, then closes the console. Safe twice.
void releaseDisplay();
// At shutdown: frees the icon surface.
void freeIcon();
