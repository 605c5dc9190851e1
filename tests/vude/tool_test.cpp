// The vudedump tool: status codes, the error line, and the trees on standard output.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "tests/vude/scenes.h"

using namespace scenes;

namespace {

// ctest runs the tests of this file side by side, each in its own process, so every file
// they write carries the process id; the files go when the process ends.
struct TempFiles {
  // Every path tempPath hands out, in the order made. The destructor of the global instance
  // unlinks each one at process exit and ignores unlink's result, so a path that was never created
  // or is already gone is harmless.
  std::vector<std::string> paths;
  ~TempFiles() {
    for (const std::string& p : paths) unlink(p.c_str());
  }
} g_tempFiles;

// Builds '<TempDir>/vudedump_<pid>_<name>' and records it for deletion. Asking twice for one name
// in one process gives the same path, so run reuses its 'out' and 'err' files on every call and
// each run overwrites the previous output.
std::string tempPath(const std::string& name) {
  std::string path = ::testing::TempDir() + "/vudedump_" + std::to_string(getpid()) + "_" + name;
  g_tempFiles.paths.push_back(path);
  return path;
}

struct ToolRun {
  int status;
  std::string out, err;
};

// Runs the tool through the shell with stdout and stderr redirected into files, then reads both
// back whole. args is pasted into the command line as is, so run("") starts the tool with no
// arguments at all.
ToolRun run(const std::string& args) {
  const std::string outPath = tempPath("out"), errPath = tempPath("err");
  const std::string command = std::string(VUDEDUMP) + " " + args + " >" + outPath + " 2>" + errPath;
  const int raw = std::system(command.c_str());
  // A run that did not end with a normal exit, such as one killed by a signal, reports -1.
  // WIFEXITED keeps WEXITSTATUS from being read off a status that holds no exit code.
  ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", ""};
  std::ifstream o(outPath), e(errPath);
  r.out.assign(std::istreambuf_iterator<char>(o), {});
  r.err.assign(std::istreambuf_iterator<char>(e), {});
  return r;
}

// The temporary ofstream is destroyed at the end of the statement, which flushes and closes the
// file before the path is returned and handed to the tool.
std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = tempPath(name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// One triangle object 'Box', plus a keyframer spanning frames 0 to 10 whose object node moves Box
// along x. The keys put x = 0 at frame 0 and x = 10 at frame 10, and the tests expect x = 5.000 at
// frame 5.
std::vector<uint8_t> sceneFile() {
  tds::Writer w;
  w.beginFile();
  object(w, "Box", triangle(), {{0, 1, 2, 0}});
  w.endEditor();
  w.begin(tds::kKeyframer);
  frames(w, 0, 10);
  beginNode(w, tds::kObjectNode, "Box");
  track(w, tds::kPositionTrack, 0, {{0, {0, 0, 0}}, {10, {10, 0, 0}}}, 3);
  // Closes the object node that beginNode opened. The following end().end() closes the keyframer
  // chunk and then the file's main chunk.
  w.end();
  w.end().end();
  return w.data();
}

// With no --frame option the translate line shows x 0.000. With --frame 5, halfway between the two
// keys, it shows 5.000.
TEST(VudedumpTool, PrintsBothTreesAndEvaluatesAFrame) {
  const std::string path = writeFile("box.3ds", sceneFile());
  ToolRun r = run(path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const size_t world = r.out.find("<<start of world tree>>");
  const size_t keys = r.out.find("<<start of keyframer tree>>");
  ASSERT_NE(world, std::string::npos);
  ASSERT_NE(keys, std::string::npos);
  EXPECT_LT(world, keys);
  EXPECT_NE(r.out.find("  translate:   x:     0.000,"), std::string::npos);
  r = run(path + " --frame 5");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("  translate:   x:     5.000,"), std::string::npos);
}

// Names from the file are escaped in the dump and in a refusal that quotes them.
TEST(VudedumpTool, NamesFromTheFileAreEscaped) {
  auto scene = [](const char* objectName, const char* nodeName) {
    tds::Writer w;
    w.beginFile();
    object(w, objectName, triangle(), {{0, 1, 2, 0}});
    w.endEditor();
    w.begin(tds::kKeyframer);
    frames(w, 0, 10);
    beginNode(w, tds::kObjectNode, nodeName);
    track(w, tds::kPositionTrack, 0, {{0, {0, 0, 0}}, {10, {10, 0, 0}}}, 3);
    w.end();
    w.end().end();
    return w.data();
  };
  // The object and its node share one name carrying raw ESC and BEL bytes. The dump must contain
  // neither byte, only their \xNN spellings.
  ToolRun r = run(writeFile("evil.3ds", scene("Bo\x1b[2J\x07x", "Bo\x1b[2J\x07x")));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  EXPECT_NE(r.out.find("<<object>> name: Bo\\x1B[2J\\x07x"), std::string::npos) << r.out;
  // Here the node names an object the file lacks, so the tool exits with status 1, and the name
  // quoted in that error must be escaped as well.
  r = run(writeFile("lost.3ds", scene("Box", "Lo\x1b[2Jst")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Lo\\x1B[2Jst"), std::string::npos) << r.err;
}

TEST(VudedumpTool, RefusesBadFilesAndUsage) {
  std::vector<uint8_t> damaged = sceneFile();
  // Writes 1 into byte 28. The expected message reports this as a mesh version at offset 28, which
  // the reader refuses.
  damaged[28] = 1;
  const std::string old = writeFile("old.3ds", damaged);
  ToolRun r = run(old);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vudedump: " + old + ": unsupported version: mesh version 1 at offset 28 (its "
                   "low byte must be 2 or more)\n");
  EXPECT_EQ(r.out, "");

  std::vector<uint8_t> cut = sceneFile();
  // Drops the last 5 bytes while the main chunk still records the full length. For example, a
  // 300-byte file cut to 295 bytes is reported as length 300 running past the file's 295 bytes.
  cut.resize(cut.size() - 5);
  const std::string cutPath = writeFile("cut.3ds", cut);
  r = run(cutPath);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vudedump: " + cutPath + ": corrupted file: the main chunk's length " +
                       std::to_string(cut.size() + 5) + " runs past the file's " +
                       std::to_string(cut.size()) + " bytes\n");

  // tempPath only makes up the name and writes nothing, so the tool is asked for a path that does
  // not exist.
  const std::string missing = tempPath("missing.3ds");
  r = run(missing);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vudedump: " + missing + ": file not found: cannot open it: No such file or "
                   "directory\n");
  // A FIFO is refused at once (a reader that opened it blocking would wait for a writer).
  const std::string fifo = tempPath("fifo");
  // Removes any entry left at this path first, because mkfifo fails with EEXIST when the path is
  // already taken.
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  r = run(fifo);
  unlink(fifo.c_str());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vudedump: " + fifo + ": file not found: not a regular file\n");

  const std::string good = writeFile("box.3ds", sceneFile());
  r = run(good + " --frame 10");  // the end frame is outside the range
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vudedump: " + good + ": invalid frame number\n");
  // Status 2 marks a usage error: no file at all, --frame with its value missing or not a number,
  // an unknown option, or two files.
  EXPECT_EQ(run("").status, 2);
  EXPECT_EQ(run(good + " --frame").status, 2);
  EXPECT_EQ(run(good + " --frame x").status, 2);
  EXPECT_EQ(run(good + " --bogus").status, 2);
  EXPECT_EQ(run(good + " " + good).status, 2);
}

}  // namespace
