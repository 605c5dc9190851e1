// Whole small scenes drawn by each variant of the render pipeline, compared with the hashes of
// images that were checked by eye. To look at them, run with QENGINE_WRITE_PNG=<folder>: the
// test writes one PNG per image there (and prints the hashes it got); QENGINE_PNG_SCALE=<n>
// enlarges them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/render.h"
#include "engine/textures.h"
#include "tests/engine/engine_fixtures.h"

namespace {

using enginetest::Frame;
using enginetest::OwnedMesh;

// ---- a minimal PNG writer (8-bit RGB, one IDAT) for looking at the images ----
void putBE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  putBE32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  putBE32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// Enlarged `scale` times by nearest neighbour, for easier viewing.
void writePng(const std::string& path, const std::vector<uint32_t>& pixels, int w, int h, int scale) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < h * scale; ++y) {
    raw.push_back(0);
    for (int x = 0; x < w * scale; ++x) {
      const uint32_t p = pixels[(y / scale) * w + x / scale];
      raw.insert(raw.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    }
  }
  w *= scale;
  h *= scale;
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  ASSERT_EQ(compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  packed.resize(packedSize);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  putBE32(header, static_cast<uint32_t>(w));
  putBE32(header, static_cast<uint32_t>(h));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", packed);
  putChunk(png, "IEND", {});
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(png.data(), 1, png.size(), f);
  fclose(f);
}

// Compares an image with its known hash, writing it out when asked to.
void expectImage(const char* name, const std::vector<uint32_t>& pixels, uint64_t expected) {
  const uint64_t got = enginetest::hashPixels(pixels);
  if (const char* dir = getenv("QENGINE_WRITE_PNG")) {
    const char* scale = getenv("QENGINE_PNG_SCALE");
    writePng(std::string(dir) + "/" + name + ".png", pixels, 320, 200, scale ? atoi(scale) : 1);
    printf("%s: 0x%016" PRIx64 "\n", name, got);
  }
  EXPECT_EQ(got, expected) << name << ": image changed; look at it with QENGINE_WRITE_PNG=<folder>";
}

// ---- the scene ----
// A checker torus in the middle, and around it octahedra in each of the other shading modes:
// environment texture, grey gouraud, shaded texture and screen environment map. The light sits
// at the origin inside the torus, so the gouraud and shaded objects are lit on their inner sides.
struct GoldenScene {
  std::vector<OwnedMesh> meshes;
  worldScene* scene = nullptr;
  std::vector<uint32_t> checker = enginetest::makeStripChecker();
  std::vector<uint32_t> envImage = std::vector<uint32_t>(64000);
  std::unique_ptr<uint8_t, decltype(&free)> shaded{
      static_cast<uint8_t*>(aligned_alloc(65536, SHADED_TEXTURE_BYTES)), &free};
  std::vector<worldSaturnRingDot> ring = std::vector<worldSaturnRingDot>(PARTICLES_PER_SET);
  std::vector<worldSaturnRingDot> shell = std::vector<worldSaturnRingDot>(PARTICLES_PER_SET);

  GoldenScene() {
    initAngleTables();
    resetMeshObjectCounter();
    enginetest::standardWindow();
    lightPosition[0] = lightPosition[1] = lightPosition[2] = 0.0f;

    meshes.push_back(enginetest::makeTorus(16, 10, 55, 18));
    const int16_t places[4][3] = {{-100, 10, 10}, {95, 0, 30}, {0, 60, 80}, {-20, -55, -40}};
    for (const auto& p : places) {
      meshes.push_back(enginetest::makeOctahedron(34));
      for (int k = 0; k < 3; ++k) meshes.back().position[k] = p[k];
    }
    std::vector<const worldMeshData*> data;
    for (OwnedMesh& m : meshes) data.push_back(m.finish());
    worldMeshList list{static_cast<int32_t>(data.size()), data.data()};
    scene = newScene(static_cast<int32_t>(data.size()));
    setSceneObserver(scene, makeObserver(10, 70, -160, 1.33, 1.0));
    addMeshObjects(scene, &list);
    for (int i = 0; i < scene->count; ++i) {
      const int16_t* p = meshes[i].position;
      translateVertices(scene->objects[i]->axes->points, SELECT_WORLD, 4, p[0], p[1], p[2]);
    }
    newFaceSortTable(scene, 2 * PARTICLES_PER_SET);
    computeSceneNormals(scene);

    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        envImage[y * 320 + x] = ((x / 20 + y / 20) & 1) ? 0x203060u : uint32_t(x * 255 / 320) << 16 | uint32_t(y) << 8 | 0x40;
    uint8_t* texels = shaded.get();
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) texels[y * 256 + x] = static_cast<uint8_t>(((x / 16) ^ (y / 16)) & 3) * 60 + 10;
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i) << 16 | uint32_t(255 - i) << 8 | 0x80;
    buildShadeTable(palette, reinterpret_cast<uint32_t*>(texels + 65536));

    const uint32_t modes[5] = {SHADE_TEXTURE, SHADE_ENV_TEXTURE, SHADE_GOURAUD, SHADE_GOURAUD_TEXTURE,
                               SHADE_ENV_SCREEN};
    for (int i = 0; i < 5; ++i) {
      worldObject& o = *scene->objects[i];
      o.shadingMode = modes[i];
      o.texture = modes[i] == SHADE_GOURAUD_TEXTURE ? static_cast<void*>(shaded.get())
                                                    : static_cast<void*>(checker.data());
    }
    environmentImage = envImage.data();

    // A flat ring round the torus and a shell of dots from a fixed sequence.
    uint32_t seed = 7;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return static_cast<double>((seed >> 8) & 0xFFFF) / 65536.0;
    };
    for (int i = 0; i < PARTICLES_PER_SET; ++i) {
      const double a = 2 * M_PI * i / PARTICLES_PER_SET, r = 100 + 20 * next();
      initVertex(&ring[i], r * std::cos(a), 0, r * std::sin(a));
      const double t = 2 * M_PI * next(), z = 2 * next() - 1, s = std::sqrt(1 - z * z);
      initVertex(&shell[i], 260 * s * std::cos(t), 260 * z, 260 * s * std::sin(t));
    }
    const uint32_t base[3] = {0x202040, 0x406080, 0x80C0FF};
    for (int r = 0; r < 3; ++r)
      for (int i = 0; i < 8; ++i) {
        const uint32_t c = base[r];
        const uint32_t k = i == 0 ? 4 : i;  // newest drawn a little dimmer, then rising
        trailRamps[r][i] = ((c >> 16 & 0xFF) * k / 7) << 16 | ((c >> 8 & 0xFF) * k / 7) << 8 | (c & 0xFF) * k / 7;
      }
  }
  ~GoldenScene() {
    particleSets[0] = particleSets[1] = nullptr;
    environmentImage = nullptr;
    freeScene(scene);
  }

  // One animation step: every object turns about its own centre, the camera circles.
  void step() {
    for (int i = 0; i < scene->count; ++i) {
      worldObject& o = *scene->objects[i];
      rotateVerticesX(o.vertices, SELECT_REST, o.vertexCount, 1018);
      rotateNormalsX(o.vertices, o.vertexCount, 1018);
      rotateVerticesY(o.vertices, SELECT_REST, o.vertexCount, 9 + i);
      rotateNormalsY(o.vertices, o.vertexCount, 9 + i);
      worldFromRest(&o);
    }
    for (worldSaturnRingDot& d : ring) rotateVerticesY(&d, SELECT_WORLD, 1, 6);
    for (worldSaturnRingDot& d : shell) rotateVerticesX(&d, SELECT_WORLD, 1, 3);
    rotateVerticesY(scene->observer->axes->points, SELECT_WORLD, 4, 1020);
    lookAt(scene->observer, nullptr, 0, 0, 0);
  }
};

