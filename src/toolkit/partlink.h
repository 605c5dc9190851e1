// What a part asks of the running show, per frame: the keys, the timeline record and the sync
// flags. The driver provides these (src/input.cpp, src/timeline.cpp); the parts and the toolkit
// see only these declarations, so that nothing below the driver includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Seeking back inside a long part. At the start of a frame a part may offer its own state as
// plain bytes (its counters, its camera, an off-screen frame: everything its later frames read
// that the show's shared state does not hold) under a moment number that names that frame
// among the part's; the driver keeps it with the show's state the first time the moment is
// reached (src/checkpoints.h). A seek back to a time after it starts the part again there:
// partResume hands the part that state, once, before its first frame; the part sets it back
// and goes on from that frame as if it had run up to it.
// partResuming says beforehand, without taking it, that the part is to resume: a part asks it
// to skip the fade that leads into its frames, and takes the state with partResume once its
// set-up is done, as the show's state is put back then.
void partKeep(int moment, const void* state, size_t size);
// True while the frame a part is drawing will never be seen nor read: a seek runs unseen to a
// time past a group that covers every page before it reads one (the picture between the two
// modules, the tunnel), or past the lights, which end by covering the page they draw. The parts
// before it then step their state without drawing.
bool frameUnused();
bool partResuming();
bool partResume(int& moment, std::vector<uint8_t>& state);
