// Generators of the show's textures.
#include "tools/mkdata/mkdata.h"

namespace mkdata {

void addTextureMembers(Registry& registry) { (void)registry; }

}  // namespace mkdata
