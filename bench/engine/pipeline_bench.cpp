// The render pipeline and projection on a 1280-face object at 320x200, each beside a plain 32-bit
// store loop over the same pixels (or the same vertex outputs): the bound no drawing code beats.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/render.h"
#include "tests/engine/engine_fixtures.h"

namespace {

using enginetest::Frame;
using enginetest::OwnedMesh;

// A textured torus of 1280 faces (32 x 20 quads) filling the middle of the frame, as the
// translucent-object part's object does.
struct BenchScene {
  OwnedMesh mesh = enginetest::makeTorus(32, 20, 70, 30);
  std::vector<uint32_t> texture = enginetest::makeStripChecker();
  worldScene* scene = nullptr;
  Frame frame;

  BenchScene() {
    initAngleTables();
    resetMeshObjectCounter();
    enginetest::standardWindow();
    const worldMeshData* list[1] = {mesh.finish()};
    worldMeshList meshes{1, list};
    scene = newScene(1);
    setSceneObserver(scene, makeObserver(0, 80, -120, 1.33, 1.0));
    addMeshObjects(scene, &meshes);
    newFaceSortTable(scene, 0);
    computeSceneNormals(scene);
    worldObject& o = *scene->objects[0];
    o.shadingMode = SHADE_TEXTURE;
    o.texture = texture.data();
    rotateVerticesX(o.vertices, SELECT_REST, o.vertexCount, 60);
    worldFromRest(&o);
    frame.target();
    projectScene(scene, 320, 200, 1, 1);
  }
  ~BenchScene() { freeScene(scene); }

  // Pixels one render covers (each counted once).
  int coveredPixels() {
    frame.pixels.assign(64000, 0xFF000000u);
    renderScene(scene, RENDER_VARIANT_A);
    int n = 0;
    for (uint32_t p : frame.pixels) n += p != 0xFF000000u;
    return n;
  }
};

void BM_RenderScene1280Faces(benchmark::State& state) {
  BenchScene b;
  const int covered = b.coveredPixels();
  for (auto _ : state) {
    renderScene(b.scene, RENDER_VARIANT_A);
    benchmark::ClobberMemory();
  }
  state.counters["covered_px"] = covered;
  state.counters["px_per_s"] = benchmark::Counter(double(covered) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["faces"] = b.scene->objects[0]->faceCount;
}
BENCHMARK(BM_RenderScene1280Faces);

// Everything a part does per frame for this object: turn, place, aim, project, draw.
void BM_TurnProjectRender1280Faces(benchmark::State& state) {
  BenchScene b;
  worldObject& o = *b.scene->objects[0];
  for (auto _ : state) {
    rotateVerticesX(o.vertices, SELECT_REST, o.vertexCount, 1018);
    rotateNormalsX(o.vertices, o.vertexCount, 1018);
    rotateVerticesY(o.vertices, SELECT_REST, o.vertexCount, 5);
    rotateNormalsY(o.vertices, o.vertexCount, 5);
    worldFromRest(&o);
    lookAt(b.scene->observer, nullptr, 1, 1, 1);
    projectScene(b.scene, 320, 200, 1, 1);
    renderScene(b.scene, RENDER_VARIANT_A);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TurnProjectRender1280Faces);

// The bound beside the render: one 32-bit store per covered pixel, and per frame pixel.
void storeLoop(benchmark::State& state, int pixels) {
  std::vector<uint32_t> frame(64000);
  uint32_t colour = 0x123456;
  for (auto _ : state) {
    uint32_t* p = frame.data();
    benchmark::DoNotOptimize(p);
    for (int i = 0; i < pixels; ++i) p[i] = colour;
    benchmark::ClobberMemory();
    ++colour;
  }
  state.counters["px_per_s"] = benchmark::Counter(double(pixels) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_StoreLoopCoveredPixels(benchmark::State& state) {
  BenchScene b;
  storeLoop(state, b.coveredPixels());
}
BENCHMARK(BM_StoreLoopCoveredPixels);

void BM_StoreLoopWholeFrame(benchmark::State& state) { storeLoop(state, 64000); }
BENCHMARK(BM_StoreLoopWholeFrame);

void BM_ProjectScene(benchmark::State& state) {
  BenchScene b;
  const int vertices = b.scene->objects[0]->vertexCount;
  for (auto _ : state) {
    projectScene(b.scene, 320, 200, 1, 1);
    benchmark::ClobberMemory();
  }
  state.counters["vertices"] = vertices;
  state.counters["vertex_per_s"] = benchmark::Counter(double(vertices) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProjectScene);

// The bound beside projection: storing its three outputs (sx, sy, visible) into every vertex.
void BM_StoreLoopProjectionOutputs(benchmark::State& state) {
  BenchScene b;
  worldObject& o = *b.scene->objects[0];
  float s = 1.0f;
  for (auto _ : state) {
    worldVertex* v = o.vertices;
    benchmark::DoNotOptimize(v);
    for (int i = 0; i < o.vertexCount; ++i) {
      v[i].sx = s;
      v[i].sy = s;
      v[i].visible = 1;
    }
    benchmark::ClobberMemory();
    s += 1.0f;
  }
  state.counters["vertex_per_s"] =
      benchmark::Counter(double(o.vertexCount) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StoreLoopProjectionOutputs);

// The particle variant with its 600 dots sorted among the faces.
void BM_RenderSceneWithParticles(benchmark::State& state) {
  BenchScene b;
  freeScene(b.scene);
  b.scene = newScene(1);
  const worldMeshData* list[1] = {b.mesh.finish()};
  worldMeshList meshes{1, list};
  resetMeshObjectCounter();
  setSceneObserver(b.scene, makeObserver(0, 80, -120, 1.33, 1.0));
  addMeshObjects(b.scene, &meshes);
  newFaceSortTable(b.scene, 2 * PARTICLES_PER_SET);
  b.scene->objects[0]->shadingMode = SHADE_TEXTURE;
  b.scene->objects[0]->texture = b.texture.data();
  std::vector<worldSaturnRingDot> dots(2 * PARTICLES_PER_SET);
  for (int i = 0; i < 2 * PARTICLES_PER_SET; ++i) {
    const double a = 2 * M_PI * i / PARTICLES_PER_SET;
    initVertex(&dots[i], (i < PARTICLES_PER_SET ? 100 : 130) * std::cos(a), (i % 7) * 3.0, 100 * std::sin(a));
  }
  particleSets[0] = dots.data();
  particleSets[1] = dots.data() + PARTICLES_PER_SET;
  projectSceneWithParticles(b.scene, 320, 200, 1, 1);
  for (auto _ : state) {
    renderScene(b.scene, RENDER_VARIANT_C);
    benchmark::ClobberMemory();
  }
  particleSets[0] = particleSets[1] = nullptr;
}
BENCHMARK(BM_RenderSceneWithParticles);

}  // namespace

namespace {

// One rotation of the object's rest positions (extended-precision products), beside storing the
// same three components.
void BM_RotateVertices(benchmark::State& state) {
  BenchScene b;
  worldObject& o = *b.scene->objects[0];
  for (auto _ : state) {
    rotateVerticesY(o.vertices, SELECT_REST, o.vertexCount, 5);
    benchmark::ClobberMemory();
  }
  state.counters["vertex_per_s"] =
      benchmark::Counter(double(o.vertexCount) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RotateVertices);

}  // namespace
