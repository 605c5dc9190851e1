// The toolkit reaching up into a part.
#include "src/parts/scene_render.h"
