// CFL3 writer and reader: the exact format, lookups, overrides, appended archives and damage.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cfl/cfl.h"
#include "cfl/regularfile.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(const char* s) { return Bytes(s, s + strlen(s)); }

// A path unique to the running test (ctest runs tests in parallel).
std::string tempPath(const char* tag) {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  return testing::TempDir() + "cfl_" + info->name() + "_" + tag + "_" +
         std::to_string(getpid());
}

void writeFile(const std::string& path, const Bytes& b) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!b.empty()) fwrite(b.data(), 1, b.size(), f);
  fclose(f);
}

Bytes readFile(const std::string& path) {
  Bytes b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return b;
  int c;
  while ((c = fgetc(f)) != EOF) b.push_back(uint8_t(c));
  fclose(f);
  return b;
}

struct Member {
  const char* name;
  Bytes data;
  uint32_t word;
};

std::string build(const char* tag, const std::vector<Member>& members, uint32_t dirWord = 0) {
  const std::string path = tempPath(tag);
  CFLWriter* w = CFLWriter::create(path.c_str());
  EXPECT_NE(w, nullptr);
  for (const Member& m : members) {
    bool ok = false;
    w->add(m.name, m.data.data(), uint32_t(m.data.size()), m.word, &ok);
    EXPECT_TRUE(ok) << m.name;
  }
  EXPECT_TRUE(w->finish(dirWord));
  return path;
}

Bytes load(CFL& cfl, const char* name) {
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> block(cfl.loadMember(name, size));
  if (!block) return {};
  return Bytes(block.get(), block.get() + size);
}

void putLE32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(Writer, ProducesTheExactLayout) {
  const std::string path = build("exact", {{"a", text("xyz"), 0}, {"bc", text("hello"), 0}});
  const Bytes expected = {
      'C', 'F', 'L', '3', 28, 0, 0, 0, 31, 0, 0, 0,                  // magic, dir offset, size
      3, 0, 0, 0, 'x', 'y', 'z',                                     // record of "a"
      5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o',                           // record of "bc"
      0, 0, 0, 0, 31, 0, 0, 0,                                       // dir word, packed length
      5, 0, 0, 0, 19, 0, 0, 0, 0, 0, 0, 0, 2, 0, 'b', 'c',           // newest entry first
      3, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 1, 0, 'a',                //
      75, 0, 0, 0, '3', 'C', 'F', 'L'};                              // trailer
  EXPECT_EQ(readFile(path), expected);
}

TEST(Writer, ResolvesBestInTheStoredWords) {
  Bytes smooth(20000);
  for (size_t i = 0; i < smooth.size(); ++i) smooth[i] = uint8_t(i / 50);
  const std::string path =
      build("best", {{"smooth", smooth, 0x0001FFFF}, {"tiny", text("q"), 0xFFFF}}, 0xFFFF);
  CFL cfl;
  ASSERT_TRUE(cfl.open(path.c_str()));
  EXPECT_EQ(cfl.memberWord("smooth") & 0xFFFF0000u, cfl::kDelta8);
  EXPECT_NE(cfl.memberWord("smooth") & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(cfl.memberWord("tiny"), cfl::kNone);
  // The directory word on disk is resolved too.
  const Bytes raw = readFile(path);
  const uint32_t dirOffset = raw[4] | raw[5] << 8 | raw[6] << 16 | raw[7] << 24;
  const uint32_t dirWord = raw[dirOffset] | raw[dirOffset + 1] << 8;
  EXPECT_NE(dirWord, 0xFFFFu);
  EXPECT_EQ(load(cfl, "smooth"), smooth);
}

TEST(Reader, LooksUpReadsAndDescribesMembers) {
  Bytes big(30000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * i >> 7);
  const std::string path = build("lookup", {{"tex\\Pic.tga", big, cfl::kDelta8 | cfl::kZlib},
                                            {"dat\\b.bin", text("0123456789"), cfl::kLZO1X},
                                            {"dat\\empty", {}, cfl::kNone}},
                                 cfl::kZlib);
  CFL cfl;
  ASSERT_TRUE(cfl.open(path.c_str()));
  EXPECT_EQ(cfl.memberCount(), 3u);
  EXPECT_TRUE(cfl.exists("tex\\Pic.tga"));
  EXPECT_FALSE(cfl.exists("tex\\pic.tga"));  // names are matched byte for byte
  EXPECT_FALSE(cfl.exists("tex/Pic.tga"));
  EXPECT_EQ(cfl.memberSize("tex\\Pic.tga"), big.size());
  EXPECT_EQ(cfl.memberSize("missing"), 0u);
  EXPECT_EQ(load(cfl, "tex\\Pic.tga"), big);
  EXPECT_EQ(load(cfl, "dat\\b.bin"), text("0123456789"));

  uint32_t size = 1;
  uint8_t* empty = cfl.loadMember("dat\\empty", size);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(size, 0u);
  delete[] empty;
  EXPECT_EQ(cfl.loadMember("missing", size), nullptr);
  EXPECT_EQ(size, 0u);

  char buffer[8] = {};
  EXPECT_EQ(cfl.read("dat\\b.bin", buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer), "0123");
  EXPECT_EQ(cfl.read("missing", buffer, 4), 0u);

  EXPECT_STREQ(cfl.compressorDescription("tex\\Pic.tga"), cfl::handlerDescription(cfl::kZlib));
  EXPECT_STREQ(cfl.preprocessorDescription("tex\\Pic.tga"), "8-bit delta encoding");
  EXPECT_STREQ(cfl.thirdStageDescription("tex\\Pic.tga"), "No compression");
  EXPECT_EQ(cfl.compressorDescription("missing"), nullptr);

  // The member stream stands at the first packed byte, after the 4-byte length.
  uint32_t packed = 0;
  ASSERT_TRUE(cfl.packedSize("dat\\b.bin", packed));
  FILE* f = cfl.memberStream("dat\\b.bin");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ftello(f), cfl.memberPosition("dat\\b.bin") + 4);
  Bytes stored(packed);
  EXPECT_EQ(fread(stored.data(), 1, packed, f), packed);
  fclose(f);
  const CFLRecord decoded = cfl::decodeBlock(stored.data(), packed, cfl.memberWord("dat\\b.bin"));
  EXPECT_EQ(Bytes(decoded.data.get(), decoded.data.get() + decoded.size), text("0123456789"));
}

