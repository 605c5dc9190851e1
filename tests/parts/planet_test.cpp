#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <vector>

#include "engine/render.h"
#include "engine/rendertarget.h"
#include "engine/transform.h"
#include "src/toolkit/multable.h"
#include "src/toolkit/overlays.h"
#include "src/parts/planet_math.h"
#include "src/parts/planet_mesh.h"
#include "src/toolkit/transitions.h"

namespace {

uint32_t mask(std::initializer_list<int> flags) {
  uint32_t m = 0;
  for (int f : flags) m |= 1u << f;
  return m;
}

// A small deterministic stand-in for rand: a full-period LCG cut to 0..32767, with a call count.
uint32_t g_seed = 1;
int g_calls = 0;
int testRandom() {
  ++g_calls;
  g_seed = g_seed * 1103515245u + 12345u;
  return static_cast<int>(g_seed >> 16 & 0x7FFF);
}
int fixedRandom() {
  ++g_calls;
  return 32767;
}

TEST(PlanetState, InitialValues) {
  PlanetState st;
  EXPECT_EQ(st.animFrame, 0);
  EXPECT_EQ(st.animDelay, 2);
  EXPECT_EQ(st.backdropWeight, 66);
  EXPECT_EQ(st.fadeIn, 0);
  EXPECT_EQ(st.whiteFlash1, 7);
  EXPECT_EQ(st.eyeYStep, 1023);
  EXPECT_EQ(st.eyeZStep, 0);
  EXPECT_EQ(st.target[0], 1.0f);
  EXPECT_EQ(st.target[1], 1.0f);
  EXPECT_EQ(st.target[2], 1.0f);
  EXPECT_TRUE(st.jumpArmed);
  EXPECT_EQ(st.flashes[0], 4);
  EXPECT_EQ(st.flashes[1], 6);
  EXPECT_EQ(st.flashes[2], 6);
  EXPECT_EQ(st.frame, 0u);
}

// Which flag each rule reads: the rule must fire with its own flag and with no other.
TEST(PlanetState, EachRuleReadsItsOwnFlag) {
  const uint32_t all = mask({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
  struct Rule {
    const char* name;
    int flag;
    bool (*fires)(uint32_t flags);
  };
  const Rule rules[] = {
      {"white flash of phase 1", syncs::planetFlash.flag, [](uint32_t f) { PlanetState st; return takeFlash1(st, f); }},
      {"grey strobe", syncs::planetStrobe.flag,
       [](uint32_t f) { PlanetState st; st.frame = 2; return greyStrobe(st, f); }},
      {"camera jump", syncs::planetMoon.flag, [](uint32_t f) {
         PlanetState st;
         worldVertex axes[4] = {};
         stepCamera(st, axes, true, f);
         return !st.jumpArmed;
       }},
  };
  for (const Rule& r : rules) {
    EXPECT_TRUE(r.fires(1u << r.flag)) << r.name;
    EXPECT_FALSE(r.fires(all & ~(1u << r.flag))) << r.name;
  }
  for (int k = 0; k < 3; ++k) {
    PlanetState st;
    EXPECT_FALSE(takeFlash2(st, all & ~mask({15, 16, 17}))) << k;
    EXPECT_TRUE(takeFlash2(st, 1u << (syncs::planetMoon.flag + k))) << k;
    EXPECT_EQ(st.flashes[k], k == 0 ? 3 : 5);
  }
}

TEST(PlanetState, FlashFrameCounts) {
  PlanetState st;
  int phase1 = 0;
  for (int i = 0; i < 20; ++i) phase1 += takeFlash1(st, mask({syncs::planetFlash.flag}));
  EXPECT_EQ(phase1, 7);
  // Phase 2: flag 15 gives 4 flash frames; 16 then 6 more; 17 then 6 more.
  int frames = 0;
  for (int i = 0; i < 10; ++i) frames += takeFlash2(st, mask({15}));
  EXPECT_EQ(frames, 4);
  for (int i = 0; i < 10; ++i) frames += takeFlash2(st, mask({15, 16}));
  EXPECT_EQ(frames, 10);
  for (int i = 0; i < 10; ++i) frames += takeFlash2(st, mask({15, 16, 17}));
  EXPECT_EQ(frames, 16);
}

TEST(PlanetState, FilmFadeAndStrobeTiming) {
  PlanetState st;
  std::vector<int> shown;
  for (int i = 0; i < 22; ++i)
    if (stepFilm(st)) shown.push_back(st.animFrame);
  // A new frame every second call; after frame 9 the loop starts again.
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));

  std::vector<int> levels;
  for (int level; (level = stepFadeIn(st)) >= 0;) levels.push_back(level);
  ASSERT_EQ(levels.size(), 128u);  // 0, 2, ..., 254: four and a half seconds at 35 ms
  EXPECT_EQ(levels.front(), 0);
  EXPECT_EQ(levels.back(), 254);
  EXPECT_EQ(stepFadeIn(st), -1);

  std::string strobe;
  for (st.frame = 0; st.frame < 8; ++st.frame) strobe += greyStrobe(st, mask({0})) ? 'x' : '.';
  EXPECT_EQ(strobe, "..xx..xx");
}

TEST(PlanetFilm, DecodesThreeBitsPerPixel) {
  // Row 0: word 0x76543210 (pixels 0..7 from the low nibble up), then 0xFEDCBA98 (bit 3 of each
  // nibble is not part of the pixel), then a zero word: eight pixels of entry 0.
  std::vector<uint8_t> frame(kGreyFilmFrameBytes, 0);
  const uint32_t words[2] = {0x76543210u, 0xFEDCBA98u};
  for (int w = 0; w < 2; ++w)
    for (int b = 0; b < 4; ++b) frame[w * 4 + b] = static_cast<uint8_t>(words[w] >> (8 * b));
  frame[kGreyFilmFrameBytes - 1] = 0x70;  // last pixel of the image: entry 7
  const int pitch = 330 * 4;              // wider rows than the image: the pitch is honoured
  std::vector<uint32_t> out(330 * 200, 0xDEADBEEF);
  decodeGreyFilmFrame(frame.data(), out.data(), pitch);
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(out[j], kGreyFilmPalette[j]) << j;
    EXPECT_EQ(out[8 + j], kGreyFilmPalette[j]) << j;
    EXPECT_EQ(out[16 + j], 0x000000u) << j;
  }
  EXPECT_EQ(out[199 * 330 + 319], 0x737373u);
  EXPECT_EQ(out[199 * 330 + 318], 0x000000u);
  EXPECT_EQ(out[330 - 1], 0xDEADBEEFu);  // beyond the row: untouched
}

