// Generators of the show's pictures.
#include "tools/mkdata/mkdata.h"

namespace mkdata {

void addPictureMembers(Registry& registry) { (void)registry; }

}  // namespace mkdata
