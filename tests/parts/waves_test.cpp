#include "src/parts/waves_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace {

// The wave tables' step: 2 pi / 1024 to the last bit of a double.
static_assert(kWaveStepRadians == 0.006135923151542565, "2 pi / 1024 in double");

TEST(Waves, GridShapeAndFirstHeights) {
  wavesScene* scene = wavesNewScene(3);
  ASSERT_NE(scene, nullptr);
  WavesState st;
  wavesObject* grid = makeWaveGrid(scene, st, 32, 32, 0.8f);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->vertexCount, 1024);
  EXPECT_EQ(grid->faceCount, 1922);
  EXPECT_EQ(scene->count, 1);
  // Set-up heights and texture coordinates.
  const wavesVertex& v = grid->vertices[3 * 32 + 5];
  EXPECT_FLOAT_EQ(v.z, static_cast<float>(std::sin(5 * 8.0 * M_PI / 32) * std::cos(3.0) * 0.8f));
  EXPECT_FLOAT_EQ(v.u, (32 + 5) / 32.0f * 256.0f);
  EXPECT_FLOAT_EQ(v.v, (32 - 3) / 32.0f * 256.0f);
  EXPECT_EQ(grid->faces[0].a, 0);
  EXPECT_EQ(grid->faces[0].b, 33);
  EXPECT_EQ(grid->faces[0].c, 1);
  EXPECT_EQ(grid->faces[1].b, 32);

  EXPECT_EQ(grid->axes->id, 0);  // the first id of the grid counter

  const float a = 10.0f;
  animateWaves(st, grid, a);
  EXPECT_EQ(st.phase1, 19);
  EXPECT_EQ(st.phase2, 32);
  EXPECT_FLOAT_EQ(grid->vertices[0].z, a * std::cos(19 * 2 * M_PI / 1024) * std::sin(32 * 2 * M_PI / 1024));
  EXPECT_FLOAT_EQ(grid->vertices[7 * 32 + 9].z,
                  a * st.waves.cosine[(19 + 128 * 7) % 1024] * st.waves.sine[(32 + 123 * 9) % 1024]);
  EXPECT_FLOAT_EQ(grid->vertices[0].x, 0.0f);  // only z moves
  // Worked by hand after a second frame: row 7 reads the cosine at 2 x 19 + 7 x 128 = 934 and
  // column 9 the sine at (2 x 32 + 9 x 123) mod 1024 = 147; 10 cos(934 x 2 pi / 1024)
  // sin(147 x 2 pi / 1024) = 10 x 0.85136 x 0.78456 = 6.6794.
  animateWaves(st, grid, a);
  EXPECT_NEAR(grid->vertices[7 * 32 + 9].z, 6.6794f, 1e-4f);
  wavesFreeScene(scene);
}

// The table entry for step i, computed directly: the angle in double, rounded once to float.
float directSine(int i) { return static_cast<float>(std::sin(i * 2.0 * M_PI / 1024.0)); }
float directCosine(int i) { return static_cast<float>(std::cos(i * 2.0 * M_PI / 1024.0)); }

TEST(Waves, TablesMatchTheDirectComputation) {
  WaveTables t;
  fillWaveTables(t);
  for (int i = 0; i < 1024; ++i) {
    ASSERT_EQ(t.sine[i], directSine(i)) << i;
    ASSERT_EQ(t.cosine[i], directCosine(i)) << i;
  }
  EXPECT_EQ(t.sine[256], 1.0f);  // a quarter turn
  EXPECT_EQ(t.cosine[512], -1.0f);
}

