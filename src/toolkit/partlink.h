// What a part asks of the running show, per frame: the keys, the timeline record and the sync
// flags. The driver provides these (src/input.cpp, src/timeline.cpp); the parts and the toolkit
// see only these declarations, so that nothing below the driver includes it.
#pragma once

#include "files/syncs.h"

// Keys. pollQuit polls once, notes a quit key and returns whether the show is ending (a
// screenshot key it drains is remembered for pollScreenshot). pollScreenshot polls once; true
// for a screenshot key, in this poll or remembered from a quit poll since the last one.
bool pollQuit();
bool pollScreenshot();
// n rounds of pollQuit and a 33 ms wait from the round's start; once quitting the remaining
// rounds pass without waiting. Returns n.
int waitTicks(int n);

// The timeline: a part opens its record with its name, counts each presented frame and closes
// it when it returns.
void partBegin(const char* name);
void partFrame();
void partEnd();

// Sync flag `flag` of music module `module` (1 or 2): whether the music has passed it (noted in
// the timeline the first time the current part sees it set). Parts name their points
// (files/syncs.h): syncFlag(syncs::tunnelEnd).
bool syncFlag(int module, int flag);
inline bool syncFlag(const syncs::Point& point) { return syncFlag(point.module, point.flag); }
// syncFlag as a syncs::Seen, the one question the parts hand to their pure logic.
inline bool syncSeen(const syncs::Point& point) { return syncFlag(point); }
// Sets a flag as if the music had passed it (a part that does not wait for its own cues).
void raiseSyncFlag(int module, int flag);
inline void raiseSyncFlag(const syncs::Point& point) { raiseSyncFlag(point.module, point.flag); }
