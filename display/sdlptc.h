// The whole display layer in one include.
#pragma once

#include "display/sdlptc_console.h"
#include "display/sdlptc_imageloader.h"
#include "display/sdlptc_palette.h"
#include "display/sdlptc_surface.h"
