// Flags of module 1: 3 starts the picture, 4 flashes and starts the blend, 5 slides the camera
// and ends the blend, 6 flashes and starts the emblem, 7 stops it, 8 fades out, 9 ends.
#include "src/parts/waves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "display/sdlptc_console.h"
#include "display/sdlptc_imageloader.h"
#include "platform/clock.h"
#include "src/cmirellesurface.h"
#include "diag/hrmemio.h"
#include "src/displaystate.h"
#include "engine/clip.h"
#include "engine/rendertarget.h"
#include "engine/textures.h"
#include "src/input.h"
#include "src/parts/overlays.h"
#include "src/timeline.h"
#include "src/transitions.h"

float waveSIN[1024], waveCOS[1024];
int wavePhase1 = 0, wavePhase2 = 0;

namespace {

// Module state, initialised once per run.
float g_pictureFactor = 0.0f;
int g_blend = 0;            // N
float g_amplitude = 0.0f;   // a
int g_slide = 0;
int g_dollyDirection = 1, g_dollyCount = 0;
int g_fadeLevel = 254;
int g_flash4 = 1, g_flash6 = 2;
int g_gridCounter = -1;

const Rect kShownRect{0, 0, 318, 198};

// Stores an 8-bit 256x256 image into strip order with an index offset. Only pixels the image
// has are read: a smaller or deeper image from a damaged archive leaves the rest of the block 0.
void storeStrip8(_qelSurface& image, uint8_t* block, int offset) {
  const auto* src = static_cast<const uint8_t*>(image.lock());
  if (!src) return;
  const int pitch = image.pitch();
  const int w = image.bits() == 8 ? std::min(image.width(), 256) : 0;
  const int h = std::min(image.height(), 256);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) block[stripIndex(x, y)] = static_cast<uint8_t>(src[y * pitch + x] + offset);
  image.unlock();
}

void swapPages() {
  _qelSurface* t = drawPage;
  drawPage = shownPage;
  shownPage = t;
}

void renderInto(_qelSurface& frame8, wavesScene* scene) {
  void* pixels = frame8.lock();
  if (!pixels) {
    theConsole.error("could not lock surface");
    exit(1);
  }
  renderTarget = static_cast<uint8_t*>(pixels);
  wavesRenderScene(scene);
  frame8.unlock();
}

// Every colour byte of `page` becomes (byte * level) >> 8 + (other byte * (255 - level)) >> 8.
void mixInto(_qelSurface& page, _qelSurface& other, int level) {
  auto* p = static_cast<uint32_t*>(page.lock());
  auto* o = static_cast<const uint32_t*>(other.lock());
  mixPixels(p, page.pitch(), p, page.pitch(), o, other.pitch(), 320, 200, level);
  other.unlock();
  page.unlock();
}

}  // namespace

wavesObject* makeWaveGrid(wavesScene* scene, int columns, int rows, float height) {
  wavesObject* o = wavesAllocObject();
  if (!o) return nullptr;
  o->vertexCount = static_cast<uint16_t>(columns * rows);
  o->faceCount = static_cast<uint16_t>(2 * (columns - 1) * (rows - 1));
  o->vertices = wavesAllocVertices(o->vertexCount);
  o->faces = wavesAllocFaces(o->faceCount);
  o->axes = wavesMakeAxes(++g_gridCounter, 1.0, 1.0, 1.0);
  if (!o->vertices || !o->faces || !o->axes) return nullptr;
  o->axes->owner = o;
  scene->objects[scene->count++] = o;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      wavesVertex& v = o->vertices[r * columns + c];
      float z = static_cast<float>(std::sin(c * 8.0 * M_PI / columns) * std::cos(static_cast<double>(r)) * height);
      v.x = v.rx = static_cast<float>(c);
      v.y = v.ry = static_cast<float>(r);
      v.z = v.rz = z;
      v.u = static_cast<float>(columns + c) / static_cast<float>(columns) * 256.0f;
      v.v = static_cast<float>(rows - r) / static_cast<float>(rows) * 256.0f;
    }
  }
  int f = 0;
  for (int j = 0; j < rows - 1; ++j) {
    for (int k = 0; k < columns - 1; ++k) {
      uint16_t m = static_cast<uint16_t>(k + columns * j), n = static_cast<uint16_t>(k + columns * (j + 1));
      o->faces[f++] = {m, static_cast<uint16_t>(n + 1), static_cast<uint16_t>(m + 1), 0};
      o->faces[f++] = {m, n, static_cast<uint16_t>(n + 1), 0};
    }
  }
  for (int i = 0; i < 1024; ++i) {
    waveSIN[i] = static_cast<float>(std::sin(i * 0.006135923151542565));
    waveCOS[i] = static_cast<float>(std::cos(i * 0.006135923151542565));
  }
  return o;
}

