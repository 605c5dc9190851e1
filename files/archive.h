// The program's one data archive: every CFLFile, CFile and image reader reads from it.
#pragma once

#include "cfl/cfl.h"

// The global archive instance, empty until opened; destroyed at exit.
CFL& archive();

// At start-up, before the archive opens: initialise the LZO library. False on failure (the caller prints
// "\n can't initialize data decruncher!" and exits).
bool initDecruncher();

// At start-up: open the archive file at offset 0 into the global instance. False on failure
// (the caller prints "Couldn't open data file '%s'!\n" and exits).
bool openArchive(const char* path);
