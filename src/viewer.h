// The viewer's controls over a playing show: pause, seek, chapters, volume, full screen and the
// on-screen display. Keys arrive from every poll of the show (src/input.cpp); the six keys of
// the show (quit and screenshot) are not handled here.
//
// Show time is the clock's reading in a full run from the start: milliseconds since the opening
// pause began (a run started with --part counts from its part's place in a full run).
//
// A seek to T never changes what the show computes, only what it shows and when:
//  - forward, the show runs on in virtual time (with its music rendered on the clock) without
//    presenting until the clock reaches T, then the last frame drawn is presented and real time
//    goes on from there: the frames from T on are those a full run draws;
//  - backward (or far ahead, past a moment the run has kept), the running part ends as for a
//    quit key, the sequence starts over at the latest moment before T that the run has passed
//    and kept (a group's start, or a frame inside a long part: src/checkpoints.h), or at the top
//    with the state start-up gave it, and runs on to T as above.
// In virtual time (headless, --keys) pause has no meaning and its key is ignored; seeks work the
// same way, so that a run with seek keys can be compared with a full run frame for frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Before the sequence first plays: the reading that is show time 0 is the clock's now, less
// `offsetMs` (the place of a --part start in a full run).
void viewerStart(uint32_t offsetMs);
// Show time now, in ms.
uint32_t showTimeMs();

// Handles a key of the viewer's (SDL key symbol); false for any other key.
bool viewerKey(int sym);

// The viewer's volume 0..100 (unmutes).
void viewerSetVolume(int volume);

// Seeks to show time `ms` (at or past the end: runs to the end without presenting). Used by the
// keys, --start and the page's timeline.
void viewerSeek(uint32_t ms);

// True once, when a seek has ended the sequence so that it must start over: at kept moment
// `kept` (src/checkpoints.h), or at the top for -1. The target stays pending and is reached as
// the new run passes it.
bool viewerTakeRestart(int& kept);
// After the show has been put back to a moment: the clock's reading now is show time `showMs`.
void viewerResumeAt(uint32_t showMs);
// Seek keys do nothing from now on (a capture records the show straight through).
void viewerDisableSeeks();
// Whether presenting is held back (a seek is running).
bool viewerSeeking();

// The text of the on-screen display while it is to be shown (the time, the part, the last
// action), else empty. `realMs` is a real-time reading (the display lasts two seconds of it,
// also while paused).
std::string viewerOverlayText(uint32_t realMs);

// For --bench: each seek's target and wall time, key to frame, and the longest.
void viewerSeekReport(FILE* out);

// The presenter's overlay painter (CMirelleSurface::setOverlayPainter): the display over the
// screen's picture area.
bool viewerPaint(uint32_t* pixels, int width, int height, int pitch);

// The last action, for the display ("saved image03.tga").
void viewerNote(const std::string& action);

// Carries out what the page's control bar asked for since the last poll (its key, seek and
// volume calls only queue). Called at every poll of the show's keys.
void viewerTakePageCommands();