TEST(PlanetFilm, SceneOverFilmMix) {
  // A white rendered pixel at weight 66 over film colour 0x737373: 65 + 84 per byte.
  setupMulTable();
  uint32_t page = 0xFFFFFF;
  const uint32_t film = 0x737373;
  mixPixels(&page, 4, &page, 4, &film, 4, 1, 1, PlanetState{}.backdropWeight);
  EXPECT_EQ(page, 0x959595u);
  freeMulTable();
}

TEST(PlanetDots, ShellAndRingShapes) {
  std::vector<worldSaturnRingDot> shell(kPlanetDots), ring(kPlanetDots);
  g_seed = 7;
  seedShell(shell.data(), testRandom);
  seedRing(ring.data(), testRandom);
  for (const auto& d : shell) {
    const double r = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    ASSERT_GE(r, 200.0);
    ASSERT_LE(r, 250.0);
    ASSERT_TRUE(d.rx == d.x && d.ry == d.y && d.rz == d.z);
  }
  double largestZ = 0;
  for (const auto& d : ring) {
    const double r = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    ASSERT_GE(r, 107.0);
    ASSERT_LE(r, 177.0);
    ASSERT_LE(std::fabs(d.z), 3.0f);  // flat in the moon's x-y plane
    largestZ = std::max(largestZ, std::fabs(double(d.z)));
    ASSERT_TRUE(d.rx == d.x && d.ry == d.y && d.rz == d.z);
  }
  EXPECT_GT(largestZ, 1.0);  // the ring has its small thickness, not none

  // Drift: both turn rigidly about their centres (distances between dots and to the centre
  // stay), so the ring stays a flat disc; world = rest + centre.
  const std::vector<worldSaturnRingDot> seededShell = shell, seededRing = ring;
  initAngleTables();
  for (int i = 0; i < 100; ++i) moveDots(shell.data(), ring.data());
  auto gap = [](const worldSaturnRingDot& a, const worldSaturnRingDot& b) {
    return std::sqrt(double(a.rx - b.rx) * (a.rx - b.rx) + double(a.ry - b.ry) * (a.ry - b.ry) +
                     double(a.rz - b.rz) * (a.rz - b.rz));
  };
  auto length = [](const worldSaturnRingDot& a) {
    return std::sqrt(double(a.rx) * a.rx + double(a.ry) * a.ry + double(a.rz) * a.rz);
  };
  for (int i = 0; i < kPlanetDots; ++i) {
    const int j = (i + 1) % kPlanetDots;
    ASSERT_NEAR(gap(ring[i], ring[j]), gap(seededRing[i], seededRing[j]), 1e-2) << i;
    ASSERT_NEAR(gap(shell[i], shell[j]), gap(seededShell[i], seededShell[j]), 1e-2) << i;
    ASSERT_NEAR(length(ring[i]), length(seededRing[i]), 1e-2) << i;
    ASSERT_NEAR(length(shell[i]), length(seededShell[i]), 1e-2) << i;
    ASSERT_EQ(ring[i].x, ring[i].rx + kRingCentre[0]);
    ASSERT_EQ(ring[i].y, ring[i].ry + kRingCentre[1]);
    ASSERT_EQ(ring[i].z, ring[i].rz + kRingCentre[2]);
    ASSERT_EQ(shell[i].x, shell[i].rx);
  }
  EXPECT_GT(std::fabs(ring[0].rz - seededRing[0].rz), 1.0f);  // and they do move
}