TEST(Reader, LaterArchivesAndLaterEntriesOverride) {
  const std::string first = build("first", {{"m", text("one"), cfl::kZlib},
                                            {"keep", text("kept"), cfl::kNone}});
  const std::string second = build("second", {{"m", text("two-two"), cfl::kLZO1X},
                                              {"dup", text("added first"), cfl::kNone},
                                              {"dup", text("added second"), cfl::kZlib}});
  CFL cfl;
  ASSERT_TRUE(cfl.open(first.c_str()));
  EXPECT_EQ(load(cfl, "m"), text("one"));
  ASSERT_TRUE(cfl.open(second.c_str()));
  EXPECT_EQ(cfl.memberCount(), 3u);
  EXPECT_EQ(load(cfl, "m"), text("two-two"));  // read from the second file, decoded as LZO1X
  EXPECT_EQ(cfl.memberWord("m"), cfl::kLZO1X);
  EXPECT_EQ(load(cfl, "keep"), text("kept"));
  // The writer lists the newest entry first, so the entry parsed last is the one added first.
  EXPECT_EQ(load(cfl, "dup"), text("added first"));
}

TEST(Reader, FindsArchivesByOffsetOrThroughTheTrailer) {
  const Bytes archive = readFile(build("inner", {{"x", text("payload"), cfl::kZlib}}));
  const Bytes prefix = text("#!/bin/sh\nexit 0\n# a program with data appended\n");

  Bytes appended = prefix;
  appended.insert(appended.end(), archive.begin(), archive.end());
  const std::string appendedPath = tempPath("appended");
  writeFile(appendedPath, appended);
  CFL cfl;
  ASSERT_TRUE(cfl.open(appendedPath.c_str()));
  EXPECT_EQ(load(cfl, "x"), text("payload"));
  EXPECT_EQ(cfl.memberPosition("x"), int64_t(prefix.size()) + 12);

  // At the given offset the magic is enough; the (damaged) trailer is never looked at.
  Bytes atOffset = appended;
  atOffset.push_back('?');  // the last four bytes are no longer the trailer magic
  const std::string offsetPath = tempPath("offset");
  writeFile(offsetPath, atOffset);
  CFL byOffset;
  EXPECT_FALSE(byOffset.open(offsetPath.c_str(), 0));
  ASSERT_TRUE(byOffset.open(offsetPath.c_str(), int64_t(prefix.size())));
  EXPECT_EQ(load(byOffset, "x"), text("payload"));

  // The same through a caller's stream, which stays open for the member reads.
  FILE* stream = fopen(appendedPath.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  fseek(stream, long(prefix.size()), SEEK_SET);
  CFL viaStream;
  ASSERT_TRUE(viaStream.openStream(stream));
  EXPECT_EQ(load(viaStream, "x"), text("payload"));
  EXPECT_EQ(viaStream.memberStream("x"), stream);
  EXPECT_EQ(ftello(stream), int64_t(prefix.size()) + 16);
}

// The archive is opened once: members come from the open file whatever happens to its name.
TEST(Reader, ReadsFromTheFileItOpenedAfterItsNameIsReplacedOrRemoved) {
  const std::string path = build("kept", {{"a", text("first archive"), cfl::kZlib},
                                          {"b", text("stored as is"), cfl::kNone}});
  CFL cfl;
  ASSERT_TRUE(cfl.open(path.c_str()));
  // A rebuild writes a new file and renames it over the name; an uninstall removes it.
  const std::string rebuilt = build("rebuilt", {{"a", text("second archive"), cfl::kLZO1X}});
  ASSERT_EQ(rename(rebuilt.c_str(), path.c_str()), 0);
  EXPECT_EQ(load(cfl, "a"), text("first archive"));
  ASSERT_EQ(unlink(path.c_str()), 0);
  EXPECT_EQ(load(cfl, "b"), text("stored as is"));
  uint32_t packed = 0;
  ASSERT_TRUE(cfl.packedSize("b", packed));
  EXPECT_EQ(packed, 12u);
  // The member stream is the caller's own, over the same file: closing it leaves the archive's.
  FILE* f = cfl.memberStream("a");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(load(cfl, "a"), text("first archive"));
}

TEST(Writer, AppendsToAnExistingFile) {
  const std::string path = tempPath("host");
  const Bytes host = text("ELF-ish host bytes");
  writeFile(path, host);
  CFLWriter* w = CFLWriter::createAppended(path.c_str());
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w->add("a\\b", "abc", 3, cfl::kLZO1X), 0u);
  EXPECT_TRUE(w->finish(cfl::kNone));
  const Bytes raw = readFile(path);
  EXPECT_EQ(Bytes(raw.begin(), raw.begin() + host.size()), host);
  CFL cfl;
  ASSERT_TRUE(cfl.open(path.c_str()));
  EXPECT_EQ(load(cfl, "a\\b"), text("abc"));
  EXPECT_EQ(CFLWriter::createAppended(tempPath("nonexistent").c_str()), nullptr);
}