TEST(RenderGolden, VariantA) {
  GoldenScene g;
  Frame frame;
  frame.target();
  frame.pixels.assign(64000, 0x181818);  // faces shaded black stay visible
  for (int k = 0; k < 12; ++k) g.step();
  projectScene(g.scene, 320, 200, 1, 1);
  renderScene(g.scene, RENDER_VARIANT_A);
  expectImage("variant_a", frame.pixels, 0xa770301749087e4cull);
}

TEST(RenderGolden, VariantB) {
  GoldenScene g;
  Frame front, back;
  frontImage = front.bytes();
  backImage = back.bytes();
  renderTarget = front.bytes();
  for (int k = 0; k < 12; ++k) g.step();
  projectScene(g.scene, 320, 200, 1, 1);
  renderScene(g.scene, RENDER_VARIANT_B);
  expectImage("variant_b_front", front.pixels, 0x0d764ddc2ee197e0ull);
  expectImage("variant_b_back", back.pixels, 0x37ecdc34a8fbc7c4ull);
  frontImage = backImage = nullptr;
}

TEST(RenderGolden, VariantC) {
  GoldenScene g;
  Frame frame;
  frame.target();
  particleSets[0] = g.ring.data();
  particleSets[1] = g.shell.data();
  // Several frames so that the dots leave trails; the frame is cleared each time as a part would.
  for (int k = 0; k < 12; ++k) {
    g.step();
    frame.pixels.assign(64000, 0x181818);
    projectSceneWithParticles(g.scene, 320, 200, 1, 1);
    renderScene(g.scene, RENDER_VARIANT_C);
  }
  expectImage("variant_c", frame.pixels, 0x3413b4b3203ebeaaull);
}

}  // namespace
