// The ways a run can be set up besides the plain show: headless, virtual time, injected keys,
// the timeline record, the sound file, the benchmark table and the capture to video.
#pragma once

#include <string>

struct Options;
class _qelSurface;

// Before SDL starts: dummy drivers for headless runs, the clock mode, where the program lives.
void prepareRunModes(const Options& options, const char* argv0);
// The archive to open: --data, else quillimar20.dat in the current folder, else the one beside
// the program, else the installed one (share/games/quillimar, found from the program's folder).
std::string dataFilePath(const Options& options);
// After the archive is open (the shutdown routine is registered), before the player starts:
// timeline, keys, capture, the sound file (a target that cannot be written ends the process at
// once with status 1).
void startRunModes(const Options& options);
// At the normal end, after the player's shutdown: the capture finished, the sound file put in
// place, the timeline closed, the benchmark table printed; a sound file, a timeline or a "frame"
// key file that could not be written ends the process with status 1.
void finishRunModes();
// Every presented frame passes through here (the capture samples them).
void notePresented(const _qelSurface& frame);
