// The waves part: a picture fades in, then a rippling textured sheet under a sky sphere, drawn
// in 8 bits per pixel, on music module 1. Its arithmetic is in src/parts/waves_math.h.
#pragma once

// When its 8-bit frame cannot be made it reports that through the console and returns at once;
// the driver carries on.
void wavesPart();
