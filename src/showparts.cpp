#include "src/showparts.h"

#include <cstdlib>
#include <cstring>

#include "diag/hrmemio.h"
#include "files/members.h"
#include "files/packed.h"
#include "platform/modplayer.h"
#include "src/music.h"

// Each part begins where the part before it ends: lights at the top of module 1, waves at sync 2
// (the lights' end), planet at the top of module 2, then syncs 18, 24, 53, 59 and 60.
const PartStart kPartStarts[kPartStartCount] = {
    {ShowPart::Lights, "lights", 1, 0, 0},       {ShowPart::Waves, "waves", 1, 7, 48},
    {ShowPart::Planet, "planet", 2, 0, 0},       {ShowPart::Translucent, "translucent", 2, 13, 58},
    {ShowPart::Mirror, "mirror", 2, 21, 48},     {ShowPart::Scene, "scene", 2, 29, 53},
    {ShowPart::Tunnel, "tunnel", 2, 37, 61},     {ShowPart::Credits, "credits", 2, 40, 0},
};

const PartStart* findPartStart(const char* name) {
  for (const PartStart& p : kPartStarts)
    if (name && !strcmp(name, p.name)) return &p;
  return nullptr;
}

const PartStart& partStart(ShowPart part) {
  for (const PartStart& p : kPartStarts)
    if (p.part == part) return p;
  return kPartStarts[0];
}

void positionMusicAt(const PartStart& start) {
  const SyncPoint* table = kModule1Syncs;
  int count = kModule1SyncCount;
  std::atomic<uint8_t>* flags = syncFlags1;
  if (start.module == 2) {
    musicStop();
    musicFree();
    if (!loadModule(members::kModule2.name, members::kModule2.unpacked, members::kModule2.packed) ||
        !setSyncsModule2()) {
      logMessage("\nFatal error loading xm module!");
      exit(1);
    }
    table = kModule2Syncs;
    count = kModule2SyncCount;
    flags = syncFlags2;
  }
  for (int i = 0; i < count; ++i)
    if (syncBeforeStart(table[i].order, table[i].row, start)) flags[table[i].flag].store(1, std::memory_order_release);
  const uint32_t position = static_cast<uint32_t>(start.order) | static_cast<uint32_t>(start.row) << 16;
  if (!modMusicSetPosition(position)) {
    logMessage("\nmodule %d has no position %d:%d!", start.module, start.order, start.row);
    exit(1);
  }
}