void animateWaves(wavesObject* grid, float amplitude) {
  wavePhase1 += 19;
  wavePhase2 += 32;
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c)
      grid->vertices[32 * r + c].z =
          amplitude * waveCOS[(wavePhase1 + 128 * r) & 1023] * waveSIN[(wavePhase2 + 123 * c) & 1023];
}

int wavesPart(int) {
  partBegin("waves");
  // Textures: two 64 KiB blocks, 64 KiB aligned, in one allocation.
  wavesInitAngleTables();
  uint8_t* textureMemory = new ("src\\waves", __LINE__, "wave textures") uint8_t[0x30000]();
  uint8_t* blockA = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(textureMemory) + 0xFFFF) & ~uintptr_t{0xFFFF});
  uint8_t* blockB = blockA + 0x10000;

  uint32_t framePalette[256];
  {
    _qelSurface* cloud = readImageFile("tex\\cloud.tga");
    storeStrip8(*cloud, blockA, 0);
    _qelPalette pal;
    cloud->getPalette(pal);
    pal.save(framePalette);
    delete cloud;
    _qelSurface* mirelle = readImageFile("tex\\mirelle.tga");
    storeStrip8(*mirelle, blockB, 128);
    uint32_t second[256];
    mirelle->getPalette(pal);
    pal.save(second);
    memcpy(framePalette + 128, second, 128 * sizeof(uint32_t));
    delete mirelle;
  }
  _qelSurface* picture = readImageFile("tex\\mirelle0.tga");

  _qelSurface frame8;
  if (!frame8.createOn(&theConsole, 320, 200, _qelFormat(FORMAT_INDEX8), MEM_SYSTEM, 0)) {
    theConsole.error("could not create surface");
    partEnd();
    return 1;
  }
  _qelPalette frameColours(framePalette);
  frame8.setPalette(frameColours);

  drawPage = &displaySurface[0];
  shownPage = &displaySurface[1];
  screenPitch = frame8.pitch();
  clipXMin = 0.0f, clipYMin = 0.0f, clipXMax = 320.0f, clipYMax = 200.0f;

  wavesScene* scene = wavesNewScene(3);
  scene->count = 0;
  scene->sortTable = nullptr;
  scene->observer = wavesAllocObserver();
  wavesObject* grid = makeWaveGrid(scene, 32, 32, 0.8f);
  wavesTranslate(grid->vertices, 0, grid->vertexCount, -16.0f, -16.0f, 0.0f);
  wavesScale(grid->vertices, 0, grid->vertexCount, 25.1f, 25.1f, 20.1f);
  grid->texture = blockB;
  wavesObject* sky = wavesAddMesh(scene, wavesSkySphere(), ++g_gridCounter);
  wavesRotateZ(sky->vertices, 0, sky->vertexCount, 360);
  wavesScale(sky->vertices, 0, sky->vertexCount, 100.0f, 100.0f, 100.0f);
  sky->texture = blockA;
  for (int i = 0; i < sky->vertexCount; ++i) {
    sky->vertices[i].u *= 0.5f;
    sky->vertices[i].v *= 0.5f;
  }
  for (int i = 0; i < scene->count; ++i) wavesRestFromWorld(scene->objects[i]);
  wavesNewFaceSortTable(scene);
  checkedFree(scene->observer, "src\\wavesm", 1583);  // the stand-in observer
  scene->observer = wavesMakeObserver(0.0, 0.0, -370.0, 1.0, 1.0);
  wavesLookAt(scene->observer, 1.0f, 1.0f, 1.0f);
  wavesVertex* eye = &scene->observer->axes->origin;  // the four axis points

  _qelPalette storedPalette;
  picture->getPalette(storedPalette);
  uint32_t stored[256];
  storedPalette.save(stored);
  {
    uint32_t black[256] = {};
    _qelPalette dark(black);
    picture->setPalette(dark);
  }

  bool quit = false;
  // Phase 1: the picture fades in. The wait for its cue does not react to keys.
  while (!syncFlag(1, 3)) spinStep();
  for (int frame = 0; !syncFlag(1, 4); ++frame) {
    uint32_t deadline = timeGetTime() + 50;
    _qelPalette current;
    picture->getPalette(current);
    paletteToRgb(displaySurface[2], *picture, current);
    CMirelleSurface::presentRect(displaySurface[2], kShownRect);
    partFrame();
    g_pictureFactor += 0.03f;
    if (g_pictureFactor <= 1.0f) {
      uint32_t faded[256];
      for (int i = 0; i < 256; ++i) {
        uint32_t c = stored[i];
        uint32_t r = static_cast<uint32_t>((c >> 16 & 255) * g_pictureFactor);
        uint32_t g = static_cast<uint32_t>((c >> 8 & 255) * g_pictureFactor);
        uint32_t b = static_cast<uint32_t>((c & 255) * g_pictureFactor);
        faded[i] = r << 16 | g << 8 | b;
      }
      _qelPalette p(faded);
      picture->setPalette(p);
    }
    waitUntil(deadline);
    if (pollScreenshot()) saveScreenshot(&theConsole, displaySurface[2]);
    if (pollQuit()) {
      quit = true;
      break;
    }
  }

  // Phase 2: the 3D view blends in over the picture.
  if (!quit) {
    bool end = false;
    for (int frame = 0; !end; ++frame) {
      uint32_t deadline = timeGetTime() + 41;
      if (g_blend > 75) {
        if (g_amplitude < 21.0f) g_amplitude += 0.125f;
        if (syncFlag(1, 5)) {
          if (++g_slide > 24)
            end = true;
          else
            wavesTranslate(eye, 0, 4, 4.0f, -4.0f, 0.0f);
        }
      }
      animateWaves(grid, g_amplitude * 1.2f);
      wavesLookAt(scene->observer, 0.0f, 0.0f, 0.0f);
      wavesProjectScene(scene, 320, 200, 1.0f, 1.0f);
      renderInto(frame8, scene);
      paletteToRgb(*drawPage, frame8, frameColours);
      averageSurfaces(*drawPage, *shownPage);
      if (g_blend < 256) {
        mixInto(*drawPage, displaySurface[2], g_blend);
        g_blend += 2;
      }
      if (syncFlag(1, 4) && g_flash4 != 0) {
        fillSurface(*drawPage, 0xFAFAFA);
        --g_flash4;
      }
      CMirelleSurface::presentRect(*drawPage, kShownRect);
      partFrame();
      swapPages();
      waitUntil(deadline);
      if (pollScreenshot()) saveScreenshot(&theConsole, *drawPage);
      if (pollQuit()) {
        quit = true;
        break;
      }
    }
  }

  // Phase 3: the flight, with flashes, the emblem and the fade to black.
  if (!quit) {
    fillSurface(displaySurface[2], 0x000000);
    for (int frame = 0; !pollQuit(); ++frame) {
      uint32_t deadline = timeGetTime() + 40;
      wavesRotateY(eye, 0, 4, 719);
      wavesRotateZ(eye, 0, 4, 718);
      if (g_dollyDirection == 1) {
        wavesTranslate(eye, 0, 4, 0.0f, 0.0f, 1.5f);
        if (++g_dollyCount > 199) g_dollyDirection = 0;
      } else {
        wavesTranslate(eye, 0, 4, 0.0f, 0.0f, -1.5f);
        if (--g_dollyCount < 1) g_dollyDirection = 1;
      }
      animateWaves(grid, 24.12f);
      wavesLookAt(scene->observer, 1.0f, 1.0f, 1.0f);
      wavesProjectScene(scene, 320, 200, 1.0f, 1.0f);
      renderInto(frame8, scene);
      paletteToRgb(*drawPage, frame8, frameColours);
      averageSurfaces(*drawPage, *shownPage);
      const bool flash6 = syncFlag(1, 6);
      if (flash6 && g_flash6 != 0) {
        fillSurface(*drawPage, 0xFAFAFA);
        --g_flash6;
      }
      if (flash6 && !syncFlag(1, 7) && (frame & 8)) {
        drawOverlay(OVERLAY_EMBLEM_D, static_cast<uint32_t*>(drawPage->lock()), 10, 90);
        drawPage->unlock();
      }
      if (syncFlag(1, 8)) {
        g_fadeLevel = g_fadeLevel - 2 < 0 ? 0 : g_fadeLevel - 2;
        mixInto(*drawPage, displaySurface[2], g_fadeLevel);
      }
      CMirelleSurface::presentRect(*drawPage, kShownRect);
      partFrame();
      swapPages();
      if (pollScreenshot()) saveScreenshot(&theConsole, *drawPage);
      waitUntil(deadline);
      if (syncFlag(1, 9)) break;
    }
  }

  delete picture;
  delete[] textureMemory;
  wavesFreeScene(scene);
  frame8.free();
  partEnd();
  return 0;
}
