/*
 * Starts helper programs and manages them by pid: startProcess spawns one through PATH in a new
 * process group, with chosen descriptors as its standard input, output and error and default
 * handling of SIGPIPE, SIGINT and SIGTERM. The caller then reaps it with waitProcess, or with
 * stopProcess, which signals the whole group. programOnPath tells beforehand whether a name
 * resolves to an executable.
 */
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

bool programOnPath(const char* name) {
  const char* path = getenv("PATH");
  if (!path || !name || !*name) return false;
  const std::string all(path);
  // An empty PATH entry stands for the current folder: "/bin:" checks "/bin" and then "." because
  // start reaches all.size().
  for (size_t start = 0; start <= all.size();) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    const std::string folder = end > start ? all.substr(start, end - start) : ".";
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

int startProcess(const std::vector<std::string>& args, int inputFd, int outputFd, int errorFd, std::string& why) {
  // The comma expression sets why and returns -1.
  if (args.empty()) return why = "no program", -1;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inputFd >= 0) posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
  if (outputFd >= 0) posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  if (errorFd >= 0) posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 makes the child lead a new group whose id is its pid, which kill(-pid) in stopProcess
  // relies on.
  posix_spawnattr_setpgroup(&attributes, 0);
  // The show ignores SIGPIPE and catches SIGINT and SIGTERM; the helper starts with the defaults.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // posix_spawnp returns its error code rather than setting errno.
  const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return why = "cannot start " + args[0] + ": " + strerror(error), -1;
  return pid;
}

namespace {

ProcessEnd endOf(int status) {
  if (WIFSIGNALED(status)) return ProcessEnd::Killed;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ProcessEnd::Success : ProcessEnd::Failed;
}

}  // namespace

ProcessEnd waitProcess(int pid, int timeoutMs) {
  if (pid <= 0) return ProcessEnd::Failed;
  int status = 0;
  if (timeoutMs < 0) {
    const pid_t r = waitpid(pid, &status, 0);
    if (r == pid) return endOf(status);
    // An interrupted wait reports Running so the caller can wait again.
    return r < 0 && errno == EINTR ? ProcessEnd::Running : ProcessEnd::Failed;
  }
  // Looked at every few milliseconds up to the bound (a child's end has no descriptor to wait on).
  for (int waited = 0;; waited += 5) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return endOf(status);
    if (r < 0) return errno == EINTR ? ProcessEnd::Running : ProcessEnd::Failed;
    if (waited >= timeoutMs) return ProcessEnd::Running;
    const timespec step{0, 5 * 1000 * 1000};
    if (nanosleep(&step, nullptr) != 0 && errno == EINTR) return ProcessEnd::Running;
  }
}

void stopProcess(int pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);  // its whole group: what it started goes too
  int status = 0;
  // About one second of grace, 200 steps of 5 ms, before SIGKILL.
  for (int waited = 0; waited < 1000; waited += 5) {
    if (waitpid(pid, &status, WNOHANG) != 0) return;  // ended, or not ours to wait for
    const timespec step{0, 5 * 1000 * 1000};
    nanosleep(&step, nullptr);
  }
  kill(-pid, SIGKILL);
  // Reaps the killed child so no zombie stays behind.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}
