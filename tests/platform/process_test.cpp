// Helper processes: how each kind of end is reported, a bounded wait, a stop that also ends a
// process that ignores SIGTERM, a process group of its own, and the descriptors it gets.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/process.h"

namespace {

int start(const std::vector<std::string>& args, int in = -1, int out = -1) {
  std::string why;
  const int pid = startProcess(args, in, out, -1, why);
  EXPECT_GT(pid, 0) << why;
  return pid;
}

TEST(Process, EachEndIsReported) {
  struct Case {
    const char* script;
    ProcessEnd end;
  };
  for (const Case& c : {Case{"exit 0", ProcessEnd::Success}, Case{"exit 3", ProcessEnd::Failed},
                        Case{"kill -KILL $$", ProcessEnd::Killed}}) {
    const int pid = start({"sh", "-c", c.script});
    EXPECT_EQ(waitProcess(pid, 10000), c.end) << c.script;
  }
}

TEST(Process, AMissingProgramGivesItsReason) {
  std::string why;
  EXPECT_EQ(startProcess({"quillimar-no-such-program"}, -1, -1, -1, why), -1);
  EXPECT_NE(why.find("quillimar-no-such-program"), std::string::npos) << why;
  EXPECT_FALSE(programOnPath("quillimar-no-such-program"));
  EXPECT_TRUE(programOnPath("sh"));
}

TEST(Process, ABoundedWaitReturnsAndAStopEndsEvenWhatIgnoresTerm) {
  const int pid = start({"sh", "-c", "trap '' TERM; sleep 30"});
  EXPECT_EQ(waitProcess(pid, 50), ProcessEnd::Running);
  // Its own group: a Ctrl-C on the show's terminal does not reach it.
  EXPECT_EQ(getpgid(pid), pid);
  stopProcess(pid);
  EXPECT_EQ(waitProcess(pid, 0), ProcessEnd::Failed);  // already waited for: not ours any more
}

TEST(Process, InputAndOutputDescriptors) {
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);  // the child keeps only its own ends
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const int pid = start({"tr", "a-z", "A-Z"}, in[0], out[1]);
  close(in[0]);
  close(out[1]);
  ASSERT_EQ(write(in[1], "frames\n", 7), 7);
  close(in[1]);
  char text[16] = {};
  EXPECT_EQ(read(out[0], text, sizeof text - 1), 7);
  EXPECT_STREQ(text, "FRAMES\n");
  close(out[0]);
  EXPECT_EQ(waitProcess(pid, 10000), ProcessEnd::Success);
}

}  // namespace