TEST(Reader, ZeroEntryDirectory) {
  const std::string path = build("zero", {}, cfl::kBest);
  CFL cfl;
  ASSERT_TRUE(cfl.open(path.c_str()));
  EXPECT_EQ(cfl.memberCount(), 0u);
  EXPECT_FALSE(cfl.exists(""));
}

// --- Damage -------------------------------------------------------------------------------

// A small valid archive: header, one zlib member "m", a None directory; the offsets below are
// fixed by the content.
struct Layout {
  Bytes bytes;
  uint32_t dirOffset, entry;  // directory record position; first entry position
};

Layout validArchive() {
  Layout l;
  l.bytes = readFile(build("base", {{"m", text("member bytes member bytes"), cfl::kZlib}}, 0));
  l.dirOffset = l.bytes[4] | l.bytes[5] << 8 | l.bytes[6] << 16 | l.bytes[7] << 24;
  l.entry = l.dirOffset + 8;
  return l;
}

TEST(Damage, EveryTruncationBeforeTheTrailerIsRefused) {
  const Bytes full = validArchive().bytes;
  const std::string path = tempPath("cut");
  for (size_t n = 0; n < full.size(); ++n) {
    writeFile(path, Bytes(full.begin(), full.begin() + n));
    CFL cfl;
    // Found by its magic at offset 0, the archive does not need its trailer.
    EXPECT_EQ(cfl.open(path.c_str()), n >= full.size() - 8) << n;
  }
}

