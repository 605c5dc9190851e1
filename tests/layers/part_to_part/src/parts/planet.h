// A part reaching into another part.
#include "files/frame.h"
#include "src/parts/mirror_math.h"
