// The program's one data archive: every CFLFile, CFile and image reader reads from it.
#pragma once

#include "cfl/cfl.h"

// The global archive instance, empty until opened; destroyed at exit.
CFL& archive();

// At start-up, before the archive opens: initialise the LZO library. False on failure (the caller prints
// "\n can't initialize data decruncher!" and exits).
bool initDecruncher();

// Why a member of the global archive cannot be had, in words for a message: "the archive has
// no member of that name", "the member is empty" or "the member is damaged (it does not
// decode)".
const char* memberFault(const char* name);

// At start-up: open the archive file at offset 0 into the global instance. False on failure
// (the caller prints "Couldn't open data file '%s'!\n" and exits).
bool openArchive(const char* path);
