// Packs the two music modules into their ".pak" members (filled in as the compositions land).
#include "tools/mkdata/music/music.h"

namespace mkdata {

void addMusicMembers(Registry& registry) { (void)registry; }

}  // namespace mkdata
