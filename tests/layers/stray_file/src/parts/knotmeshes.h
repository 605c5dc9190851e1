// A shared piece left among the parts.
#include "files/frame.h"
