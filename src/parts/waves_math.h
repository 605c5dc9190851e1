// The waves part's arithmetic, apart from its frame loop so that it can be checked alone: the
// wave grid and its heights, the picture's fade-in palette, and the counters of the three phases.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/transform.h"
#include "files/syncs.h"
#include "src/toolkit/angles.h"
#include "src/toolkit/flash.h"
#include "src/toolkit/wavesm.h"

// The part reads module 1's points syncs::wavesPicture .. syncs::wavesEnd.

// The wave grid the part animates: kWaveColumns x kWaveRows vertices.
constexpr int kWaveColumns = 32;
constexpr int kWaveRows = 32;

// The wave tables follow the engine's sine table convention, ANGLE_STEPS entries a turn, so one
// step is 2 pi / ANGLE_STEPS radians (0.006135923151542565).
constexpr double kWaveStepRadians = kAngleStepRadians;
constexpr int kWaveMask = ANGLE_STEPS - 1;
struct WaveTables {
  float sine[ANGLE_STEPS];    // sin(i x kWaveStepRadians), in double, rounded once
  float cosine[ANGLE_STEPS];  // cos(i x kWaveStepRadians)
};
void fillWaveTables(WaveTables& t);

// Entries of a palette (display/sdlptc_palette.h: a _qelPalette holds 256).
constexpr int kPaletteEntries = 256;

// Everything the part changes while it runs, at its initial values: a run starts from a fresh one.
struct WavesState {
  WaveTables waves;             // built by makeWaveGrid
  int phase1 = 0, phase2 = 0;   // p1, p2: advanced by animateWaves, never reduced
  int gridCounter = -1;         // the last id given to an object's axes
  float pictureFactor = 0.0f;   // phase 1: brightness of the picture's palette
  int blend = 0;                // phase 2: N, the 3D view's share over the picture in 256ths
  float amplitude = 0.0f;       // phase 2: a, the wave amplitude counter
  int slide = 0;                // phase 2: frames of camera slide
  int blendFlashes = 1;         // white frames still to show on syncs::wavesBlend (phase 2)
  int emblemFlashes = 2;        // and on syncs::wavesEmblem (phase 3)
  bool dollyForward = true;     // phase 3: the camera moves along +z (else -z)
  int dollyCount = 0;
  int fadeLevel = 254;          // phase 3: fade to black
};

// Appends a columns x rows grid object to the scene, its axes with the next id of
// st.gridCounter, and builds st.waves. Vertex (r, c) starts at
// (c, r, sin(c x 8 pi / columns) x cos(r) x height), a height the first animateWaves replaces;
// null when an allocation fails.
wavesObject* makeWaveGrid(wavesScene* scene, WavesState& st, int columns, int rows, float height);
// The next frame's heights of the kWaveColumns x kWaveRows grid: p1 + 19, p2 + 32, then only the
// world z of every vertex changes, to waveHeight.
void animateWaves(WavesState& st, wavesObject* grid, float amplitude);
// Height of vertex (row, column) at the current phases:
// amplitude x COS[(p1 + 128 row) mod 1024] x SIN[(p2 + 123 column) mod 1024].
float waveHeight(const WavesState& st, int row, int column, float amplitude);

// Phase 1: picture factor + 0.03. While it is at most 1 returns true, with `faded` the stored
// palette (kPaletteEntries colours) with every byte multiplied by the factor and truncated.
bool stepPictureFade(WavesState& st, const uint32_t* stored, uint32_t* faded);

// Phase 2: once N is past 75 the amplitude grows by 0.125 a frame up to 21, and the result is
// true (the caller then reads syncs::wavesSlide).
bool stepAmplitude(WavesState& st);
// Phase 2, syncs::wavesSlide set: one more frame of slide. True while the camera slides (25 frames);
// false when the phase ends.
bool stepSlide(WavesState& st);
// Phase 2: while N is below 256 returns true with `weight` = N for this frame's mix, and N grows
// by 2: the 3D view replaces the picture over 128 frames.
bool stepBlend(WavesState& st, int& weight);

// Phase 3: the camera's move along z for this frame, 1.5 or -1.5; it turns back after 200
// frames each way.
float stepDolly(WavesState& st);
// Phase 3, syncs::wavesFade set: the fade level for this frame, 2 less than before and not below 0.
int stepFadeOut(WavesState& st);
// Phase 3: the emblem blinks, shown on the frames whose counter has bit 3 set.
bool emblemBlinkOn(int frame);
