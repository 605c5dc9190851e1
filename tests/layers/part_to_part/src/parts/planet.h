// A part reaching into another part.
#include "src/parts/mirror_math.h"
#include "src/toolkit/frame.h"
