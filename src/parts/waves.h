// The waves part: a picture fades in, then a rippling textured sheet under a sky sphere, drawn
// in 8 bits per pixel, on music module 1.
#pragma once

#include "src/parts/wavesm.h"

// Returns 0, or 1 when its 8-bit frame cannot be created.
int wavesPart(int unused);

// Appends a columns x rows grid object to the scene (heights set by animateWaves).
wavesObject* makeWaveGrid(wavesScene* scene, int columns, int rows, float height);
// Heights of the 32x32 grid for the next frame.
void animateWaves(wavesObject* grid, float amplitude);
// The wave tables and phases (for checks).
extern float waveSIN[1024], waveCOS[1024];
extern int wavePhase1, wavePhase2;
