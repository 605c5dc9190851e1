// Generators of the show's animations.
#include "tools/mkdata/mkdata.h"

namespace mkdata {

void addAnimationMembers(Registry& registry) { (void)registry; }

}  // namespace mkdata
