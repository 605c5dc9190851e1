/*
 * Builds the waves part's grid and its sine and cosine tables, moves the grid's heights with two
 * phases that only ever grow, and steps the counters behind the part's three phases. makeWaveGrid
 * must run before animateWaves, because it fills st.waves, which waveHeight reads. Each step
 * function changes only its own fields of WavesState, so the frame loop decides when each one
 * runs.
 */
#include "src/parts/waves_math.h"

#include <cmath>

#include "platform/trig.h"

namespace {

// The wave function: phase steps per frame and phase shifts per row and per column.
constexpr int kPhase1Step = 19, kPhase2Step = 32;
constexpr int kRowShift = 128, kColumnShift = 123;

constexpr float kPictureFadeStep = 0.03f;

constexpr int kBlendBeforeCamera = 75;  // N past which the waves grow and the camera may slide
constexpr float kAmplitudeLimit = 21.0f, kAmplitudeStep = 0.125f;
constexpr int kSlideFrames = 25;
constexpr int kBlendFull = 256, kBlendStep = 2;

constexpr float kDollyStep = 1.5f;
constexpr int kDollyFrames = 200;
constexpr int kFadeStep = 2;
constexpr int kEmblemBlinkBit = 8;

}  // namespace

void fillWaveTables(WaveTables& t) {
  buildAngleTable(t.sine, [](double a) { return static_cast<float>(trig::sin(a)); });
  buildAngleTable(t.cosine, [](double a) { return static_cast<float>(trig::cos(a)); });
}

wavesObject* makeWaveGrid(wavesScene* scene, WavesState& st, int columns, int rows, float height) {
  wavesObject* o = wavesAllocObject();
  if (!o) return nullptr;
  // For the 32 x 32 grid this gives 1024 vertices and 2 x 31 x 31 = 1922 triangles, two for each
  // cell.
  o->vertexCount = static_cast<uint16_t>(columns * rows);
  o->faceCount = static_cast<uint16_t>(2 * (columns - 1) * (rows - 1));
  o->vertices = wavesAllocVertices(o->vertexCount);
  o->faces = wavesAllocFaces(o->faceCount);
  o->axes = wavesMakeAxes(++st.gridCounter, 1.0, 1.0, 1.0);
  // A failed allocation returns null before the object is added to the scene, so scene->count only
  // counts complete grids.
  if (!o->vertices || !o->faces || !o->axes) return nullptr;
  o->axes->owner = o;
  scene->objects[scene->count++] = o;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      wavesVertex& v = o->vertices[r * columns + c];
      float z = static_cast<float>(trig::sin(c * 8.0 * M_PI / columns) * trig::cos(static_cast<double>(r)) * height);
      v.x = v.rx = static_cast<float>(c);
      v.y = v.ry = static_cast<float>(r);
      v.z = v.rz = z;
      // u runs from 256 at column 0 to just under 512 (504 at column 31 of 32). v falls from 256
      // at row 0 to 8 at row 31.
      v.u = static_cast<float>(columns + c) / static_cast<float>(columns) * 256.0f;
      v.v = static_cast<float>(rows - r) / static_cast<float>(rows) * 256.0f;
    }
  }
  int f = 0;
  for (int j = 0; j < rows - 1; ++j) {
    for (int k = 0; k < columns - 1; ++k) {
      // m is the cell's top-left vertex and n the one below it. Each cell is split along the m to
      // n+1 diagonal; for cell (0, 0) of a 32-wide grid that gives (0, 33, 1) and (0, 32, 33).
      uint16_t m = static_cast<uint16_t>(k + columns * j), n = static_cast<uint16_t>(k + columns * (j + 1));
      o->faces[f++] = {m, static_cast<uint16_t>(n + 1), static_cast<uint16_t>(m + 1), 0};
      o->faces[f++] = {m, n, static_cast<uint16_t>(n + 1), 0};
    }
  }
  fillWaveTables(st.waves);
  return o;
}

float waveHeight(const WavesState& st, int row, int column, float amplitude) {
  // The mask keeps the growing phases inside the table. For example, phase1 = 19 at row 2 reads
  // cosine[19 + 256] = cosine[275].
  return amplitude * st.waves.cosine[(st.phase1 + kRowShift * row) & kWaveMask] *
         st.waves.sine[(st.phase2 + kColumnShift * column) & kWaveMask];
}

void animateWaves(WavesState& st, wavesObject* grid, float amplitude) {
  // The phases advance before any height is computed, so the first frame already uses 19 and 32.
  st.phase1 += kPhase1Step;
  st.phase2 += kPhase2Step;
  for (int r = 0; r < kWaveRows; ++r)
    for (int c = 0; c < kWaveColumns; ++c)
      grid->vertices[kWaveColumns * r + c].z = waveHeight(st, r, c, amplitude);
}

bool stepPictureFade(WavesState& st, const uint32_t* stored, uint32_t* faded) {
  // The factor goes 0.03, 0.06 and so on. The call that takes it past 1 returns false and leaves
  // `faded` as the last true call wrote it.
  st.pictureFactor += kPictureFadeStep;
  if (st.pictureFactor > 1.0f) return false;
  for (int i = 0; i < kPaletteEntries; ++i) {
    uint32_t c = stored[i];
    // Each channel is scaled and truncated: 200 at a factor of 0.5 gives 100.
    uint32_t r = static_cast<uint32_t>((c >> 16 & 255) * st.pictureFactor);
    uint32_t g = static_cast<uint32_t>((c >> 8 & 255) * st.pictureFactor);
    uint32_t b = static_cast<uint32_t>((c & 255) * st.pictureFactor);
    faded[i] = r << 16 | g << 8 | b;
  }
  return true;
}

bool stepAmplitude(WavesState& st) {
  // N grows from 0 in steps of 2, so the first value past 75 is 76. The amplitude then needs 168
  // such frames (21 / 0.125) to reach its limit.
  if (st.blend <= kBlendBeforeCamera) return false;
  if (st.amplitude < kAmplitudeLimit) st.amplitude += kAmplitudeStep;
  return true;
}

// Because of the pre-increment, calls return true while slide is 1 to 24, and false on the 25th.
bool stepSlide(WavesState& st) { return ++st.slide < kSlideFrames; }

bool stepBlend(WavesState& st, int& weight) {
  if (st.blend >= kBlendFull) return false;
  // The weight is taken before N grows, so successive frames mix with 0, 2, ... 254.
  weight = st.blend;
  st.blend += kBlendStep;
  return true;
}

float stepDolly(WavesState& st) {
  if (st.dollyForward) {
    // The count climbs to 200 and then turns the camera back on that same frame. It then falls
    // from 199 to 0, so each direction lasts 200 frames.
    if (++st.dollyCount >= kDollyFrames) st.dollyForward = false;
    return kDollyStep;
  }
  if (--st.dollyCount < 1) st.dollyForward = true;
  return -kDollyStep;
}

int stepFadeOut(WavesState& st) {
  // Clamped at 0: from 254 it reaches black after 127 calls and then stays there.
  st.fadeLevel = st.fadeLevel - kFadeStep < 0 ? 0 : st.fadeLevel - kFadeStep;
  return st.fadeLevel;
}

// With bit value 8, the emblem shows for 8 frames and then hides for 8.
bool emblemBlinkOn(int frame) { return (frame & kEmblemBlinkBit) != 0; }
