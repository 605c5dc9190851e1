// Three tunnels seen end-on, each its own texture scrolling around and along the axis, shaded
// from black at the vanishing point, mixed into one picture at most 20 times a second.
// syncs::tunnelEnd (flag 60 of module 2) ends the part; its last picture stays in display
// surface 1.
#include "src/parts/tunnel.h"

#include <cstdint>
#include <cstring>

#include "diag/hrmemio.h"
#include "display/sdlptc_imageloader.h"
#include "display/sdlptc_palette.h"
#include "engine/textures.h"
#include "platform/clock.h"
#include "src/parts/tunnel_math.h"
#include "src/toolkit/align.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/fatal.h"
#include "src/toolkit/frametail.h"
#include "src/toolkit/images.h"
#include "src/toolkit/partlink.h"

namespace {

constexpr FrameTail kTunnelTail{FrameTail::kPollThenPresent};

constexpr int kFrameMs = 50;
constexpr size_t kBoundary = 0x10000;
constexpr size_t kBlockBytes = 7 * kBoundary;  // six 64 KiB tables and room to align them

struct LayerSetup {
  const char* texture;
  float speed;   // du = dv
  float factor;  // brightness of the shade table's top level
  int slot;      // the 64 KiB slot of its texture in the block; the shade table's slot follows
};
// Slots: texture 0, texture 1, shade 0, shade 1, texture 2, shade 2.
const LayerSetup kLayers[3] = {
    {"tex\\layer0.tga", 1.0f, 2.4f, 0},
    {"tex\\layer1.tga", 2.0f, 2.04f, 1},
    {"tex\\layer2.tga", 4.5f, 2.4f, 4},
};
constexpr int kShadeSlot[3] = {2, 3, 5};

// The first layer's mix weight against what is already in display surface 1.
constexpr int kWeightLayer0 = 122;
constexpr int kWeightLayer2 = 56;

// Copies the 256x256 palette indices of an 8-bit texture and reads its palette; an image of
// another kind cannot be read as a layer texture.
void loadLayerTexture(const char* path, uint8_t* texels, _qelPalette& palette) {
  _qelSurface* surface = newCheckedImage(path, exactImage(256, 256, true), kRefuseUnreadable);
  surface->getPalette(palette);
  const uint8_t* pixels = static_cast<const uint8_t*>(surface->lock());
  if (!pixels) {
    delete surface;
    failConsole("coud not lock surface");
  }
  for (int y = 0; y < 256; ++y) memcpy(texels + y * 256, pixels + y * surface->pitch(), 256);
  surface->unlock();
  delete surface;
}

}  // namespace

void tunnelPart() {
  partBegin("tunnel");
  uint8_t* block = new ("src\\tunnel", __LINE__, "tunnel textures and shade tables") uint8_t[kBlockBytes];
  uint8_t* aligned = alignUp(block, kBoundary);
  TunnelTrig trig;
  fillTunnelTrig(trig);

  _qelPalette palette;
  qelTunnel layers[3];
  for (int k = 0; k < 3; ++k) {
    const LayerSetup& setup = kLayers[k];
    uint8_t* texture = aligned + setup.slot * kBoundary;
    uint32_t* shade = reinterpret_cast<uint32_t*>(aligned + kShadeSlot[k] * kBoundary);
    loadLayerTexture(setup.texture, texture, palette);
    qelTunnel& layer = layers[k];
    layer.du = layer.dv = setup.speed;
    layer.table = new ("src\\tunnel", __LINE__, "tunnel table") uint32_t[kTunnelEntries];
    buildTunnelTable(layer.table);
    layer.texture = texture;
    layer.shade = shade;
    const uint32_t* colours = palette.lock();
    if (!colours) failLog("can't lock palette!");
    buildTunnelShadeTable(colours, setup.factor, shade);
    palette.unlock();
  }

  _qelSurface& mixed = displaySurface[1];
  _qelSurface& layerFrame = displaySurface[2];
  for (;;) {
    if (pollQuit()) break;
    const FramePace pace(kFrameMs);
    auto* q = lockOrEnd<uint32_t>(mixed, "could not lock surface");
    auto* p = lockOrEnd<uint32_t>(layerFrame, "could not lock surface");
    stepTunnel(layers[1], trig);
    mapTunnel(q, layers[1]);
    stepTunnel(layers[0], trig);
    mapTunnel(p, layers[0]);
    mixTunnel(p, kWeightLayer0, q);
    stepTunnel(layers[2], trig);
    mapTunnel(p, layers[2]);
    mixTunnel(p, kWeightLayer2, q);
    layerFrame.unlock();
    mixed.unlock();
    if (!showFrame(kTunnelTail, mixed)) break;
    if (syncFlag(syncs::tunnelEnd)) break;
    pace.wait();
  }

  for (qelTunnel& layer : layers) delete[] layer.table;
  delete[] block;
  partEnd();
}