TEST(Waves, HeightsMatchTheDirectComputationFrameAfterFrame) {
  // Over many frames the phases pass 1024 many times; every height stays exactly the product of
  // the two direct values, and x, y and the rest positions keep their set-up values.
  wavesScene* scene = wavesNewScene(1);
  WavesState st;
  wavesObject* grid = makeWaveGrid(scene, st, kWaveColumns, kWaveRows, 0.8f);
  ASSERT_NE(grid, nullptr);
  const std::vector<wavesVertex> before(grid->vertices, grid->vertices + grid->vertexCount);
  const float a = 24.12f;
  for (int frame = 1; frame <= 300; ++frame) {
    animateWaves(st, grid, a);
    for (int r = 0; r < kWaveRows; ++r)
      for (int c = 0; c < kWaveColumns; ++c) {
        const float expected =
            a * directCosine((19 * frame + 128 * r) % 1024) * directSine((32 * frame + 123 * c) % 1024);
        ASSERT_EQ(grid->vertices[r * kWaveColumns + c].z, expected) << frame << " " << r << "," << c;
      }
  }
  for (int i = 0; i < grid->vertexCount; ++i) {
    ASSERT_EQ(grid->vertices[i].x, before[i].x);
    ASSERT_EQ(grid->vertices[i].y, before[i].y);
    ASSERT_EQ(grid->vertices[i].rz, before[i].rz);
  }
  wavesFreeScene(scene);
}

TEST(Waves, PictureFadesInOverThirtyFourFrames) {
  WavesState st;
  const uint32_t stored[kPaletteEntries] = {0xFFFFFF, 0x804020, 0x0000FF};
  uint32_t faded[kPaletteEntries];
  ASSERT_TRUE(stepPictureFade(st, stored, faded));
  EXPECT_EQ(faded[0], 0x070707u);  // 255 x 0.03, truncated
  EXPECT_EQ(faded[1], 0x030100u);  // 128, 64 and 32 x 0.03
  int frames = 1;
  while (stepPictureFade(st, stored, faded)) ++frames;
  EXPECT_EQ(frames, 33);  // the 34th step passes 1.0 (in f32) and the palette stays
  float factor = 0.0f;
  for (int i = 0; i < 33; ++i) factor += 0.03f;
  EXPECT_EQ(faded[1], static_cast<uint32_t>(128 * factor) << 16 | static_cast<uint32_t>(64 * factor) << 8 |
                          static_cast<uint32_t>(32 * factor));
  EXPECT_FALSE(stepPictureFade(st, stored, faded));
}

TEST(Waves, BlendAmplitudeAndSlide) {
  WavesState st;
  std::vector<int> weights;
  int weight = -1;
  int quiet = 0;  // frames before the waves start growing
  while (!stepAmplitude(st)) {
    ++quiet;
    ASSERT_TRUE(stepBlend(st, weight));
    weights.push_back(weight);
  }
  EXPECT_EQ(quiet, 38);  // N passes 75 after 38 frames of 2
  EXPECT_EQ(st.amplitude, 0.125f);
  while (stepBlend(st, weight)) {
    weights.push_back(weight);
    stepAmplitude(st);
  }
  ASSERT_EQ(weights.size(), 128u);  // N = 0, 2, .. 254: the 3D view replaces the picture
  EXPECT_EQ(weights.back(), 254);
  for (int i = 0; i < 200; ++i) stepAmplitude(st);
  EXPECT_EQ(st.amplitude, 21.0f);
  EXPECT_FLOAT_EQ(st.amplitude * 1.2f, 25.2f);  // the amplitude phase 2 draws with stops there
  int slides = 0;
  while (stepSlide(st)) ++slides;
  EXPECT_EQ(slides, 24);  // the 25th frame of flag 5 ends the phase
}

TEST(Waves, FlashesShowOncePerRun) {
  // One white frame on syncs::wavesBlend and two on syncs::wavesEmblem, however long the flags stay set.
  WavesState st;
  int blend = 0, emblem = 0;
  for (int i = 0; i < 10; ++i) {
    blend += takeFlash(st.blendFlashes, true);
    emblem += takeFlash(st.emblemFlashes, true);
  }
  EXPECT_EQ(blend, 1);
  EXPECT_EQ(emblem, 2);
}

