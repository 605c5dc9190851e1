// Archive members through CFLFile and CFile, the packed loader, modules and the ANSI text.
#include <gtest/gtest.h>
#include <lzo/lzo1x.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diag/hrmemio.h"
#include "files/archive.h"
#include "files/cfile.h"
#include "files/cflfile.h"
#include "files/members.h"
#include "files/packed.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = uint8_t((i / 7) ^ (x >> 28));  // compressible but not trivial
  }
  return b;
}

// A headerless LZO1X stream, as ".pak" members hold.
Bytes lzoStream(const Bytes& payload) {
  Bytes out(payload.size() + payload.size() / 16 + 64 + 3);
  std::vector<uint8_t> work(LZO1X_999_MEM_COMPRESS);
  lzo_uint length = out.size();
  EXPECT_EQ(lzo1x_999_compress(payload.data(), payload.size(), out.data(), &length, work.data()),
            LZO_E_OK);
  out.resize(length);
  return out;
}

const Bytes& picture() {
  static const Bytes b = pattern(256000, 1);
  return b;
}
const Bytes& module() {
  static const Bytes b = pattern(3000, 2);
  return b;
}

std::string ansiText() {
  std::string s;
  while (s.size() < members::kAnsiTextBytes) s += "\x1b[1;31m\xdb\xdb\x1b[0m \r\n";
  s.resize(members::kAnsiTextBytes);
  return s;
}

struct Fixture {
  Bytes picturePak, modulePak, truncatedPak;
};

// Builds the test archive once per process and opens it as the program's archive. Members are
// read from the file on demand, so it stays until the process that made it ends.
pid_t g_fixtureOwner = 0;
std::string g_fixturePath;

const Fixture& openFixture() {
  static Fixture fx;
  static bool opened = false;
  if (opened) return fx;
  EXPECT_TRUE(initDecruncher());
  fx.picturePak = lzoStream(picture());
  fx.modulePak = lzoStream(module());
  fx.truncatedPak.assign(fx.picturePak.begin(), fx.picturePak.begin() + fx.picturePak.size() / 2);
  g_fixturePath = testing::TempDir() + "members_" + std::to_string(getpid()) + ".dat";
  CFLWriter* w = CFLWriter::create(g_fixturePath.c_str());
  EXPECT_NE(w, nullptr);
  const std::string ansi = ansiText();
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  w->add("dat\\ansi.txt", ansi.data(), uint32_t(ansi.size()), cfl::kZlib);
  w->add("tex\\pic.pak", fx.picturePak.data(), uint32_t(fx.picturePak.size()), cfl::kNone);
  w->add("tex\\cut.pak", fx.truncatedPak.data(), uint32_t(fx.truncatedPak.size()), cfl::kNone);
  w->add("dat\\mod.pak", fx.modulePak.data(), uint32_t(fx.modulePak.size()), cfl::kBest);
  w->add("dat\\bytes", bytes, sizeof bytes, cfl::kDelta8 | cfl::kLZO1X);
  w->add("dat\\empty", "", 0, cfl::kNone);
  EXPECT_TRUE(w->finish(cfl::kBest));
  EXPECT_TRUE(openArchive(g_fixturePath.c_str()));
  g_fixtureOwner = getpid();
  atexit([] {
    if (getpid() == g_fixtureOwner) unlink(g_fixturePath.c_str());  // not in death-test children
  });
  opened = true;
  return fx;
}

class Members : public testing::Test {
 protected:
  void SetUp() override { openFixture(); }
};

void messagesToStderr() {
  setMessageStream(stderr);
  setErrorStream(stderr);
}

TEST_F(Members, CFLFileServesTheWholeMember) {
  CFLFile f("dat\\bytes");
  ASSERT_TRUE(f.isOpen());
  EXPECT_EQ(f.size(), 6);
  EXPECT_STREQ(f.name(), "dat\\bytes");
  mbinfile& m = f.file();
  EXPECT_EQ(m.mode(), 5u);  // read-only, seekable
  EXPECT_EQ(m.getSize(), 6);
  EXPECT_EQ(m.readU32(), 0x04030201u);
  EXPECT_EQ(m.readU16(), 0x0605);
  EXPECT_TRUE(m.eof());
  EXPECT_EQ(m.write("x", 1), 0);

  // Reopening replaces; failures leave it closed.
  EXPECT_FALSE(f.open("dat\\empty"));  // size 0 cannot be opened
  EXPECT_FALSE(f.isOpen());
  EXPECT_EQ(f.file().getSize(), 0);
  EXPECT_FALSE(f.open("dat\\missing"));
  EXPECT_FALSE(f.open("DAT\\BYTES"));
  EXPECT_TRUE(f.open("tex\\pic.pak"));
  EXPECT_EQ(f.size(), int32_t(openFixture().picturePak.size()));
}

