// Scene library: loading a large 3D Studio file (MB/s of file), and VudeAnimate with the vertex
// transform per frame beside the bound for it, a plain loop doing one 3x4 matrix multiply per
// vertex of the same mesh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "files/binfile.h"
#include "tools/tdswriter/tdswriter.h"
#include "vude/vude.h"

namespace {

// A camera and a grid mesh of cols x rows quads (two faces each) with mapping, a material and
// an animated node: position, rotation and scale tracks over 100 frames.
std::vector<uint8_t> gridScene(int cols, int rows) {
  tds::Writer w;
  w.beginFile();
  w.begin(tds::kMaterial)
      .begin(tds::kMatName)
      .str("Mat")
      .end()
      .begin(tds::kMatShading)
      .u16(2)
      .end()
      .end();
  w.begin(tds::kNamedObject).str("Camera01");
  w.begin(tds::kCamera).vec(0, -300, 100).vec(0, 0, 0).f32(0).f32(35).end();
  w.end();
  const int vc = cols + 1, vr = rows + 1;
  w.begin(tds::kNamedObject).str("Grid").begin(tds::kTriMesh);
  w.begin(tds::kVertices).u16(uint16_t(vc * vr));
  for (int y = 0; y < vr; ++y)
    for (int x = 0; x < vc; ++x)
      w.vec(float(x - cols / 2), float(y - rows / 2),
            4.0f * std::sin(0.3f * float(x)) * std::cos(0.2f * float(y)));
  w.end();
  w.begin(tds::kMapCoords).u16(uint16_t(vc * vr));
  for (int i = 0; i < vc * vr; ++i)
    w.f32(float(i % vc) / float(cols)).f32(float(i / vc) / float(rows));
  w.end();
  w.begin(tds::kFaces).u16(uint16_t(2 * cols * rows));
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      const uint16_t a = uint16_t(y * vc + x);
      w.u16(a).u16(uint16_t(a + 1)).u16(uint16_t(a + vc)).u16(7);
      w.u16(uint16_t(a + 1)).u16(uint16_t(a + vc + 1)).u16(uint16_t(a + vc)).u16(7);
    }
  w.begin(tds::kFaceMaterial).str("Mat").u16(uint16_t(2 * cols * rows));
  for (int i = 0; i < 2 * cols * rows; ++i) w.u16(uint16_t(i));
  w.end();
  w.end();
  w.end().end();
  w.endEditor();
  w.begin(tds::kKeyframer);
  w.begin(tds::kFrames).u32(0).u32(100).end();
  w.begin(tds::kObjectNode).begin(tds::kNodeHeader).nodeHeader("Grid", 0, 0xffff).end();
  w.begin(tds::kPositionTrack).trackHeader(0, 3);
  w.keyHeader(0).vec(0, 0, 0).keyHeader(50).vec(20, 10, 5).keyHeader(100).vec(0, 0, 0);
  w.end();
  w.begin(tds::kRotationTrack).trackHeader(0, 3);
  w.keyHeader(0).f32(0).vec(0, 0, 1).keyHeader(50).f32(2).vec(0, 0, 1).keyHeader(100).f32(2).vec(
      1, 0, 0);
  w.end();
  w.begin(tds::kScaleTrack).trackHeader(0, 2);
  w.keyHeader(0).vec(1, 1, 1).keyHeader(100).vec(2, 2, 2);
  w.end();
  w.end();
  w.begin(tds::kCameraNode).begin(tds::kNodeHeader).nodeHeader("Camera01", 0, 0xffff).end();
  w.begin(tds::kPositionTrack)
      .trackHeader(0, 2)
      .keyHeader(0)
      .vec(0, -300, 100)
      .keyHeader(100)
      .vec(100, -300, 50)
      .end();
  w.end();
  w.end().end();
  return w.data();
}

constexpr uint32_t kSceneFlags = VUDE_HIERARCHY | VUDE_NORMALS | VUDE_MORPH | VUDE_TRANSFORM;