TEST(Waves, DollyTurnsAfterTwoHundredFrames) {
  // 200 moves of +1.5 along z, 200 of -1.5 back to the start, and round again.
  WavesState st;
  for (int i = 0; i < 800; ++i) ASSERT_EQ(stepDolly(st), (i / 200) % 2 == 0 ? 1.5f : -1.5f) << i;
  EXPECT_EQ(st.dollyCount, 0);
  EXPECT_TRUE(st.dollyForward);
}

TEST(Waves, FadeReachesBlackAfter127Frames) {
  WavesState st;
  int frames = 0, level = 254;
  while (level > 0) level = stepFadeOut(st), ++frames;
  EXPECT_EQ(frames, 127);
  EXPECT_EQ(stepFadeOut(st), 0);
}

TEST(Waves, EmblemBlinksEightFramesOnEightOff) {
  for (int frame = 0; frame < 64; ++frame) EXPECT_EQ(emblemBlinkOn(frame), frame % 16 >= 8) << frame;
}

// The part's counters driven through all three phases as the frame loop drives them, with flags
// 4, 5, 6 and 8 set from given frames on; returns what the loop would act on, frame by frame.
std::vector<float> runPhases(WavesState& st) {
  std::vector<float> trace;
  wavesScene* scene = wavesNewScene(3);
  wavesObject* grid = makeWaveGrid(scene, st, kWaveColumns, kWaveRows, 0.8f);
  trace.push_back(static_cast<float>(grid->axes->id));
  const uint32_t stored[kPaletteEntries] = {0xC0A080};
  uint32_t faded[kPaletteEntries];
  for (int f = 0; f < 40; ++f)
    trace.push_back(stepPictureFade(st, stored, faded) ? static_cast<float>(faded[0]) : -1.0f);
  for (int f = 0; f < 200; ++f) {
    if (stepAmplitude(st) && f >= 100) trace.push_back(stepSlide(st) ? 1.0f : 2.0f);
    animateWaves(st, grid, st.amplitude * 1.2f);
    int weight = -1;
    trace.push_back(stepBlend(st, weight) ? static_cast<float>(weight) : -1.0f);
    trace.push_back(takeFlash(st.blendFlashes, true) ? 1.0f : 0.0f);
    trace.push_back(grid->vertices[5 * kWaveColumns + 7].z);
  }
  for (int f = 0; f < 500; ++f) {
    trace.push_back(stepDolly(st));
    animateWaves(st, grid, 24.12f);
    trace.push_back(grid->vertices[31 * kWaveColumns + 2].z);
    trace.push_back(takeFlash(st.emblemFlashes, f >= 50) ? 1.0f : 0.0f);
    if (f >= 300) trace.push_back(static_cast<float>(stepFadeOut(st)));
  }
  wavesFreeScene(scene);
  return trace;
}

TEST(Waves, ASecondRunStartsFromTheSameState) {
  // Nothing outlives a run: all the part changes is in its state, so a second run from a fresh
  // state acts exactly as the first (same ids, flashes, heights, slide, dolly and fade).
  WavesState first;
  const std::vector<float> one = runPhases(first);
  WavesState second;
  const std::vector<float> two = runPhases(second);
  EXPECT_EQ(one, two);
  EXPECT_EQ(one.front(), 0.0f);  // the grid's axes id starts again at 0
  EXPECT_EQ(first.blendFlashes, 0);
  EXPECT_EQ(first.emblemFlashes, 0);
  EXPECT_EQ(first.fadeLevel, 0);
  EXPECT_NE(first.phase1, WavesState().phase1);
}

