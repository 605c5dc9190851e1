// The program's one way out on a fatal error.
//
// Whoever gives up prints its own report first (in the program's own words, through the
// report streams of hrmemio.h or the console), then calls endProgram. The process ends with
// the given status; the handlers registered with atexit run, so the shutdown routine releases
// music and display and the capture removes its temporary files. Nothing else in the program
// calls exit.
#pragma once

// Status 1 for a failure of the show, 2 for a usage error, 128 + N for a signal N that ends a run.
[[noreturn]] void endProgram(int status = 1);
