// Moments a run has passed that a seek can go back to: the start of each group of the
// sequence (src/showparts.h), where no part is running and the whole state of the show is the
// driver's — the clock, the music's place, the sync flags, the random generator and the three
// display pages — and moments inside long parts, where the part adds its own state
// (partKeep, src/toolkit/partlink.h). A seek back begins at the latest one before its target
// instead of at the top.
//
// A moment's state is the same on every visit in virtual time, so the first visit's is kept.
#pragma once

#include <cstdint>

#include "src/showparts.h"

// At the start of a group: keeps its state, unless already kept. `showMs` is the show time now.
void checkpointNote(ShowPart group, uint32_t showMs);
// The latest moment kept at or before show time `ms` (its show time in `startMs`), or -1 when
// there is none.
int checkpointBefore(uint32_t ms, uint32_t& startMs);
// Puts the show back to the state kept at moment `kept`: returns that moment's show time, and
// the group to play from in `group`. A moment inside the group's part (`inside`) leaves its
// part state for that part's partResume.
uint32_t checkpointRestore(int kept, ShowPart& group, bool& inside);