TEST(Waves, SkySphereMesh) {
  const wavesMeshData& m = wavesSkySphere();
  EXPECT_EQ(m.vertexCount, 130);
  EXPECT_EQ(m.faceCount, 256);
  std::set<int> used;
  for (int i = 0; i < m.vertexCount; ++i) {
    const wavesMeshVertex& v = m.vertices[i];
    double d = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    EXPECT_GE(d, 98.7);
    EXPECT_LE(d, 100.0);
  }
  for (int f = 0; f < m.faceCount; ++f)
    for (int k = 0; k < 3; ++k) {
      ASSERT_LT(m.faces[f][k], m.vertexCount);
      used.insert(m.faces[f][k]);
    }
  EXPECT_EQ(static_cast<int>(used.size()), 130);
  // The apex of the tetrahedron is there, with v at the top of the texture.
  bool apex = false;
  for (int i = 0; i < m.vertexCount; ++i)
    if (m.vertices[i].x == 0 && m.vertices[i].y == 0 && m.vertices[i].z == 100) apex = m.vertices[i].v == 65535;  // 256 texels, the most 8.8 holds
  EXPECT_TRUE(apex);
}

TEST(Waves, SkyFacesAreSeenFromInside) {
  // From the eye of the part, inside the sphere, every face in view passes the back-face test.
  wavesScene* scene = wavesNewScene(1);
  wavesObject* sky = wavesAddMesh(scene, wavesSkySphere(), 0);
  ASSERT_NE(sky, nullptr);
  wavesScale(sky->vertices, 0, sky->vertexCount, 100.0f, 100.0f, 100.0f);
  scene->observer = wavesMakeObserver(0.0, 0.0, -370.0, 1.0, 1.0);
  const float targets[3][3] = {{0, 0, 0}, {1000, 0, -370}, {0, -1000, -370}};
  for (const auto& t : targets) {
    wavesLookAt(scene->observer, t[0], t[1], t[2]);
    wavesProjectScene(scene, 320, 200, 1.0f, 1.0f);
    int inView = 0;
    for (int f = 0; f < sky->faceCount; ++f) {
      const wavesFace& fc = sky->faces[f];
      const wavesVertex &a = sky->vertices[fc.a], &b = sky->vertices[fc.b], &c = sky->vertices[fc.c];
      if (!(a.visible && b.visible && c.visible)) continue;
      ++inView;
      EXPECT_GE((c.sx - b.sx) * (a.sy - b.sy) - (a.sx - b.sx) * (c.sy - b.sy), 0.0f) << f;
    }
    EXPECT_GT(inView, 50);
  }
  wavesFreeScene(scene);
}

TEST(Waves, HalfDegreeRotationsAndLookAt) {
  wavesVertex v{};
  v.x = 1.0f;
  wavesRotateZ(&v, 0, 1, 180);  // 90 degrees
  EXPECT_NEAR(v.x, 0.0f, 1e-6);
  EXPECT_NEAR(v.y, 1.0f, 1e-6);
  wavesRotateZ(&v, 0, 1, -180);  // a negative index counts from 720
  EXPECT_NEAR(v.x, 1.0f, 1e-6);
  EXPECT_NEAR(v.y, 0.0f, 1e-6);

  wavesObserver* obs = wavesMakeObserver(0.0, 0.0, -370.0, 1.0, 1.0);
  ASSERT_NE(obs, nullptr);
  EXPECT_FLOAT_EQ(obs->axes->forward.z, -369.0f);
  wavesScene scene{};
  wavesObject* objects[1];
  wavesVertex points[1]{};
  wavesObject o{};
  o.vertexCount = 1;
  o.vertices = points;
  objects[0] = &o;
  scene.count = 1;
  scene.objects = objects;
  scene.observer = obs;
  wavesProjectScene(&scene, 320, 200, 1.0f, 1.0f);
  EXPECT_EQ(points[0].visible, 1u);
  EXPECT_FLOAT_EQ(points[0].sx, 160.0f);
  EXPECT_FLOAT_EQ(points[0].sy, 100.0f);
  wavesFreeObserver(obs);
}

}  // namespace