TEST(PlanetDots, TrailRampValues) {
  uint32_t ramps[3][8];
  fillPlanetTrailRamps(ramps);
  // far: trunc(2.5 i), trunc(8.75 i); middle: trunc(12.5 i + 30), trunc(12.5 i + 50);
  // near: trunc(12.5 i + 80), trunc(12.5 i + 100). Odd entries show the truncation.
  const uint32_t expected[3][8] = {
      {0x000000, 0x020208, 0x050511, 0x07071A, 0x0A0A23, 0x0C0C2B, 0x0F0F34, 0x11113D},
      {0x1E1E32, 0x2A2A3E, 0x37374B, 0x434357, 0x505064, 0x5C5C70, 0x69697D, 0x757589},
      {0x505064, 0x5C5C70, 0x69697D, 0x757589, 0x828296, 0x8E8EA2, 0x9B9BAF, 0xA7A7BB},
  };
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ramps[r][i], expected[r][i]) << r << "," << i;
}

TEST(PlanetDots, TrailColourFollowsDistance) {
  // Dots straight ahead of an eye at the origin, farther than 500, than 350, and nearer: the
  // newest trail point takes entry 0 of the far, middle and near ramp.
  initAngleTables();
  fillPlanetTrailRamps(trailRamps);
  std::vector<worldSaturnRingDot> dots(PARTICLES_PER_SET);
  for (auto& d : dots) d.z = -10;  // behind the eye: not projected, not drawn
  const float depth[3] = {600.0f, 420.0f, 120.0f};
  for (int k = 0; k < 3; ++k) {
    dots[k].x = (k - 1) * depth[k] * 0.5f;  // spread across the screen
    dots[k].z = depth[k];
  }
  resetMeshObjectCounter();
  worldScene* scene = newScene(1);
  setSceneObserver(scene, makeObserver(0, 0, 0, 1.33, 1.0));
  lookAt(scene->observer, nullptr, 0.0f, 0.0f, 1.0f);
  particleSets[0] = dots.data();
  projectSceneWithParticles(scene, 320, 200, 1.0f, 1.0f);
  std::vector<uint32_t> frame(64000, 0xFFFFFFFF);
  renderTarget = reinterpret_cast<uint8_t*>(frame.data());
  screenPitch = 1280;
  const uint32_t colour[3] = {DOT_FAR, DOT_MIDDLE, DOT_NEAR};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(dots[k].colour, colour[k]) << k;
    drawSaturnRingDot(&dots[k]);
    const int x = static_cast<int>(std::lrint(dots[k].sx)), y = static_cast<int>(std::lrint(dots[k].sy));
    EXPECT_EQ(frame[y * 320 + x], trailRamps[k][0]) << k;
  }
  particleSets[0] = nullptr;
  freeScene(scene);
}

