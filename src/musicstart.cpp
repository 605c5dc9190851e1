// Puts the music where a part begins, for a run started at that part.
#include "diag/hrmemio.h"
#include "files/members.h"
#include "files/packed.h"
#include "platform/modplayer.h"
#include "src/music.h"
#include "src/showparts.h"
#include "src/toolkit/fatal.h"

// Each branch ends with the chosen module's table, count and flag array; module 1 is already
// loaded with its syncs.
void positionMusicAt(const PartStart& start) {
  const SyncPoint* table = kModule1Syncs;
  int count = kModule1SyncCount;
  std::atomic<uint8_t>* flags = syncFlags1;
  if (start.module == 2) {
    musicStop();
    musicFree();
    if (!loadModule(members::kModule2.name, members::kModule2.unpacked, members::kModule2.packed) ||
        !setSyncsModule2())
      failLog("\nFatal error loading xm module!");
    if (const std::string unreached = unreachedSyncText(2); !unreached.empty())
      failLog("\nFatal error loading xm module!%s", unreached.c_str());
    table = kModule2Syncs;
    count = kModule2SyncCount;
    flags = syncFlags2;
  }
  // Each sync at or before the start is marked reached, so the parts waiting on it pass at once.
  for (int i = 0; i < count; ++i)
    if (syncBeforeStart(table[i], start)) flags[table[i].flag].store(1, std::memory_order_release);
  const SyncPoint at = startPosition(start);
  // The position puts the order in the low 16 bits and the row above it: order 24, row 32 gives
  // 2097176.
  if (!modMusicSetPosition(static_cast<uint32_t>(at.order) | static_cast<uint32_t>(at.row) << 16))
    failLog("\nmodule %d has no position %d:%d!", start.module, at.order, at.row);
}
