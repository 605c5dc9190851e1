// The browser has no processes to start: every start fails with that reason.
#include "platform/process.h"

bool programOnPath(const char*) { return false; }

int startProcess(const std::vector<std::string>&, int, int, int, std::string& why) {
  why = "a browser cannot start programs";
  return -1;
}

ProcessEnd waitProcess(int, int) { return ProcessEnd::Failed; }

void stopProcess(int) {}