TEST(PlanetCamera, OrbitThenJumpToTheMoon) {
  initAngleTables();
  resetMeshObjectCounter();
  worldScene* scene = newScene(1);
  worldObserver* observer = setSceneObserver(scene, makeObserver(0, 340, -240, 1.33, 1.0));
  worldVertex* axes = observer->axes->points;
  PlanetState st;
  // The orbit turns the eye about y: height and distance from the y axis stay.
  for (int i = 0; i < 256; ++i) {
    stepCamera(st, axes, false, mask({syncs::planetMoon.flag}));  // phase 1 never jumps
    lookAt(observer, nullptr, st.target[0], st.target[1], st.target[2]);
  }
  EXPECT_TRUE(st.jumpArmed);
  EXPECT_NEAR(axes[0].y, 340.0f, 1e-3);
  EXPECT_NEAR(std::hypot(axes[0].x, axes[0].z), 240.0, 1e-2);
  EXPECT_NEAR(axes[0].x, 240.0, 0.05);  // a quarter turn backwards about y: -z goes to +x
  EXPECT_NEAR(axes[0].z, 0.0, 0.05);

  stepCamera(st, axes, true, 0);  // phase 2 without the cue: still orbiting
  EXPECT_TRUE(st.jumpArmed);
  stepCamera(st, axes, true, mask({syncs::planetMoon.flag}));
  EXPECT_FALSE(st.jumpArmed);
  EXPECT_EQ(std::bit_cast<uint32_t>(axes[0].x), 0x433DE2E9u);
  EXPECT_EQ(std::bit_cast<uint32_t>(axes[0].y), 0x430C0000u);
  EXPECT_EQ(std::bit_cast<uint32_t>(axes[0].z), 0xC39251ABu);
  EXPECT_EQ(st.target[0], 0.0f);
  EXPECT_EQ(st.target[1], 480.0f);
  EXPECT_EQ(st.target[2], -480.0f);
  EXPECT_EQ(st.eyeYStep, 1023);
  EXPECT_EQ(st.eyeZStep, 1022);
  lookAt(observer, nullptr, st.target[0], st.target[1], st.target[2]);
  // The eye is about 430 units from the moon and looks straight at it.
  const double dx = 0 - axes[0].x, dy = 480 - axes[0].y, dz = -480 - axes[0].z;
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  EXPECT_NEAR(d, 432.0, 1.0);
  EXPECT_NEAR(axes[1].x - axes[0].x, dx / d, 1e-4);  // points stored as floats near 300
  EXPECT_NEAR(axes[1].y - axes[0].y, dy / d, 1e-4);
  EXPECT_NEAR(axes[1].z - axes[0].z, dz / d, 1e-4);

  // Later frames orbit about y and z from there; the cue does not jump again.
  const worldVertex jumped = axes[0];
  stepCamera(st, axes, true, mask({syncs::planetMoon.flag}));
  EXPECT_NE(axes[0].x, jumped.x);
  EXPECT_NEAR(std::sqrt(axes[0].x * axes[0].x + axes[0].y * axes[0].y + axes[0].z * axes[0].z),
              std::sqrt(jumped.x * jumped.x + jumped.y * jumped.y + jumped.z * jumped.z), 1e-3);
  freeScene(scene);
}

