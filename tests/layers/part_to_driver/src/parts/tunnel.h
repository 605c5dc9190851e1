// A part reaching up into the driver (its own pieces are allowed).
#include "src/parts/tunnel_math.h"
#include "src/input.h"
