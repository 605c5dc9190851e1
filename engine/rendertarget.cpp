/*
 * Storage for the draw destination, null until set, and its 1280-byte default pitch.
 */
#include "engine/rendertarget.h"

uint8_t* renderTarget = nullptr;
int32_t screenPitch = 1280;
