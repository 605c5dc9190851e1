// mkdata's errors: one line "mkdata: WHAT: WHY" on standard error and status 1 (status 2 for an
// argument that makes no sense), from a generator's failure as from a file that cannot be made.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "diag/report.h"
#include "tools/mkdata/mkdata.h"
#include "tools/mkdata/music/score.h"

namespace {

struct MkdataRun {
  int status = -1;
  std::string err;
};

// Runs mkdata with `args` (after the shell commands `prelude`), keeping its standard error.
MkdataRun mkdata(const std::string& args, const std::string& prelude = "") {
  MkdataRun r;
  const std::string cmd = "(" + prelude + "exec " + std::string(MKDATA_EXE) + " " + args + ") 2>&1 >/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.err += buf;
  const int s = pclose(p);
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return r;
}

TEST(MkdataErrors, AnArchiveThatCannotBeMadeIsOneLineAndStatus1) {
  const MkdataRun r = mkdata("--only ansi --out /nonexistent-folder/q.dat");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mkdata: /nonexistent-folder/q.dat: No such file or directory\n");
}

// Outputs are whole or absent: a folder or a FIFO in the output's place is refused at once,
// and a write that fails (a file-size limit stands in for a full disk) leaves nothing behind.
TEST(MkdataErrors, AnOutputIsWrittenWholeOrNotAtAll) {
  const std::string dir = testing::TempDir() + "mkdata_out_" + std::to_string(getpid());
  ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir + "/folder && mkfifo " + dir + "/fifo").c_str()), 0);
  const struct {
    std::string args;
    std::string err;
  } cases[] = {
      {"--only ansi --out " + dir + "/folder", "mkdata: " + dir + "/folder: is a folder\n"},
      {"--only ansi --out " + dir + "/fifo", "mkdata: " + dir + "/fifo: is a FIFO, not a regular file\n"},
      {"--only greetz --export " + dir + "/fifo", "mkdata: " + dir + "/fifo: Not a directory\n"},
  };
  for (const auto& c : cases) {
    const MkdataRun r = mkdata(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
  const MkdataRun full = mkdata("--only greetz --out " + dir + "/full.dat", "ulimit -f 8; trap '' XFSZ; ");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "mkdata: " + dir + "/full.dat: can't add tex\\greetz.tga: File too large\n");
  EXPECT_EQ(system(("test -z \"$(ls -A " + dir + " | grep -v '^folder$' | grep -v '^fifo$')\"").c_str()), 0);
  EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

TEST(MkdataErrors, ABadArgumentGivesStatus2AndTheUsage) {
  const MkdataRun r = mkdata("--jobs 0");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("mkdata: --jobs: bad value '0' (1 to 64)\nusage: mkdata", 0), 0u) << r.err;
}

// A generator that gives up is reported under its member, and the others still run.
TEST(MkdataErrors, AFailingJobIsReportedUnderItsMember) {
  setProgramName("mkdata");  // as mkdata's main does
  mkdata::Registry registry;
  registry.addJob("tex\\broken.tga", 0, "", []() -> mkdata::Bytes { mkdata::fail("", "no pixels"); });
  registry.addJob("tex\\lost.tga", 0, "", []() -> mkdata::Bytes { throw std::bad_alloc(); });
  bool madeOther = false;
  registry.addJob("tex\\fine.tga", 0, "", [&] {
    madeOther = true;
    return mkdata::Bytes{1};
  });
  testing::internal::CaptureStderr();
  EXPECT_FALSE(registry.build(1));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(madeOther);
  EXPECT_NE(err.find("mkdata: tex\\broken.tga: no pixels\n"), std::string::npos) << err;
  EXPECT_NE(err.find("mkdata: tex\\lost.tga: out of memory\n"), std::string::npos) << err;
}

TEST(MkdataErrors, ACompositionWithABadChordFailsInsteadOfAborting) {
  try {
    mkdata::music::chord("Hm");
    FAIL() << "no failure";
  } catch (const mkdata::Failure& f) {
    EXPECT_EQ(f.what, "");
    EXPECT_EQ(f.why, "bad chord 'Hm' in a composition");
  }
}

}  // namespace
