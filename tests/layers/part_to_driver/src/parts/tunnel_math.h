// A part using its own pieces and the toolkit: allowed.
#include "files/frame.h"
#include "src/parts/tunnel.h"