// 100 x 150 quads = 30,000 faces; 20 x 50 = 2,000.
void dims(int faces, int& cols, int& rows) {
  cols = faces == 30000 ? 100 : 20;
  rows = faces == 30000 ? 150 : 50;
}

void BM_Load(benchmark::State& state) {
  int cols, rows;
  dims(int(state.range(0)), cols, rows);
  std::vector<uint8_t> file = gridScene(cols, rows);
  VudeSetup(kSceneFlags);
  for (auto _ : state) {
    VudeScene* scene = nullptr;
    VudeNewScene(&scene);
    mbinfile f;
    f.open(file.data(), int32_t(file.size()));
    if (VudeReadWorld(&f, scene) != VUDE_OK || VudeReadMotion(&f, scene) != VUDE_OK)
      state.SkipWithError("load failed");
    VudeDeleteScene(scene);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
  state.counters["file_bytes"] = double(file.size());
  VudeShutdown();
}
BENCHMARK(BM_Load)->Arg(30000)->Unit(benchmark::kMillisecond);

struct Loaded {
  VudeScene* scene = nullptr;
  VudeObject* grid = nullptr;
  VudeCamera* camera = nullptr;
  explicit Loaded(int faces) {
    int cols, rows;
    dims(faces, cols, rows);
    std::vector<uint8_t> file = gridScene(cols, rows);
    VudeSetup(kSceneFlags);
    VudeNewScene(&scene);
    mbinfile f;
    f.open(file.data(), int32_t(file.size()));
    VudeReadWorld(&f, scene);
    VudeReadMotion(&f, scene);
    VudeSelectScene(scene);
    VudeWorldNode* node = nullptr;
    VudeFindByName("Camera01", &node);
    camera = static_cast<VudeCamera*>(node->data);
    camera->sizeX = 320;
    camera->sizeY = 200;
    camera->aspect = 0.75f;
    VudeSelectCamera(camera);
    VudeFindByName("Grid", &node);
    grid = static_cast<VudeObject*>(node->data);
  }
  ~Loaded() {
    VudeDeleteScene(scene);
    VudeShutdown();
  }
};

// Arg 1: 1 with normals (the scene part's flags), 0 positions only.
void BM_Animate(benchmark::State& state) {
  Loaded l(int(state.range(0)));
  if (!state.range(1)) VudeSetup(kSceneFlags & ~uint32_t(VUDE_NORMALS));
  VudeSelectScene(l.scene);
  VudeSelectCamera(l.camera);
  float frame = 0;
  for (auto _ : state) {
    VudeSetFrame(frame);
    VudeAnimate();
    benchmark::DoNotOptimize(l.grid->vertices[0].pvert);
    frame = frame + 1.0f < 100.0f ? frame + 1.0f : 0.0f;
  }
  state.counters["vertices"] = l.grid->vertexCount;
  state.counters["faces"] = l.grid->faceCount;
}
BENCHMARK(BM_Animate)->ArgsProduct({{2000, 30000}, {1, 0}})->Unit(benchmark::kMicrosecond);

// The bound: the same vertices through one 3x4 matrix, nothing else.
void BM_PlainTransform(benchmark::State& state) {
  Loaded l(int(state.range(0)));
  const VudeMatrix m = l.grid->matrix;
  VudeVertex* v = l.grid->vertices;
  const int n = l.grid->vertexCount;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      const float x = v[i].vert.x, y = v[i].vert.y, z = v[i].vert.z;
      v[i].pvert.x = m.m[0][0] * x + m.m[0][1] * y + m.m[0][2] * z + m.m[0][3];
      v[i].pvert.y = m.m[1][0] * x + m.m[1][1] * y + m.m[1][2] * z + m.m[1][3];
      v[i].pvert.z = m.m[2][0] * x + m.m[2][1] * y + m.m[2][2] * z + m.m[2][3];
    }
    benchmark::ClobberMemory();
  }
  state.counters["vertices"] = n;
}
BENCHMARK(BM_PlainTransform)->Arg(2000)->Arg(30000)->Unit(benchmark::kMicrosecond);

}  // namespace
