// The eleven small pictures the effects stamp over their frames: readouts, rings, emblems and
// word logos. They are part of the program: generated once by deterministic integer code into
// fixed tables of opaque pixels, so drawing one is exactly one store per opaque pixel.
#pragma once

#include <cstdint>
#include <vector>

enum OverlayId {
  OVERLAY_RINGS,
  OVERLAY_READOUT_A,
  OVERLAY_READOUT_B,
  OVERLAY_EMBLEM_A,
  OVERLAY_EMBLEM_B,
  OVERLAY_EMBLEM_C,
  OVERLAY_EMBLEM_D,
  OVERLAY_WORD_A,
  OVERLAY_WORD_B,
  OVERLAY_WORD_C,
  OVERLAY_WORD_D,
  OVERLAY_COUNT
};

struct OverlayPixel {
  uint32_t offset;  // r * 320 + c: word offset from the draw point in a 320-wide frame
  uint32_t colour;  // 0x00RRGGBB, never black
};

struct OverlayImage {
  int width;
  int height;
  std::vector<OverlayPixel> pixels;  // in row order
  std::vector<uint32_t> tones;       // the picture's tone table, darkest first; every tone is used
};

const OverlayImage& overlayImage(OverlayId id);

// Writes the opaque pixels of `id` into a locked 320-wide XRGB8888 frame with its top-left
// corner at (x, y). No clipping: callers keep the picture inside the frame.
void drawOverlay(OverlayId id, uint32_t* frame, int x, int y);