TEST(PlanetStamps, LogosAndEmblemsFollowTheirCues) {
  struct Case {
    std::initializer_list<int> flags;
    uint32_t frame;
    std::vector<std::pair<int, int>> expected;  // overlay, y
  };
  const Case cases[] = {
      {{}, 8, {}},
      {{2}, 0, {}},
      {{2, 3}, 0, {{OVERLAY_WORD_D, 10}}},
      {{2, 3, 4, 5}, 0, {{OVERLAY_WORD_D, 10}, {OVERLAY_WORD_A, 30}, {OVERLAY_WORD_C, 50}}},
      {{2, 3, 4, 5, 6, 7}, 0, {{OVERLAY_WORD_C, 50}}},
      {{2, 3, 4, 5, 6, 7, 8}, 0, {}},
      {{3, 4, 5, 9}, 0, {{OVERLAY_WORD_D, 120}}},
      {{3, 9, 10, 11}, 0, {{OVERLAY_WORD_D, 120}, {OVERLAY_WORD_A, 130}, {OVERLAY_WORD_B, 150}}},
      {{3, 9, 10, 11, 12, 14}, 0, {{OVERLAY_WORD_A, 130}}},
      {{3, 9, 10, 11, 15}, 0, {}},  // the moon cue ends the logos; emblem B blinks off
      {{3, 9, 10, 11, 15}, 8, {{OVERLAY_EMBLEM_B, 80}}},
      {{15, 16}, 7, {}},
      {{15, 16}, 24, {{OVERLAY_EMBLEM_C, 10}}},
      {{15, 16, 17}, 8, {}},
  };
  for (const Case& c : cases) {
    PlanetStamp out[kMaxPlanetStamps];
    g_calls = 0;
    const int n = planetStamps(mask(c.flags), c.frame, fixedRandom, out);
    ASSERT_EQ(n, static_cast<int>(c.expected.size())) << "case with " << c.flags.size() << " flags";
    int words = 0;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(out[i].overlay, c.expected[i].first);
      EXPECT_EQ(out[i].y, c.expected[i].second);
      const OverlayImage& img = overlayImage(static_cast<OverlayId>(out[i].overlay));
      EXPECT_LE(out[i].x + img.width, 320);  // drawing does not clip
      EXPECT_LE(out[i].y + img.height, 200);
      if (out[i].overlay >= OVERLAY_WORD_A) ++words;
    }
    EXPECT_EQ(g_calls, words);  // one fresh random value per logo drawn
  }
}

