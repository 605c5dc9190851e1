// Helper programs started from an argument list (no shell), for the capture's encoder runs.
//
// A process is started in a process group of its own, so that a signal meant for the show (a
// Ctrl-C on its terminal) reaches the show, which then stops its helpers itself. Its standard
// input can be one end of a pipe, and its standard output and error go to one file (a log), so
// that nothing a helper prints reaches the terminal. In the browser there are no processes: a
// start fails with that reason and no program is found on the path.
#pragma once

#include <string>
#include <vector>

// Whether `name` is an executable file in one of the folders of PATH.
bool programOnPath(const char* name);

// Starts args[0] (looked up on PATH) with `args`. `inputFd` becomes its standard input,
// `outputFd` its standard output and `errorFd` its standard error (-1: the show's own). The
// process id, or -1 with the reason in `why`.
int startProcess(const std::vector<std::string>& args, int inputFd, int outputFd, int errorFd, std::string& why);

// How a process ended, once it has.
enum class ProcessEnd {
  Running,   // still running when the wait gave up
  Success,   // exit status 0
  Failed,    // another exit status
  Killed,    // ended by a signal
};

// Waits up to `timeoutMs` ms (-1: without a bound) for the process to end; a wait cut short by a
// signal returns Running at once, so that the caller can look at why.
ProcessEnd waitProcess(int pid, int timeoutMs);
// Asks the process and what it started (its group) to end (SIGTERM), and kills them if it has
// not ended after a second.
void stopProcess(int pid);
