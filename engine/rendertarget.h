// Where the rasterizers draw: the destination's first pixel and its pitch. Set by a part each
// frame after it locks its frame surface, and put back when the part is done (render.h says who
// changes which state). 32-bit fillers write 0x00RRGGBB words, 8-bit fillers
// bytes; nothing is drawn outside the clip window (clip.h), so the fillers do no bounds checks.
#pragma once

#include <cstdint>

extern uint8_t* renderTarget;
// Bytes per destination row (1280 for a 320x200 frame of 32-bit pixels). The driver sets it from
// display surface 0 at start-up; parts that draw elsewhere set it from their own surface.
extern int32_t screenPitch;