TEST(PlanetStamps, JitterRange) {
  EXPECT_EQ(logoJitterX(200, 0), 200);
  EXPECT_EQ(logoJitterX(200, 32767), 206);  // 8 sin(1) = 6.73
  EXPECT_EQ(logoJitterX(10, 16384), 13);    // 8 sin(0.5) = 3.84
  for (int i = 0; i < 1000; ++i) {
    const int r = planetRandom();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
}

// ---- meshes ----

struct MeshFacts {
  double minRadius = 1e9, maxRadius = 0;
  bool texelsInRange = true;
  bool closed = true;  // every directed edge once, and its reverse once
  int outward = 0, inward = 0;
  double widestFaceSpan = 0;  // largest u or v span inside one face, in texels
};

MeshFacts examine(const worldMeshData& m) {
  MeshFacts f;
  const double px = m.position[0], py = m.position[1], pz = m.position[2];
  for (int i = 0; i < m.vertexCount; ++i) {
    const worldMeshVertex& v = m.vertices[i];
    const double r = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    f.minRadius = std::min(f.minRadius, r);
    f.maxRadius = std::max(f.maxRadius, r);
  }
  std::map<std::pair<int, int>, int> edges;
  for (int i = 0; i < m.faceCount; ++i) {
    const worldMeshFace& t = m.faces[i];
    const int idx[3] = {t.a, t.b, t.c};
    for (int k = 0; k < 3; ++k) {
      if (idx[k] >= m.vertexCount) {
        f.texelsInRange = f.closed = false;
        return f;
      }
      ++edges[{idx[k], idx[(k + 1) % 3]}];
    }
    const worldMeshVertex &a = m.vertices[t.a], &b = m.vertices[t.b], &c = m.vertices[t.c];
    const double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double e2[3] = {double(c.x) - b.x, double(c.y) - b.y, double(c.z) - b.z};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double dot = n[0] * (a.x + b.x + c.x + 3 * px) + n[1] * (a.y + b.y + c.y + 3 * py) +
                       n[2] * (a.z + b.z + c.z + 3 * pz);
    (dot > 0 ? f.outward : f.inward) += 1;
    for (auto coord : {&worldMeshVertex::u, &worldMeshVertex::v}) {
      const double lo = std::min({a.*coord, b.*coord, c.*coord}) / 256.0;
      const double hi = std::max({a.*coord, b.*coord, c.*coord}) / 256.0;
      f.widestFaceSpan = std::max(f.widestFaceSpan, hi - lo);
    }
  }
  for (const auto& [edge, count] : edges) {
    auto back = edges.find({edge.second, edge.first});
    if (count != 1 || back == edges.end() || back->second != 1) f.closed = false;
  }
  return f;
}

TEST(PlanetMesh, GlobeIsAClosedSphereOfRadius40) {
  const worldMeshData& m = planetGlobeMesh();
  EXPECT_EQ(m.vertexCount, 114);
  EXPECT_EQ(m.faceCount, 224);
  EXPECT_EQ(m.reserved, 1);
  EXPECT_EQ(m.position[0], 0);
  EXPECT_EQ(m.position[1], 0);
  EXPECT_EQ(m.position[2], 0);
  const MeshFacts f = examine(m);
  EXPECT_TRUE(f.closed);
  EXPECT_EQ(f.outward, 224);  // drawn from outside
  EXPECT_GE(f.minRadius, 39.5);
  EXPECT_LE(f.maxRadius, 40.5);
  // Longitude and latitude: the +y pole at v = 0, the -y pole at the top of the range, and on
  // each ring u runs once round the texture in 16 steps of 16 texels.
  EXPECT_EQ(m.vertices[0].y, 40);
  EXPECT_EQ(m.vertices[0].v, 0);
  EXPECT_EQ(m.vertices[113].y, -40);
  EXPECT_EQ(m.vertices[113].v, 0xFFFF);
  for (int k = 0; k < kGlobeRings; ++k) {
    const worldMeshVertex* ring = m.vertices + 1 + k * kGlobeSegments;
    const uint16_t v = ring[0].v;
    EXPECT_EQ(v, std::lround((k + 1) * 32.0 * 256.0)) << k;  // 180 degrees / 8 bands
    std::vector<int> us;
    for (int j = 0; j < kGlobeSegments; ++j) {
      EXPECT_EQ(ring[j].v, v);
      us.push_back(ring[j].u);
    }
    std::sort(us.begin(), us.end());
    for (int j = 1; j < kGlobeSegments; ++j) EXPECT_EQ(us[j] - us[j - 1], 16 * 256) << k;
    EXPECT_LT(us.back(), 65536);
  }
}

TEST(PlanetMesh, SkyIsSeamlessAndSeenFromInside) {
  const worldMeshData& m = planetSkyMesh();
  EXPECT_EQ(m.vertexCount, 130);
  EXPECT_EQ(m.faceCount, 256);
  EXPECT_EQ(m.position[0], 1);
  const MeshFacts f = examine(m);
  EXPECT_TRUE(f.closed);
  EXPECT_EQ(f.inward, 256);
  EXPECT_GE(f.minRadius, 98.7);
  EXPECT_LE(f.maxRadius, 100.0);
  // No face spans the texture the long way round (a seam would span about 200 texels).
  EXPECT_LT(f.widestFaceSpan, 64.0);
  for (int i = 0; i < m.vertexCount; ++i) {
    const double du = m.vertices[i].u / 256.0 - 128.0, dv = m.vertices[i].v / 256.0 - 128.0;
    ASSERT_LE(std::sqrt(du * du + dv * dv), 127.6) << i;  // inside the disk
  }
}

}  // namespace