TEST(Damage, BrokenFieldsFailOpenOrTheMemberRead) {
  struct Case {
    const char* what;
    std::function<void(Layout&)> damage;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"directory offset past the end", [](Layout& l) { putLE32(l.bytes, 4, 0x7FFFFFF0); }, false},
      {"packed directory longer than the file",
       [](Layout& l) { putLE32(l.bytes, l.dirOffset + 4, 0xFFFFFFF0); }, false},
      {"directory size beyond what decodes", [](Layout& l) { putLE32(l.bytes, 8, 0x10000000); },
       false},
      {"directory size cutting an entry", [](Layout& l) { putLE32(l.bytes, 8, 10); }, false},
      {"name length running past the directory",
       [](Layout& l) { l.bytes[l.entry + 12] = 0xFF; }, false},
      {"unknown directory coding", [](Layout& l) { putLE32(l.bytes, l.dirOffset, 0x77); }, false},
      {"no magic and a trailer length past the file",
       [](Layout& l) {
         l.bytes[0] = 'X';
         putLE32(l.bytes, l.bytes.size() - 8, 0x7FFFFFFF);
       },
       false},
      {"member offset past the end", [](Layout& l) { putLE32(l.bytes, l.entry + 4, 0x7FFFFFF0); },
       true},
      {"member record longer than the file", [](Layout& l) { putLE32(l.bytes, 12, 0xFFFFFFFF); },
       true},
      {"stored size larger than the member decodes to",
       [](Layout& l) { putLE32(l.bytes, l.entry, 26); }, true},
      {"stored size of gigabytes", [](Layout& l) { putLE32(l.bytes, l.entry, 0xFFFFFFF0); }, true},
      {"zlib header claiming gigabytes", [](Layout& l) { putLE32(l.bytes, 16, 0xFFFFFFF0); }, true},
      {"unknown member coding", [](Layout& l) { putLE32(l.bytes, l.entry + 8, 0x00500000); },
       true},
  };
  const std::string good = build("good", {{"other", text("still here"), cfl::kNone}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout l = validArchive();
    c.damage(l);
    const std::string path = tempPath("damaged");
    writeFile(path, l.bytes);
    CFL cfl;
    ASSERT_TRUE(cfl.open(good.c_str()));
    EXPECT_EQ(cfl.open(path.c_str()), c.opens);
    // A failed open leaves what was known; a damaged member is refused, not half-read.
    EXPECT_EQ(load(cfl, "other"), text("still here"));
    EXPECT_EQ(cfl.memberCount(), c.opens ? 2u : 1u);
    uint32_t size = 7;
    EXPECT_EQ(cfl.loadMember("m", size), nullptr);
    EXPECT_EQ(size, 0u);
    char buffer[8];
    EXPECT_EQ(cfl.read("m", buffer, sizeof buffer), 0u);
  }
}

TEST(Damage, MissingFilesAndStreamsWithoutAnArchive) {
  CFL cfl;
  EXPECT_FALSE(cfl.open(tempPath("absent").c_str()));
  const std::string path = tempPath("plain");
  writeFile(path, text("just some text, no archive here at all"));
  EXPECT_FALSE(cfl.open(path.c_str()));
  EXPECT_FALSE(cfl.openStream(fopen(path.c_str(), "rb")));  // closes the stream it was given
  EXPECT_EQ(cfl.memberCount(), 0u);
}

// A FIFO would block a plain open until a writer came: it, a folder and a device are refused at
// once. The alarm ends the process if an open ever waits.
TEST(Damage, OnlyRegularFilesOpenAndNothingWaits) {
  const std::string fifo = tempPath("fifo"), folder = tempPath("dir");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  alarm(20);
  const struct {
    const char* path;
    int error;
  } refused[] = {{fifo.c_str(), EINVAL}, {folder.c_str(), EISDIR}, {"/dev/null", EINVAL}};
  for (const auto& r : refused) {
    errno = 0;
    EXPECT_EQ(openRegularFd(r.path), -1) << r.path;
    EXPECT_EQ(errno, r.error) << r.path;
    EXPECT_EQ(openRegularFile(r.path), nullptr) << r.path;
    CFL cfl;
    EXPECT_FALSE(cfl.open(r.path)) << r.path;
  }
  errno = 0;
  EXPECT_EQ(openRegularFd(tempPath("absent").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  alarm(0);

  // A regular file opens, and reads block as usual again.
  const std::string plain = build("plain", {{"m", text("member"), 0}});
  const int fd = openRegularFd(plain.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & (O_NONBLOCK | O_ACCMODE), O_RDONLY);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  close(fd);
  CFL cfl;
  ASSERT_TRUE(cfl.open(plain.c_str()));
  // The archive's name replaced by a FIFO after opening: members still come from the file
  // opened, and nothing waits on the FIFO.
  unlink(plain.c_str());
  ASSERT_EQ(mkfifo(plain.c_str(), 0600), 0);
  alarm(20);
  EXPECT_EQ(load(cfl, "m"), text("member"));
  alarm(0);
  unlink(plain.c_str());
  unlink(fifo.c_str());
  rmdir(folder.c_str());
}

}  // namespace
