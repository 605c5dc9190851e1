/*
 * Flushes both standard streams, then exits so atexit handlers run.
 */
#include "diag/fatal.h"

#include <cstdio>
#include <cstdlib>

void endProgram(int status) {
  fflush(stdout);
  fflush(stderr);
  std::exit(status);
}
