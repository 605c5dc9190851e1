// Scene library: loading 3D Studio files beside Debian's lib3ds loading the same bytes (when
// it is found: a large mesh, a small file of many keyframe chunks, a scene of cameras and
// lights; from memory and by file name), a 50 MB file of tiny chunks, and VudeAnimate with the
// vertex transform per frame beside the bound for it, a plain loop doing one 3x4 matrix
// multiply per vertex of the same mesh.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/binfile.h"
#include "tools/tdswriter/tdswriter.h"
#include "vude/vude.h"

#ifdef Q_HAVE_LIB3DS
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#endif

namespace {

// A camera and a grid mesh of cols x rows quads (two faces each) with mapping, a material and
// an animated node: position, rotation and scale tracks over 100 frames.
std::vector<uint8_t> gridScene(int cols, int rows) {
  // Builds the mesh scene for a cols x rows grid; the sizes used are 100 x 150, which gives 101 *
  // 151 = 15,251 vertices and 30,000 faces, and 20 x 50, which gives 1,071 vertices and 2,000
  // faces.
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
  // A grid of cols quads needs cols + 1 vertices per row, and the same holds for rows.
  const int vc = cols + 1, vr = rows + 1;
  w.begin(tds::kNamedObject).str("Grid").begin(tds::kTriMesh);
  // The vertex count is written as a 16-bit value, so vc * vr must stay at or below 65,535; the
  // larger grid's 15,251 fits.
  w.begin(tds::kVertices).u16(uint16_t(vc * vr));
  // Vertices are centred on the origin: for cols = 100, x runs from -50 to 50. Their height is a
  // sine and cosine ripple between -4 and 4.
  for (int y = 0; y < vr; ++y)
    for (int x = 0; x < vc; ++x)
      w.vec(float(x - cols / 2), float(y - rows / 2),
            4.0f * std::sin(0.3f * float(x)) * std::cos(0.2f * float(y)));
  w.end();
  w.begin(tds::kMapCoords).u16(uint16_t(vc * vr));
  // The mapping spans 0..1 across the grid: u is the column over cols and v is the row over rows.
  // For example, with vc = 101, i = 101 gives u = 0 and v = 1/150.
  for (int i = 0; i < vc * vr; ++i)
    w.f32(float(i % vc) / float(cols)).f32(float(i / vc) / float(rows));
  w.end();
  // The face count is also 16-bit: 2 * 100 * 150 = 30,000 fits.
  w.begin(tds::kFaces).u16(uint16_t(2 * cols * rows));
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      // a is the quad's corner at column x, row y. The two triangles (a, a+1, a+vc) and (a+1,
      // a+vc+1, a+vc) split the quad along its diagonal.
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
  // The frame range is 0 to 100, and the track keys below fall at frames 0, 50 and 100 inside it.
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

// Every Vude benchmark sets up with these flags. BM_Animate drops VUDE_NORMALS for its
// positions-only runs.
constexpr uint32_t kSceneFlags = VUDE_HIERARCHY | VUDE_NORMALS | VUDE_MORPH | VUDE_TRANSFORM;

// 100 x 150 quads = 30,000 faces; 20 x 50 = 2,000.
void dims(int faces, int& cols, int& rows) {
  // Only 30000 selects the large grid; any other count gives 20 x 50 = 2,000 faces.
  cols = faces == 30000 ? 100 : 20;
  rows = faces == 30000 ? 150 : 50;
}

// A small file of many keyframe chunks: eight little objects, each animated by a node with
// position, rotation and scale tracks (3.9 KB: 94 chunks holding 120 keys).
std::vector<uint8_t> keyframedScene() {
  // Each of the eight objects is one triangle, so nearly all of the file is keyframe data. Each
  // node holds 6 position, 6 rotation and 3 scale keys, giving 15 * 8 = 120 keys.
  tds::Writer w;
  w.beginFile();
  for (int i = 0; i < 8; ++i) {
    w.begin(tds::kNamedObject).str("Obj" + std::to_string(i)).begin(tds::kTriMesh);
    w.begin(tds::kVertices).u16(3).vec(0, 0, 0).vec(1, 0, 0).vec(0, 1, float(i)).end();
    w.begin(tds::kFaces).u16(1).u16(0).u16(1).u16(2).u16(7).end();
    w.end().end();
  }
  w.endEditor();
  w.begin(tds::kKeyframer);
  w.begin(tds::kFrames).u32(0).u32(100).end();
  for (int i = 0; i < 8; ++i) {
    w.begin(tds::kObjectNode);
    w.begin(tds::kNodeId).u16(uint16_t(i)).end();
    w.begin(tds::kNodeHeader).nodeHeader("Obj" + std::to_string(i), 0, tds::kNoParentNode).end();
    w.begin(tds::kPivot).vec(0.5f, 0.5f, 0).end();
    w.begin(tds::kPositionTrack).trackHeader(0, 6);
    // Keys fall at frames 20 * k for k = 0..5, that is 0, 20, ..., 100, so the last key lands on
    // the frame range's end.
    for (int k = 0; k < 6; ++k) w.keyHeader(uint32_t(20 * k)).vec(float(k), float(i), 0);
    w.end();
    w.begin(tds::kRotationTrack).trackHeader(0, 6);
    for (int k = 0; k < 6; ++k) w.keyHeader(uint32_t(20 * k)).f32(0.5f).vec(0, 0, 1);
    w.end();
    w.begin(tds::kScaleTrack).trackHeader(0, 3);
    for (int k = 0; k < 3; ++k) w.keyHeader(uint32_t(50 * k)).vec(1, 1, 1);
    w.end();
    w.end();
  }
  w.end().end();
  return w.data();
}

// A staged scene: materials with maps, three boxes, three cameras, three omni lights and three
// spot lights, all animated (cameras with their targets, field of view and roll; lights with
// their colours).
std::vector<uint8_t> stagedScene() {
  tds::Writer w;
  w.beginFile();
  w.begin(tds::kAmbientLight).colorF(0.1f, 0.1f, 0.1f).end();
  for (int i = 0; i < 2; ++i) {
    w.begin(tds::kMaterial);
    w.begin(tds::kMatName).str("Mat" + std::to_string(i)).end();
    w.begin(tds::kMatAmbient).color24(10, 10, 10).end();
    w.begin(tds::kMatDiffuse).color24(200, 100, 50).end();
    w.begin(tds::kMatSpecular).color24(255, 255, 255).end();
    w.begin(tds::kMatShininess).percent(40).end();
    w.begin(tds::kMatShading).u16(3).end();
    w.begin(tds::kTextureMap).percent(100).begin(tds::kMapFile).str("tex.tga").end();
    w.begin(tds::kMapUScale).f32(1).end().begin(tds::kMapVScale).f32(1).end().end();
    w.end();
  }
  const float box[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  // There are two triangles per side of the unit cube, twelve in all, indexing the eight corners
  // above.
  const uint16_t sides[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {0, 5, 1}, {0, 4, 5},
                                 {1, 6, 2}, {1, 5, 6}, {2, 7, 3}, {2, 6, 7}, {3, 4, 0}, {3, 7, 4}};
  for (int i = 0; i < 3; ++i) {
    w.begin(tds::kNamedObject).str("Box" + std::to_string(i)).begin(tds::kTriMesh);
    w.begin(tds::kVertices).u16(8);
    // Box i is shifted 3i along x, so the boxes span x 0..1, 3..4 and 6..7 and do not overlap.
    for (const auto& v : box) w.vec(v[0] + float(3 * i), v[1], v[2]);
    w.end();
    w.begin(tds::kMapCoords).u16(8);
    for (const auto& v : box) w.f32(v[0]).f32(v[1]);
    w.end();
    w.begin(tds::kFaces).u16(12);
    for (const auto& f : sides) w.u16(f[0]).u16(f[1]).u16(f[2]).u16(7);
    w.begin(tds::kFaceMaterial).str("Mat" + std::to_string(i % 2)).u16(12);
    for (uint16_t f = 0; f < 12; ++f) w.u16(f);
    w.end().end();
    w.end().end();
  }
  for (int i = 0; i < 3; ++i) {
    w.begin(tds::kNamedObject).str("Cam" + std::to_string(i));
    w.begin(tds::kCamera).vec(float(i), -50, 20).vec(0, 0, 0).f32(0).f32(35).end();
    w.end();
  }
  for (int i = 0; i < 6; ++i) {
    w.begin(tds::kNamedObject).str("Light" + std::to_string(i));
    // Lights 3 to 5 get a spot chunk. The keyframer below uses the same i >= 3 split for spot
    // nodes and their targets.
    w.begin(tds::kLight).vec(float(10 * i), 10, 40).colorF(1, 0.9f, 0.8f);
    if (i >= 3) w.begin(tds::kSpotLight).vec(0, 0, 0).f32(30).f32(45).end();
    w.begin(tds::kLightInner).f32(10).end().begin(tds::kLightOuter).f32(100).end();
    w.end().end();
  }
  w.endEditor();
  w.begin(tds::kKeyframer);
  w.begin(tds::kFrames).u32(0).u32(100).end();
  // Node ids run consecutively over every node. Boxes take 0-2, camera and target pairs take 3-8,
  // omni lights take 9-11, and spot and target pairs take 12-17, giving 18 nodes.
  uint16_t id = 0;
  // Writes three position keys at frames 0, 50 and 100, with x stepping by one each key and y and
  // z held at -50 and 20.
  auto position = [&w](float x) {
    w.begin(tds::kPositionTrack).trackHeader(0, 3);
    for (uint32_t k = 0; k < 3; ++k) w.keyHeader(50 * k).vec(x + float(k), -50, 20);
    w.end();
  };
  // Writes a two-key track of one float, going from a at frame 0 to b at frame 100.
  auto single = [&w](uint16_t chunk, float a, float b) {
    w.begin(chunk).trackHeader(0, 2).keyHeader(0).f32(a).keyHeader(100).f32(b).end();
  };
  for (int i = 0; i < 3; ++i) {
    const std::string name = "Box" + std::to_string(i);
    w.begin(tds::kObjectNode).begin(tds::kNodeId).u16(id++).end();
    w.begin(tds::kNodeHeader).nodeHeader(name, 0, tds::kNoParentNode).end();
    position(float(3 * i));
    w.end();
  }
  for (int i = 0; i < 3; ++i) {
    const std::string name = "Cam" + std::to_string(i);
    w.begin(tds::kCameraNode).begin(tds::kNodeId).u16(id++).end();
    w.begin(tds::kNodeHeader).nodeHeader(name, 0, tds::kNoParentNode).end();
    position(float(i));
    single(tds::kFovTrack, 45, 60);
    single(tds::kRollTrack, 0, 10);
    w.end();
    // A target node carries the same name as its camera in its header.
    w.begin(tds::kTargetNode).begin(tds::kNodeId).u16(id++).end();
    w.begin(tds::kNodeHeader).nodeHeader(name, 0, tds::kNoParentNode).end();
    position(0);
    w.end();
  }
  for (int i = 0; i < 6; ++i) {
    const std::string name = "Light" + std::to_string(i);
    w.begin(i >= 3 ? tds::kSpotNode : tds::kLightNode).begin(tds::kNodeId).u16(id++).end();
    w.begin(tds::kNodeHeader).nodeHeader(name, 0, tds::kNoParentNode).end();
    position(float(10 * i));
    w.begin(tds::kColorTrack).trackHeader(0, 2);
    w.keyHeader(0).vec(1, 1, 1).keyHeader(100).vec(0.5f, 0.2f, 0.1f).end();
    if (i >= 3) single(tds::kRollTrack, 0, 30);
    w.end();
    if (i >= 3) {
      w.begin(tds::kLightTargetNode).begin(tds::kNodeId).u16(id++).end();
      w.begin(tds::kNodeHeader).nodeHeader(name, 0, tds::kNoParentNode).end();
      position(0);
      w.end();
    }
  }
  w.end().end();
  return w.data();
}

// The three files of the comparison, made once; and each written to a file for the loads by
// name.
enum LoadFile { kLargeMesh, kKeyframed, kStaged };
// Indexed by LoadFile, so this order must match the enum and the array in loadFile.
const char* const kLoadFileNames[] = {"large mesh", "keyframed", "cameras and lights"};

const std::vector<uint8_t>& loadFile(int which) {
  // A function-local static, so the three scenes are built once on the first call and kept until
  // exit. The entries are in LoadFile order.
  static const std::vector<uint8_t> files[] = {gridScene(100, 150), keyframedScene(),
                                               stagedScene()};
  return files[which];
}

// Written on first use, removed when the program ends.
struct LoadPaths {
  // Empty until loadPath writes that file.
  std::string paths[3];
  ~LoadPaths() {
    for (const std::string& p : paths)
      if (!p.empty()) unlink(p.c_str());
  }
};

const std::string& loadPath(int which) {
  static LoadPaths files;
  std::string& path = files.paths[which];
  // Each file is written once per index. The name includes the process id so that concurrent runs
  // use different files. If fopen fails, the path is still set and returned, and no write is tried
  // again.
  if (path.empty()) {
    path = "/tmp/vude_bench_" + std::to_string(getpid()) + "_" + std::to_string(which) + ".3ds";
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
      fwrite(loadFile(which).data(), 1, loadFile(which).size(), f);
      fclose(f);
    }
  }
  return path;
}

void labelLoad(benchmark::State& state, int which) {
  state.SetLabel(kLoadFileNames[which]);
  // Bytes processed are iterations times file size, so the report shows read throughput over the
  // input.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(loadFile(which).size()));
  state.counters["file_bytes"] = double(loadFile(which).size());
}

// Both passes from memory, as the show loads its scene from the archive.
void BM_LoadVude(benchmark::State& state) {
  const int which = int(state.range(0));
  const std::vector<uint8_t>& file = loadFile(which);
  // Setup happens once outside the loop. Each iteration creates, reads and deletes a fresh scene,
  // so allocation and teardown are part of the timing.
  VudeSetup(kSceneFlags);
  for (auto _ : state) {
    VudeScene* scene = nullptr;
    VudeNewScene(&scene);
    mbinfile f;
    // open takes a non-const pointer. The buffer is the shared static copy reused by every
    // iteration.
    f.open(const_cast<uint8_t*>(file.data()), int32_t(file.size()));
    // The world pass reads first, then the motion pass reads from the same stream. The || skips
    // the motion pass once the world pass fails.
    if (VudeReadWorld(&f, scene) != VUDE_OK || VudeReadMotion(&f, scene) != VUDE_OK)
      state.SkipWithError(VudeErrorReason());
    VudeDeleteScene(scene);
  }
  labelLoad(state, which);
  VudeShutdown();
}
BENCHMARK(BM_LoadVude)->DenseRange(kLargeMesh, kStaged)->Unit(benchmark::kMicrosecond);

// Both passes by file name.
void BM_LoadVudeFile(benchmark::State& state) {
  const int which = int(state.range(0));
  const std::string& path = loadPath(which);
  VudeSetup(kSceneFlags);
  for (auto _ : state) {
    VudeScene* scene = nullptr;
    VudeNewScene(&scene);
    if (VudeReadSceneFile(path.c_str(), scene) != VUDE_OK) state.SkipWithError(VudeErrorReason());
    VudeDeleteScene(scene);
  }
  labelLoad(state, which);
  VudeShutdown();
}
BENCHMARK(BM_LoadVudeFile)->DenseRange(kLargeMesh, kStaged)->Unit(benchmark::kMicrosecond);

#ifdef Q_HAVE_LIB3DS
// lib3ds reading the same bytes through its stream callbacks over memory.
struct MemoryIo {
  // The data is not owned; it points into the static file.
  const uint8_t* data;
  long size;
  // The cursor, kept between 0 and size by ioSeek and ioRead.
  long pos;
};

// Always reports no error.
Lib3dsBool ioError(void*) { return LIB3DS_FALSE; }
long ioSeek(void* self, long offset, Lib3dsIoSeek origin) {
  MemoryIo* m = static_cast<MemoryIo*>(self);
  // The base is 0 for SEEK_SET, the cursor for SEEK_CUR, and the size otherwise. A target outside
  // 0..size returns -1 and leaves pos unchanged. For example, with size 100 and pos 40, SEEK_CUR +
  // 70 gives 110 and fails.
  const long base = origin == LIB3DS_SEEK_SET ? 0 : origin == LIB3DS_SEEK_CUR ? m->pos : m->size;
  if (base + offset < 0 || base + offset > m->size) return -1;
  m->pos = base + offset;
  return 0;
}
long ioTell(void* self) { return static_cast<MemoryIo*>(self)->pos; }
size_t ioRead(void* self, void* buffer, size_t size) {
  MemoryIo* m = static_cast<MemoryIo*>(self);
  // Reads are clamped to the bytes left. For example, size 100, pos 96 and a request of 8 gives 4;
  // at the end it gives 0.
  const size_t n = std::min(size, size_t(m->size - m->pos));
  memcpy(buffer, m->data + m->pos, n);
  m->pos += long(n);
  return n;
}
// Reading only, so nothing is ever written.
size_t ioWrite(void*, const void*, size_t) { return 0; }

void BM_LoadLib3ds(benchmark::State& state) {
  const int which = int(state.range(0));
  const std::vector<uint8_t>& file = loadFile(which);
  for (auto _ : state) {
    // Each iteration gets a fresh cursor starting at byte 0.
    MemoryIo m = {file.data(), long(file.size()), 0};
    Lib3dsIo* io = lib3ds_io_new(&m, ioError, ioSeek, ioTell, ioRead, ioWrite);
    Lib3dsFile* f = lib3ds_file_new();
    if (!lib3ds_file_read(f, io)) state.SkipWithError("lib3ds refused the file");
    lib3ds_file_free(f);
    lib3ds_io_free(io);
  }
  labelLoad(state, which);
}
BENCHMARK(BM_LoadLib3ds)->DenseRange(kLargeMesh, kStaged)->Unit(benchmark::kMicrosecond);

void BM_LoadLib3dsFile(benchmark::State& state) {
  const int which = int(state.range(0));
  const std::string& path = loadPath(which);
  for (auto _ : state) {
    Lib3dsFile* f = lib3ds_file_load(path.c_str());
    if (!f) state.SkipWithError("lib3ds refused the file");
    lib3ds_file_free(f);
  }
  labelLoad(state, which);
}
BENCHMARK(BM_LoadLib3dsFile)->DenseRange(kLargeMesh, kStaged)->Unit(benchmark::kMicrosecond);
#endif

// 50 MB of tiny chunks: percentage chunks of 8 bytes straight under the editor chunk, which
// the world pass reads and drops one by one and the motion pass skips.
void BM_LoadTinyChunks(benchmark::State& state) {
  tds::Writer w;
  w.beginFile();
  // 50,000,000 / 8 = 6,250,000 chunks of 8 bytes each.
  const int chunks = 50 * 1000 * 1000 / 8;
  // Reserves room for every tiny chunk plus 128 bytes for the rest of the file, so building the
  // file does not keep reallocating.
  w.data().reserve(size_t(chunks) * 8 + 128);
  // One object, so that the world is not empty and the motion pass runs too.
  w.begin(tds::kNamedObject).str("Tri").begin(tds::kTriMesh);
  w.begin(tds::kVertices).u16(3).vec(0, 0, 0).vec(1, 0, 0).vec(0, 1, 0).end();
  w.end().end();
  // The value is cut to 16 bits and wraps every 65,536 chunks; only the chunk count matters.
  for (int i = 0; i < chunks; ++i) w.percent(uint16_t(i));
  w.endEditor();
  w.begin(tds::kKeyframer).begin(tds::kFrames).u32(0).u32(10).end().end();
  w.end();
  // The file is built once before the loop, so only loading is timed.
  const std::vector<uint8_t>& file = w.data();
  VudeSetup(kSceneFlags);
  for (auto _ : state) {
    VudeScene* scene = nullptr;
    VudeNewScene(&scene);
    mbinfile f;
    f.open(const_cast<uint8_t*>(file.data()), int32_t(file.size()));
    if (VudeReadWorld(&f, scene) != VUDE_OK || VudeReadMotion(&f, scene) != VUDE_OK)
      state.SkipWithError(VudeErrorReason());
    VudeDeleteScene(scene);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
  state.counters["chunks"] = chunks;
  VudeShutdown();
}
// Fixed at three iterations, because each one reads 50 MB.
BENCHMARK(BM_LoadTinyChunks)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Loaded {
  VudeScene* scene = nullptr;
  VudeObject* grid = nullptr;
  VudeCamera* camera = nullptr;
  // Builds the grid scene, sets Vude up, runs both passes, selects the scene, and then looks up
  // the camera and the grid by name. The camera is given a 320 x 200 view before it is selected.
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
  // Pairs with the constructor: the scene is deleted, then VudeShutdown matches its VudeSetup.
  ~Loaded() {
    VudeDeleteScene(scene);
    VudeShutdown();
  }
};

// Arg 1: 1 with normals (the scene part's flags), 0 positions only.
void BM_Animate(benchmark::State& state) {
  Loaded l(int(state.range(0)));
  // For arg 1 = 0, VudeSetup runs a second time without VUDE_NORMALS. The scene and camera are
  // then selected again.
  if (!state.range(1)) VudeSetup(kSceneFlags & ~uint32_t(VUDE_NORMALS));
  VudeSelectScene(l.scene);
  VudeSelectCamera(l.camera);
  float frame = 0;
  for (auto _ : state) {
    VudeSetFrame(frame);
    VudeAnimate();
    // Keeps the first vertex's transformed position observable so the work counts.
    benchmark::DoNotOptimize(l.grid->vertices[0].pvert);
    // Frames cycle 0..99. After 99, 100 is not below 100, so the frame returns to 0.
    frame = frame + 1.0f < 100.0f ? frame + 1.0f : 0.0f;
  }
  // Reports the mesh size, for example 15,251 vertices for 30,000 faces.
  state.counters["vertices"] = l.grid->vertexCount;
  state.counters["faces"] = l.grid->faceCount;
}
// Four runs result: 2,000 and 30,000 faces, each with and without normals.
BENCHMARK(BM_Animate)->ArgsProduct({{2000, 30000}, {1, 0}})->Unit(benchmark::kMicrosecond);

// The bound: the same vertices through one 3x4 matrix, nothing else.
void BM_PlainTransform(benchmark::State& state) {
  Loaded l(int(state.range(0)));
  // The grid's matrix is copied once as loaded. Columns 0-2 multiply x, y and z, and column 3 adds
  // the translation.
  const VudeMatrix m = l.grid->matrix;
  VudeVertex* v = l.grid->vertices;
  const int n = l.grid->vertexCount;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      const float x = v[i].vert.x, y = v[i].vert.y, z = v[i].vert.z;
      // Computes pvert = M * (x, y, z, 1), one row per coordinate.
      v[i].pvert.x = m.m[0][0] * x + m.m[0][1] * y + m.m[0][2] * z + m.m[0][3];
      v[i].pvert.y = m.m[1][0] * x + m.m[1][1] * y + m.m[1][2] * z + m.m[1][3];
      v[i].pvert.z = m.m[2][0] * x + m.m[2][1] * y + m.m[2][2] * z + m.m[2][3];
    }
    // Forces the stores to pvert to count as done on every iteration.
    benchmark::ClobberMemory();
  }
  state.counters["vertices"] = n;
}
// The sizes match BM_Animate's two face counts, so the timings compare directly.
BENCHMARK(BM_PlainTransform)->Arg(2000)->Arg(30000)->Unit(benchmark::kMicrosecond);

}  // namespace
