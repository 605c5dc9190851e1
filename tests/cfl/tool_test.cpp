// The cfl command-line tool, run as a program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cfl/cfl.h"

namespace {

// Outcome of one run of the tool: status is its exit code, or -1 when popen fails or the process
// did not end by exiting (for example, killed by a signal).
struct Result {
  int status;
  std::string output;  // standard output and error together
};

// `in`: run from that folder, ended after 20 s (status 124) should it ever wait.
Result run(const std::string& args, const std::string& in = "") {
  // Starting at -1 with empty output means a failed popen returns a status no test expects.
  Result r{-1, {}};
  // Only when a folder is given does the command first cd into it, inside single quotes, and run
  // under timeout, so a tool stuck waiting ends with status 124 after 20 s instead of hanging the
  // suite.
  const std::string prefix = in.empty() ? "" : "cd '" + in + "' && timeout 20 ";
  // 2>&1 sends standard error into the same pipe, so output holds both streams in the order
  // written; CFL_TOOL names the tool's executable.
  FILE* p = popen((prefix + CFL_TOOL + " " + args + " 2>&1").c_str(), "r");
  if (!p) return r;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) r.output.append(chunk, n);
  // pclose gives a wait status, not an exit code; WIFEXITED and WEXITSTATUS unpack it, so a signal
  // death maps to -1.
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A file that cannot be opened reads as the text <missing>, so a comparison with expected contents
// fails with a readable value instead of crashing.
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

// ASSERT_NE in a void helper returns only from this helper on failure; the calling test goes on
// and fails later on the missing file.
void writeAll(const std::string& path, const std::string& data) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}

// stat follows links, so a dangling link reports as absent.
bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Each test gets its own fresh folder, made by mkdtemp in SetUp and removed with everything under
// it in TearDown.
class Tool : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/cfltoolXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  // The (void)! discards system's result without an unused-result warning; a failed removal does
  // not fail the test.
  void TearDown() override { (void)!system(("rm -rf '" + dir + "'").c_str()); }
  std::string dir;
};

