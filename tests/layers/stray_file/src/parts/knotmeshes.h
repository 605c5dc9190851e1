// A shared piece left among the parts.
#include "src/toolkit/frame.h"
