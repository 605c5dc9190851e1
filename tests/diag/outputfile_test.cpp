// Outputs written whole or not at all: what each kind of target becomes, and what a failed
// write leaves behind (nothing new, no temporary file).
#include "diag/outputfile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string scratch() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string dir = testing::TempDir() + "outputfile_" + info->name() + "_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  return dir;
}

std::string contents(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "<none>";
  std::string s;
  int c;
  while ((c = fgetc(f)) != EOF) s += char(c);
  fclose(f);
  return s;
}

// The folder's entries besides . and .. (a temporary file left behind would show here).
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d ? readdir(d) : nullptr)
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  if (d) closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

void put(const std::string& path, const char* text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs(text, f);
  fclose(f);
}

TEST(OutputFile, EachKindOfTargetIsWrittenReplacedOrRefused) {
  const std::string dir = scratch();
  put(dir + "/old", "old bytes");
  put(dir + "/pointee", "not to be touched");
  ASSERT_EQ(symlink((dir + "/pointee").c_str(), (dir + "/link").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (dir + "/dangling").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  alarm(20);  // a FIFO opened for writing would wait for a reader
  const struct {
    std::string path;
    bool written;
    const char* why;
  } cases[] = {
      {dir + "/new", true, ""},
      {dir + "/old", true, ""},
      {dir + "/link", true, ""},      // the link is replaced; its pointee keeps its bytes
      {dir + "/dangling", true, ""},  // replaced; the file it named is never created
      {dir + "/folder", false, "is a folder"},
      {dir + "/fifo", false, "is a FIFO, not a regular file"},
      {"/dev/null", false, "is a device, not a regular file"},
      {dir + "/missing/x", false, "No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(writeWholeFile(c.path.c_str(), "new bytes", 9, why), c.written) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
    if (c.written) {
      struct stat st {};
      ASSERT_EQ(lstat(c.path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode)) << c.path;
      EXPECT_EQ(contents(c.path), "new bytes") << c.path;
    }
  }
  alarm(0);
  EXPECT_EQ(contents(dir + "/pointee"), "not to be touched");
  EXPECT_EQ(contents(dir + "/nowhere"), "<none>");
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"dangling", "fifo", "folder", "link", "new",
                                                    "old", "pointee"}));
}

TEST(OutputFile, NothingIsPublishedUntilCommitAndAnAbandonedOutputLeavesNoTrace) {
  const std::string dir = scratch();
  const std::string target = dir + "/image01.tga";
  put(target, "the old screenshot");
  {
    OutputFile out;
    ASSERT_TRUE(out.open(target.c_str()));
    fputs("half a new one", out.file());
    fflush(out.file());
    EXPECT_EQ(contents(target), "the old screenshot");
    EXPECT_EQ(entries(dir).size(), 2u);  // the target and the temporary file beside it
  }  // destroyed without commit
  EXPECT_EQ(contents(target), "the old screenshot");
  EXPECT_EQ(entries(dir), std::vector<std::string>{"image01.tga"});

  OutputFile out;
  ASSERT_TRUE(out.open(target.c_str(), 0600));
  fputs("abc", out.file());
  fseek(out.file(), 0, SEEK_SET);  // writers that rewrite a header seek back
  fputc('X', out.file());
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(contents(target), "Xbc");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(entries(dir), std::vector<std::string>{"image01.tga"});
}

// A file-size limit stands in for a full disk: writes past it fail as they would on one.
TEST(OutputFile, AWriteThatFailsLeavesTheTargetAsItWas) {
  const std::string dir = scratch();
  const std::string target = dir + "/big";
  put(target, "previous");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<char> data(1 << 20, 'x');
    std::string why;
    const bool ok = writeWholeFile(target.c_str(), data.data(), data.size(), why);
    _exit(!ok && why == "File too large" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(contents(target), "previous");
  EXPECT_EQ(entries(dir), std::vector<std::string>{"big"});
}

}  // namespace