TEST_F(Members, CFileReadsAndReopens) {
  CFile f;
  uint8_t buf[16] = {};
  EXPECT_EQ(f.read(buf, 4), 0);  // nothing attached
  ASSERT_TRUE(f.open("dat\\bytes", 0));
  EXPECT_EQ(f.read(buf, 4), 4);
  EXPECT_EQ(f.read(buf + 4, 16), 2);
  EXPECT_EQ(buf[5], 6);
  EXPECT_FALSE(f.open("dat\\missing"));
  ASSERT_NE(f.file(), nullptr);  // stays attached after a failed open
  EXPECT_EQ(f.read(buf, 4), 0);
  f.close();
  EXPECT_EQ(f.file(), nullptr);
}

TEST_F(Members, CFileRejectsOtherTypes) {
  EXPECT_EXIT(
      {
        messagesToStderr();
        CFile f;
        f.open("dat\\bytes", 1);
      },
      testing::ExitedWithCode(1),
      "\nASSERT\\(\\): File: src.cfile, line: [0-9]+, 'invalid CFile::type arg!'");
}

TEST_F(Members, LoadPackedUnpacksIntoTheDestination) {
  Bytes dest(256000 + 16, 0xEE);
  const uint32_t packed = uint32_t(openFixture().picturePak.size());
  EXPECT_TRUE(loadPacked(dest.data(), 256000, "tex\\pic.pak", packed));
  EXPECT_TRUE(std::equal(picture().begin(), picture().end(), dest.begin()));
  EXPECT_EQ(dest[256000], 0xEE);
}

TEST_F(Members, LoadPackedEndsTheProcessOnBadData) {
  const uint32_t packed = uint32_t(openFixture().picturePak.size());
  std::vector<uint8_t> dest(256000);
  // Larger than the destination: refused instead of written past it.
  EXPECT_EXIT(
      {
        messagesToStderr();
        loadPacked(dest.data(), 255999, "tex\\pic.pak", packed);
      },
      testing::ExitedWithCode(1), "^\n decompression failed!$");
  // The member is shorter than the packed size asked for: only the bytes that arrived are
  // decoded, and the incomplete stream fails.
  EXPECT_EXIT(
      {
        messagesToStderr();
        loadPacked(dest.data(), 256000, "tex\\cut.pak", packed);
      },
      testing::ExitedWithCode(1), "^\n decompression failed!$");
  EXPECT_EXIT(
      {
        messagesToStderr();
        loadPacked(dest.data(), 256000, "tex\\nope.pak", packed);
      },
      testing::ExitedWithCode(1), "^\n could not open packed file: 'tex.nope.pak'!\n the archive has no member of that name$");
}

struct Captured {
  Bytes data;
  int calls = 0;
};
Captured g_captured;

bool captureModule(const void* block, uint32_t size) {
  const auto* b = static_cast<const uint8_t*>(block);
  g_captured.data.assign(b, b + size);
  ++g_captured.calls;
  return size > 0;
}

TEST_F(Members, LoadModuleHandsTheUnpackedBytesToThePlayer) {
  const uint32_t packed = uint32_t(openFixture().modulePak.size());
  setModuleLoader(nullptr);
  EXPECT_FALSE(loadModule("dat\\mod.pak", 5000, packed));  // no player attached

  g_captured = {};
  setModuleLoader(captureModule);
  EXPECT_EQ(moduleLoader(), &captureModule);
  // The block is larger than the module: the player gets only the bytes unpacked.
  EXPECT_TRUE(loadModule("dat\\mod.pak", 5000, packed));
  EXPECT_EQ(g_captured.calls, 1);
  EXPECT_EQ(g_captured.data, module());
  EXPECT_FALSE(loadModule("dat\\mod.pak", 5000, packed, [](const void*, uint32_t) {
    return false;
  }));
  setModuleLoader(nullptr);
}

TEST_F(Members, AnsiTextIsPrintedRaw) {
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  setMessageStream(out);
  printAnsiText();
  setMessageStream(nullptr);
  std::string printed(2000, '\0');
  rewind(out);
  printed.resize(fread(printed.data(), 1, printed.size(), out));
  fclose(out);
  EXPECT_EQ(printed, ansiText());  // escape codes and all, byte for byte
}

TEST_F(Members, AShortAnsiTextPrintsOnlyItsBytes) {
  EXPECT_EXIT(
      {
        messagesToStderr();
        const std::string path = testing::TempDir() + "short_ansi_" + std::to_string(getpid());
        CFLWriter* w = CFLWriter::create(path.c_str());
        w->add("dat\\ansi.txt", "short text", 10, 0);
        w->finish(0);
        openArchive(path.c_str());
        printAnsiText();
        unlink(path.c_str());
        exit(0);
      },
      testing::ExitedWithCode(0), "^short text$");
}

}  // namespace
