// A part using its own pieces and the toolkit: allowed.
#include "src/parts/tunnel.h"
#include "src/toolkit/frame.h"
