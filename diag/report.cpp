/*
 * Keeps the program name used as the prefix of each failure line, and writes escaped "NAME: WHAT:
 * WHY" lines to standard error after flushing standard output.
 */
#include "diag/report.h"

#include <cstdio>
#include <cstring>

#include "diag/printable.h"

namespace {
std::string g_name = "quillimar";
}

// A null name becomes empty, so programName never returns a null pointer.
void setProgramName(const char* name) { g_name = name ? name : ""; }
const char* programName() { return g_name.c_str(); }

void reportLine(const std::string& what, const std::string& why) {
  fflush(stdout);  // a line the program printed before stays before this one
  if (why.empty())
    fprintf(stderr, "%s: %s\n", g_name.c_str(), printable(what).c_str());
  else
    fprintf(stderr, "%s: %s: %s\n", g_name.c_str(), printable(what).c_str(), printable(why).c_str());
  fflush(stderr);
}

int reportFailure(const std::string& what, const std::string& why) {
  reportLine(what, why);
  return 1;
}

std::string systemReason(int error) { return strerror(error); }
