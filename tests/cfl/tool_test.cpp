// The cfl command-line tool, run as a program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cfl/cfl.h"

namespace {

struct Result {
  int status;
  std::string output;  // standard output and error together
};

Result run(const std::string& args) {
  Result r{-1, {}};
  FILE* p = popen((std::string(CFL_TOOL) + " " + args + " 2>&1").c_str(), "r");
  if (!p) return r;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) r.output.append(chunk, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string readAll(const std::string& path) {
  std::string s;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) s.append(chunk, n);
  fclose(f);
  return s;
}

void writeAll(const std::string& path, const std::string& data) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

class Tool : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cfltoolXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { (void)!system(("rm -rf '" + dir + "'").c_str()); }
  std::string dir;
};

TEST_F(Tool, CreateListVerifyExtractAndCat) {
  ASSERT_EQ(mkdir((dir + "/src").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/src/tex").c_str(), 0755), 0);
  std::string big;
  for (int i = 0; i < 20000; ++i) big += std::to_string(i % 97) + ",";
  writeAll(dir + "/src/tex/pic.tga", big);
  writeAll(dir + "/src/ansi.txt", "\x1b[1mhello\x1b[0m\r\n");

  // Member names are the relative paths, with backslashes.
  const std::string cd = "cd '" + dir + "/src' && ";
  ASSERT_EQ(system((cd + CFL_TOOL + " create ../a.dat --compress delta8+best tex ansi.txt").c_str()), 0);
  Result list = run("list '" + dir + "/a.dat'");
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.output.find("tex\\pic.tga"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("Delta8+"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find(std::to_string(big.size())), std::string::npos);

  Result verify = run("verify '" + dir + "/a.dat'");
  EXPECT_EQ(verify.status, 0) << verify.output;

  Result extract = run("extract '" + dir + "/a.dat' -C '" + dir + "/out'");
  EXPECT_EQ(extract.status, 0) << extract.output;
  EXPECT_EQ(readAll(dir + "/out/tex/pic.tga"), big);
  EXPECT_EQ(readAll(dir + "/out/ansi.txt"), "\x1b[1mhello\x1b[0m\r\n");

  Result cat = run("cat '" + dir + "/a.dat' 'ansi.txt'");
  EXPECT_EQ(cat.status, 0);
  EXPECT_EQ(cat.output, "\x1b[1mhello\x1b[0m\r\n");
  EXPECT_EQ(run("cat '" + dir + "/a.dat' 'tex/pic.tga'").status, 1);

  // Appended to another file, still readable through its trailer.
  writeAll(dir + "/host", "host program bytes");
  ASSERT_EQ(system((cd + CFL_TOOL + " create ../host --append --directory zlib ansi.txt").c_str()), 0);
  EXPECT_EQ(readAll(dir + "/host").substr(0, 18), "host program bytes");
  EXPECT_EQ(run("verify '" + dir + "/host'").status, 0);
}

TEST_F(Tool, ExtractRefusesNamesOutsideTheFolder) {
  const std::string archive = dir + "/evil.dat";
  CFLWriter* w = CFLWriter::create(archive.c_str());
  ASSERT_NE(w, nullptr);
  for (const char* name : {"..\\escape", "\\rooted", "/rooted", "C:\\drive", "a\\..\\..\\up",
                           "fine\\inside.txt"})
    w->add(name, "data", 4, 0);
  ASSERT_TRUE(w->finish(0));
  ASSERT_EQ(mkdir((dir + "/deep").c_str(), 0755), 0);
  Result r = run("extract '" + archive + "' -C '" + dir + "/deep/out'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("refusing member '..\\escape'"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("refusing member 'C:\\drive'"), std::string::npos) << r.output;
  EXPECT_EQ(readAll(dir + "/deep/out/fine/inside.txt"), "data");
  EXPECT_FALSE(exists(dir + "/deep/escape"));
  EXPECT_FALSE(exists(dir + "/up"));
  EXPECT_FALSE(exists("/rooted"));
}

TEST_F(Tool, ErrorsAreOneLineWithAStatus) {
  struct Case {
    std::string args;
    int status;
    const char* says;
  };
  writeAll(dir + "/f", "x");
  const std::vector<Case> cases = {
      {"", 2, "no command"},
      {"frobnicate", 2, "unknown command"},
      {"list '" + dir + "/missing.dat'", 1, "not a readable CFL3 archive"},
      {"verify '" + dir + "/f'", 1, "not a readable CFL3 archive"},
      {"create '" + dir + "/o.dat' --compress zstd '" + dir + "/f'", 2, "not a compression word"},
      {"create '" + dir + "/o.dat' '" + dir + "/f'", 1, "must be a relative path"},
      {"create '" + dir + "/o.dat' --append nosuchfile", 1, "cannot read"},
      {"extract '" + dir + "/missing.dat'", 1, "not a readable CFL3 archive"},
  };
  for (const Case& c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_EQ(r.output.rfind("cfl: ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
  for (const char* cmd : {"--help", "list --help", "extract --help", "create --help",
                          "cat --help", "verify --help"}) {
    Result r = run(cmd);
    EXPECT_EQ(r.status, 0) << cmd;
    EXPECT_NE(r.output.find("usage: cfl"), std::string::npos) << cmd;
  }
}

TEST_F(Tool, VerifyFailsOnADamagedMember) {
  std::string data(5000, 'a');
  writeAll(dir + "/m", data);
  const std::string cd = "cd '" + dir + "' && ";
  ASSERT_EQ(system((cd + CFL_TOOL + " create a.dat --compress zlib --directory none m").c_str()), 0);
  std::string raw = readAll(dir + "/a.dat");
  raw[12 + 4 + 4 + 3] ^= 0x55;  // inside the deflate stream of the only member
  writeAll(dir + "/a.dat", raw);
  Result r = run("verify '" + dir + "/a.dat'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("FAILED  m"), std::string::npos) << r.output;
  EXPECT_NE(run("extract '" + dir + "/a.dat' -C '" + dir + "/x'").status, 0);
}

}  // namespace
