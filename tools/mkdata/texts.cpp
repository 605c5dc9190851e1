// Generators of the show's texts.
#include "tools/mkdata/mkdata.h"

namespace mkdata {

void addTextMembers(Registry& registry) { (void)registry; }

}  // namespace mkdata