TEST_F(Tool, CreateListVerifyExtractAndCat) {
  ASSERT_EQ(mkdir((dir + "/src").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/src/tex").c_str(), 0755), 0);
  std::string big;
  // Numbers 0 to 96 repeat, so the data is large but compressible: each cycle of 97 takes 281
  // bytes, 206 full cycles plus 0..17 (44 bytes) make 57930 bytes, the size the listing must show.
  for (int i = 0; i < 20000; ++i) big += std::to_string(i % 97) + ",";
  writeAll(dir + "/src/tex/pic.tga", big);
  // Escape bytes and a CR LF ending test that extract and cat hand back a member's bytes
  // unchanged.
  writeAll(dir + "/src/ansi.txt", "\x1b[1mhello\x1b[0m\r\n");

  // Member names are the relative paths, with backslashes.
  const std::string cd = "cd '" + dir + "/src' && ";
  // The tool runs from inside src with the archive one level up, so the members are tex\pic.tga
  // and ansi.txt; delta8+best is a compression word the listing is expected to report as Delta8+.
  ASSERT_EQ(system((cd + CFL_TOOL + " create ../a.dat --compress delta8+best tex ansi.txt").c_str()), 0);
  Result list = run("list '" + dir + "/a.dat'");
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.output.find("tex\\pic.tga"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("Delta8+"), std::string::npos) << list.output;
  // The listing must show the unpacked size, 57930 for this data.
  EXPECT_NE(list.output.find(std::to_string(big.size())), std::string::npos);

  Result verify = run("verify '" + dir + "/a.dat'");
  EXPECT_EQ(verify.status, 0) << verify.output;

  // The out folder does not exist yet; extract is expected to create it and the tex folder under
  // it.
  Result extract = run("extract '" + dir + "/a.dat' -C '" + dir + "/out'");
  EXPECT_EQ(extract.status, 0) << extract.output;
  EXPECT_EQ(readAll(dir + "/out/tex/pic.tga"), big);
  EXPECT_EQ(readAll(dir + "/out/ansi.txt"), "\x1b[1mhello\x1b[0m\r\n");

  Result cat = run("cat '" + dir + "/a.dat' 'ansi.txt'");
  EXPECT_EQ(cat.status, 0);
  // Because run merges both streams, exact equality also proves cat wrote nothing to standard
  // error.
  EXPECT_EQ(cat.output, "\x1b[1mhello\x1b[0m\r\n");
  // The member is stored as tex\pic.tga; asking for it with a forward slash is expected to fail
  // with status 1.
  EXPECT_EQ(run("cat '" + dir + "/a.dat' 'tex/pic.tga'").status, 1);

  // Appended to another file, still readable through its trailer.
  writeAll(dir + "/host", "host program bytes");
  // --append writes the archive after the existing bytes of host instead of replacing the file.
  ASSERT_EQ(system((cd + CFL_TOOL + " create ../host --append --directory zlib ansi.txt").c_str()), 0);
  // 18 is the length of host program bytes: the host's own bytes must stay first and unchanged.
  EXPECT_EQ(readAll(dir + "/host").substr(0, 18), "host program bytes");
  EXPECT_EQ(run("verify '" + dir + "/host'").status, 0);
}

// Inputs that are not regular files are refused at once (a FIFO would otherwise wait for a
// writer for ever); extracted files get 0666 less the umask.
TEST_F(Tool, FifosAndFoldersAreRefusedAndExtractsFollowTheUmask) {
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
  writeAll(dir + "/m", "member");
  // A real archive is needed so the umask checks below have a member m to extract.
  ASSERT_EQ(system(("cd '" + dir + "' && " + CFL_TOOL + " create a.dat m").c_str()), 0);
  struct Case {
    std::string args;
    const char* says;
  };
  // Every case must end with status 1 and the given text; none may open the FIFO and block.
  const std::vector<Case> cases = {
      {"list '" + dir + "/fifo'", "not a readable CFL3 archive"},
      {"list --sha256 '" + dir + "/folder'", "not a readable CFL3 archive"},
      {"verify '" + dir + "/fifo'", "not a readable CFL3 archive"},
      {"extract '" + dir + "/fifo' -C '" + dir + "/x'", "not a readable CFL3 archive"},
      {"cat '" + dir + "/fifo' m", "not a readable CFL3 archive"},
      {"create b.dat fifo", "cannot read 'fifo'"},
  };
  for (const Case& c : cases) {
    // From inside the folder, under `timeout`: a wait shows as status 124, not as a hung suite.
    Result r = run(c.args, dir);
    EXPECT_EQ(r.status, 1) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
  // Checking that b.dat is absent shows that create checks its inputs before it makes the output.
  EXPECT_FALSE(exists(dir + "/b.dat")) << "the FIFO is refused before the archive is begun";
  // ARCHIVE.sha256 as a FIFO is refused by verify, not waited on.
  ASSERT_EQ(mkfifo((dir + "/a.dat.sha256").c_str(), 0600), 0);
  // verify reads ARCHIVE.sha256 beside the archive when there is one, so a FIFO under that name
  // must be refused.
  Result digests = run("verify a.dat", dir);
  EXPECT_EQ(digests.status, 1);
  EXPECT_NE(digests.output.find("not a regular file"), std::string::npos) << digests.output;

  // The mode is 0666 with the umask bits cleared: 0666 & ~022 = 0644, & ~077 = 0600, & ~002 =
  // 0664.
  for (const auto& [mask, mode] : {std::pair{022, 0644}, {077, 0600}, {002, 0664}}) {
    const std::string out = dir + "/out" + std::to_string(mask);
    char command[64];
    // %03o prints the mask in octal with three digits, for example 022, as the shell's umask
    // expects.
    snprintf(command, sizeof command, "umask %03o && ", mask);
    ASSERT_EQ(system((command + std::string(CFL_TOOL) + " extract '" + dir + "/a.dat' -C '" + out + "'").c_str()), 0);
    struct stat st {};
    ASSERT_EQ(stat((out + "/m").c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits so only permissions are compared.
    EXPECT_EQ(st.st_mode & 0777, unsigned(mode)) << std::oct << mask;
  }
}

// The archive is built through CFLWriter because the tool's create refuses names that are not
// relative paths.
TEST_F(Tool, ExtractRefusesNamesOutsideTheFolder) {
  const std::string archive = dir + "/evil.dat";
  CFLWriter* w = CFLWriter::create(archive.c_str());
  ASSERT_NE(w, nullptr);
  for (const char* name : {"..\\escape", "\\rooted", "/rooted", "C:\\drive", "a\\..\\..\\up",
                           "fine\\inside.txt"})
    w->add(name, "data", 4, 0);
  // finish must succeed, or the extract below would test a broken archive instead of the name
  // checks.
  ASSERT_TRUE(w->finish(0));
  ASSERT_EQ(mkdir((dir + "/deep").c_str(), 0755), 0);
  // Extracting into deep/out means a .. escape would land in deep, a place the test can inspect.
  Result r = run("extract '" + archive + "' -C '" + dir + "/deep/out'");
  // One refused member makes the whole run fail with status 1, yet fine\inside.txt is still
  // extracted.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("refusing member '..\\escape'"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("refusing member 'C:\\drive'"), std::string::npos) << r.output;
  EXPECT_EQ(readAll(dir + "/deep/out/fine/inside.txt"), "data");
  EXPECT_FALSE(exists(dir + "/deep/escape"));
  EXPECT_FALSE(exists(dir + "/up"));
  EXPECT_FALSE(exists("/rooted"));
}

// Usage mistakes end with status 2, failures while working with status 1, and every message is a
// single line starting with cfl: .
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
    // rfind with position 0 matches only at the start, so this checks that the output begins with
    // cfl: .
    EXPECT_EQ(r.output.rfind("cfl: ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
  // --help, alone or after any command, prints usage and exits 0.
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
  // --directory none and one zlib member keep the layout simple enough to flip one byte at a fixed
  // offset.
  ASSERT_EQ(system((cd + CFL_TOOL + " create a.dat --compress zlib --directory none m").c_str()), 0);
  std::string raw = readAll(dir + "/a.dat");
  raw[12 + 4 + 4 + 3] ^= 0x55;  // inside the deflate stream of the only member
  writeAll(dir + "/a.dat", raw);
  Result r = run("verify '" + dir + "/a.dat'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("FAILED  m"), std::string::npos) << r.output;
  // extract is expected to fail on the same damage, with any non-zero status.
  EXPECT_NE(run("extract '" + dir + "/a.dat' -C '" + dir + "/x'").status, 0);
}

// One member of each coding, each damaged in turn; only the damaged one is doubted. Flips in
// a stored member, and most in an LZO1X stream, leave the coding itself whole: there the digest
// file beside the archive is what proves the damage.
// A member name from the archive reaches the terminal escaped, in every command that prints
// one: an ESC, a BEL or a newline (which would forge a digest line) never arrives raw.
TEST_F(Tool, NamesFromTheArchiveAreEscaped) {
  const std::string archive = dir + "/names.dat";
  CFLWriter* w = CFLWriter::create(archive.c_str());
  ASSERT_NE(w, nullptr);
  // A newline followed by text in the digest-line form (hex, two spaces, name) would print as a
  // forged line of its own if the name were echoed raw.
  w->add("evil\x1b[2J\x07\nffff  forged", "x", 1, 0);
  ASSERT_TRUE(w->finish(0));
  for (const char* command : {"list", "list --sha256", "verify"}) {
    const Result r = run(std::string(command) + " '" + archive + "'");
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << command;
    EXPECT_EQ(r.output.find('\x07'), std::string::npos) << command;
    EXPECT_EQ(r.output.find("\nffff"), std::string::npos) << command;
    // The expected form uses \x with upper-case hex for ESC and BEL and \n for the newline; the
    // backslash and spaces stay as they are.
    EXPECT_NE(r.output.find("evil\\x1B[2J\\x07\\nffff  forged"), std::string::npos) << command << ": " << r.output;
  }
}

TEST_F(Tool, VerifyDoubtsExactlyTheDamagedMember) {
  std::string text;
  // Numbers i*37 mod 1009 vary enough that each member's compressed stream is long enough to
  // damage at offsets up to 200.
  for (int i = 0; i < 3000; ++i) text += std::to_string(i * 37 % 1009) + (i % 9 ? "," : "\n");
  const std::string archive = dir + "/a.dat", digests = archive + ".sha256";
  struct Stored {
    const char* name;
    uint32_t word;
  };
  // One member per coding word, each in its own folder.
  const Stored stored[] = {{"zlib\\z.txt", cfl::kZlib},
                           {"lzo\\l.txt", cfl::kLZO1X},
                           {"delta\\d.txt", cfl::kDelta8 | cfl::kZlib},
                           {"none\\s.txt", cfl::kNone}};
  CFLWriter* w = CFLWriter::create(archive.c_str());
  ASSERT_NE(w, nullptr);
  for (const Stored& m : stored) w->add(m.name, text.data(), uint32_t(text.size()), m.word);
  ASSERT_TRUE(w->finish(cfl::kNone));  // a plain directory, so the test can edit sizes in it
  const std::string clean = readAll(archive);
  CFL reader;
  ASSERT_TRUE(reader.open(archive.c_str()));
  // record(name) is 4 bytes past memberPosition, where the stored size of the member's data sits;
  // flips at +40, +100 and +200 land in the data after it.
  auto record = [&](const char* name) { return size_t(reader.memberPosition(name)) + 4; };

  // The --sha256 listing is used as the digest file, so list must print it in the form verify
  // reads.
  Result list = run("list --sha256 '" + archive + "'");
  ASSERT_EQ(list.status, 0) << list.output;
  const std::string listed = list.output;

  struct Case {
    const char* what;
    bool withDigests;
    // damage edits copies of the archive bytes and the digest text; cases that damage nothing
    // leave both untouched.
    std::function<void(std::string& bytes, std::string& sums)> damage;
    const char* doubted;  // the one member doubted, null for none
    const char* says;
  };
  const std::vector<Case> cases = {
      {"clean, no digest file", false, [](std::string&, std::string&) {}, nullptr, ""},
      {"clean, with its digests", true, [](std::string&, std::string&) {}, nullptr, ""},
      {"zlib member, byte flipped", false,
       [&](std::string& b, std::string&) { b[record("zlib\\z.txt") + 40] ^= 0x10; }, "zlib\\z.txt",
       "zlib stream"},
      {"zlib member longer than its stored size", false,
       [&](std::string& b, std::string&) {
         // Stored size 1000 in the record and in the directory: the reader keeps 1000 bytes.
         const size_t at = record("zlib\\z.txt");
         // 0xE8 0x03 0 0 is 1000 written little-endian.
         b[at] = char(0xE8), b[at + 1] = 0x03, b[at + 2] = 0, b[at + 3] = 0;
         // rfind finds the last copy of the name, the one in the directory that finish writes
         // after the member data; the entry's stored size sits 14 bytes before its name.
         const size_t entry = b.rfind("zlib\\z.txt") - 14;
         b[entry] = char(0xE8), b[entry + 1] = 0x03, b[entry + 2] = 0, b[entry + 3] = 0;
       },
       "zlib\\z.txt", "zlib stream runs past its stored size"},
      {"LZO1X member, byte flipped", true,
       [&](std::string& b, std::string&) { b[record("lzo\\l.txt") + 200] ^= 0x01; }, "lzo\\l.txt", ""},
      {"delta member, byte flipped", false,
       [&](std::string& b, std::string&) { b[record("delta\\d.txt") + 40] ^= 0x10; }, "delta\\d.txt",
       "zlib stream"},
      {"stored member, byte flipped", true,
       [&](std::string& b, std::string&) { b[record("none\\s.txt") + 100] ^= 0x01; }, "none\\s.txt",
       "SHA-256 differs"},
      {"digest file disagrees", true,
       [](std::string&, std::string& s) { s[s.find("  lzo\\l.txt") - 1] ^= 0x01; }, "lzo\\l.txt",
       "SHA-256 differs"},
      {"member missing from the digest file", true,
       [](std::string&, std::string& s) {
         // A digest line is 64 hex digits, two spaces, the name and a newline, so 64 before the
         // name is the line's start, and the erase takes the line through its newline.
         const size_t at = s.find("  none\\s.txt") - 64;
         s.erase(at, s.find('\n', at) + 1 - at);
       },
       "none\\s.txt", "not listed"},
  };
  // Each case starts from the clean archive and listing; the digest file is removed and written
  // back only when the case wants one, so no case sees an earlier one's file.
  for (const Case& c : cases) {
    std::string bytes = clean, sums = listed;
    c.damage(bytes, sums);
    writeAll(archive, bytes);
    std::remove(digests.c_str());
    if (c.withDigests) writeAll(digests, sums);
    const Result r = run("verify '" + archive + "'");
    // Status 1 exactly when a member is doubted, 0 otherwise.
    EXPECT_EQ(r.status, c.doubted ? 1 : 0) << c.what << "\n" << r.output;
    size_t failed = 0;
    // Searching again from at + 1 counts each FAILED line once.
    for (size_t at = r.output.find("FAILED  "); at != std::string::npos; at = r.output.find("FAILED  ", at + 1))
      ++failed;
    EXPECT_EQ(failed, c.doubted ? 1u : 0u) << c.what << "\n" << r.output;
    if (c.doubted) {
      EXPECT_NE(r.output.find(std::string("FAILED  ") + c.doubted + ": " + c.says), std::string::npos)
          << c.what << "\n" << r.output;
    }
  }
}

// A directory cut at an entry boundary: its zlib stream goes on past the stored size, so the
// reader takes it (and loses a member without a word); verify does not.
TEST_F(Tool, VerifyChecksTheDirectoryToo) {
  const std::string archive = dir + "/a.dat";
  CFLWriter* w = CFLWriter::create(archive.c_str());
  ASSERT_NE(w, nullptr);
  // The two members are stored uncompressed, so only the zlib directory can carry the damage.
  w->add("older", "one", 3, cfl::kNone);
  w->add("newer", "two", 3, cfl::kNone);
  ASSERT_TRUE(w->finish(cfl::kZlib));
  ASSERT_EQ(run("verify '" + archive + "'").status, 0);
  std::string bytes = readAll(archive);
  auto le32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  };
  // le32 reads four bytes little-endian; offset 4 holds the directory's position and offset 8 its
  // stored size.
  const size_t dirOffset = le32(4);
  // 19 is one entry: 14 bytes plus the five letters of older.
  const uint32_t cut = le32(8) - (14 + 5);  // without the entry of "older", stored last
  // The shortened size is written at offset 8 and at 8 bytes into the directory so the two copies
  // agree.
  for (size_t at : {size_t(8), dirOffset + 8})
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(cut >> (8 * i));
  writeAll(archive, bytes);
  const Result r = run("verify '" + archive + "'");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("FAILED  the directory: zlib stream runs past its stored size"),
            std::string::npos) << r.output;
  // newer, whose entry lies before the cut, must still be reported ok.
  EXPECT_NE(r.output.find("ok      newer"), std::string::npos) << r.output;
}

TEST_F(Tool, ExtractNeverWritesThroughALink) {
  const std::string archive = dir + "/a.dat";
  CFLWriter* w = CFLWriter::create(archive.c_str());
  ASSERT_NE(w, nullptr);
  for (const char* name : {"sub\\x.txt", "file.txt", "fine\\ok.txt"}) w->add(name, "new", 3, 0);
  std::string deep;
  // 3000 folders of d plus a file name goes far past the 64-folder limit that extract is expected
  // to enforce.
  for (int i = 0; i < 3000; ++i) deep += "d\\";
  w->add((deep + "f").c_str(), "deep", 4, 0);
  ASSERT_TRUE(w->finish(0));

  // The target holds a link to a folder outside and one to a file outside.
  for (const char* d : {"/out", "/outside"}) ASSERT_EQ(mkdir((dir + d).c_str(), 0755), 0);
  writeAll(dir + "/victim.txt", "old");
  // out/sub links to a folder outside the target and out/file.txt to a file outside it.
  ASSERT_EQ(symlink((dir + "/outside").c_str(), (dir + "/out/sub").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/victim.txt").c_str(), (dir + "/out/file.txt").c_str()), 0);

  const Result r = run("extract '" + archive + "' -C '" + dir + "/out'");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_FALSE(exists(dir + "/outside/x.txt"));
  EXPECT_EQ(readAll(dir + "/victim.txt"), "old");
  // sub\x.txt would be written through the sub link, so extract must refuse it.
  EXPECT_NE(r.output.find("refusing member 'sub\\x.txt'"), std::string::npos) << r.output;
  // A link at a member's own name is replaced by the member, never written through.
  EXPECT_EQ(r.output.find("refusing member 'file.txt'"), std::string::npos) << r.output;
  EXPECT_EQ(readAll(dir + "/out/file.txt"), "new");
  struct stat st {};
  // lstat does not follow links, so S_ISREG proves the link itself was replaced by a regular file.
  EXPECT_TRUE(lstat((dir + "/out/file.txt").c_str(), &st) == 0 && S_ISREG(st.st_mode));
  // The name 3000 folders deep is refused before a single folder is made.
  EXPECT_NE(r.output.find("deeper than 64 folders"), std::string::npos) << r.output;
  EXPECT_FALSE(exists(dir + "/out/d"));
  EXPECT_EQ(readAll(dir + "/out/fine/ok.txt"), "new");
  std::string left;
  // The names are joined in a fixed order; file.txtfinesub means all three are present, sub still
  // as the link.
  for (const char* name : {"file.txt", "fine", "sub"}) left += exists(dir + "/out/" + name) ? name : "";
  EXPECT_EQ(left, "file.txtfinesub");
  // ls -A counts hidden names too, so exactly three entries means no temporary file was left.
  EXPECT_EQ(system(("test $(ls -A '" + dir + "/out' | wc -l) -eq 3").c_str()), 0);  // no temporary file left
}

}  // namespace
