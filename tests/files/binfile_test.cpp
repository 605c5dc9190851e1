// binfile over memory (fixed and growable) and over operating-system files.
#include "files/binfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(MemoryFile, ReadsAndSeeksClampToTheBlock) {
  uint8_t block[20];
  for (int i = 0; i < 20; ++i) block[i] = uint8_t(i);
  mbinfile f;
  ASSERT_TRUE(f.open(block, 20));
  EXPECT_EQ(f.mode(), 5u);

  uint8_t buf[10] = {};
  EXPECT_EQ(f.seek(16), 16);
  EXPECT_EQ(f.read(buf, 10), 4);  // 4 bytes before the end
  EXPECT_EQ(buf[0], 16);
  EXPECT_EQ(buf[3], 19);
  EXPECT_EQ(f.tell(), 20);
  EXPECT_TRUE(f.eof());
  EXPECT_EQ(f.read(buf, 10), 0);

  EXPECT_EQ(f.seek(-5), 0);
  EXPECT_EQ(f.seek(20 + 100), 20);
  EXPECT_EQ(f.seekFromEnd(-3), 17);
  EXPECT_EQ(f.skip(-100), 0);
  EXPECT_EQ(f.skip(7), 7);
  EXPECT_EQ(f.skip(INT32_MAX), 20);  // no wrap-around

  // Read-only: no writes, no resizing.
  EXPECT_EQ(f.write("zz", 2), 0);
  EXPECT_EQ(f.setSize(5), 20);
  EXPECT_EQ(block[0], 0);
  bool ok = true;
  EXPECT_FALSE(f.writeU32(1, ok));
  EXPECT_FALSE(ok);
}

TEST(MemoryFile, TypedReadsAreLittleEndianAndZeroFillShortReads) {
  uint8_t block[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  mbinfile f;
  f.open(block, sizeof block);
  EXPECT_EQ(f.readU8(), 0x11);
  EXPECT_EQ(f.readU16(), 0x3322);
  bool ok = false;
  EXPECT_EQ(f.readU32(ok), 0x77665544u);
  EXPECT_TRUE(ok);
  f.seek(5);
  EXPECT_EQ(f.readU32(ok), 0x7766u);  // two bytes left: the low half, high half 0
  EXPECT_FALSE(ok);
  EXPECT_TRUE(f.eof());
  EXPECT_EQ(f.readU16(ok), 0);
  EXPECT_FALSE(ok);
}

TEST(MemoryFile, WritableBlockDoesNotGrow) {
  uint8_t block[6] = {};
  mbinfile f;
  f.open(block, 6, mbinfile::OPEN_WRITABLE);
  EXPECT_EQ(f.mode(), 7u);
  f.writeU16(0xBEEF).writeU8(0x01);
  EXPECT_EQ(block[0], 0xEF);
  EXPECT_EQ(block[1], 0xBE);
  EXPECT_EQ(block[2], 0x01);
  EXPECT_EQ(f.write("abcdef", 6), 3);  // only what is left
  EXPECT_EQ(f.getSize(), 6);
  EXPECT_EQ(memcmp(block + 3, "abc", 3), 0);
  bool ok = true;
  EXPECT_FALSE(f.writeU8(9, ok));
  EXPECT_FALSE(ok);
}

TEST(MemoryFile, OwnedBlockIsFreedOnClose) {
  // Under the sanitizer build a leak or a double free here is reported.
  auto* block = static_cast<uint8_t*>(malloc(16));
  mbinfile f;
  f.open(block, 16, mbinfile::OPEN_OWNED | mbinfile::OPEN_WRITABLE);
  f.writeU32(7);
  f.close();
  EXPECT_EQ(f.mode(), 0u);
  EXPECT_EQ(f.getSize(), 0);
  EXPECT_EQ(f.tell(), 0);
}

TEST(MemoryFile, GrowableKeepsTheOwnerCurrent) {
  uint8_t* buffer = nullptr;
  int32_t size = 0;
  {
    mbinfile f;
    ASSERT_TRUE(f.openGrowable(&buffer, &size, 64));
    EXPECT_EQ(f.mode(), 15u);
    f.writeU32(0x04030201).writeU32(0x08070605);
    EXPECT_EQ(size, 8);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[7], 8);

    // Growing past the capacity reallocates and zeroes the new bytes.
    std::string big(200, 'x');
    EXPECT_EQ(f.write(big.data(), 200), 200);
    EXPECT_EQ(size, 208);
    EXPECT_EQ(f.setSize(300), 300);
    EXPECT_EQ(size, 300);
    EXPECT_EQ(buffer[207], 'x');
    for (int i = 208; i < 300; ++i) ASSERT_EQ(buffer[i], 0) << i;

    // Shrinking pulls the position back; negative sizes count as 0.
    f.seek(300);
    EXPECT_EQ(f.setSize(100), 100);
    EXPECT_EQ(f.tell(), 100);
    EXPECT_EQ(f.setSize(-4), 0);
    EXPECT_EQ(f.tell(), 0);
    EXPECT_EQ(size, 0);
    f.writeU16(0xCAFE);
    f.seek(0);
    EXPECT_EQ(f.readU16(), 0xCAFE);
    // The destructor closes: the owner gets the block trimmed to its size.
  }
  EXPECT_EQ(size, 2);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer[0], 0xFE);
  EXPECT_EQ(buffer[1], 0xCA);
  free(buffer);
}

class OsFile : public testing::Test {
 protected:
  void SetUp() override {
    path = testing::TempDir() + "sbinfile_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
           std::to_string(getpid());
    unlink(path.c_str());
  }
  void TearDown() override { unlink(path.c_str()); }
  std::string path;
};

TEST_F(OsFile, KindsGiveTheirRights) {
  sbinfile f;
  EXPECT_FALSE(f.open(path.c_str(), sbinfile::OPEN_EXISTING_READ));  // not there yet
  EXPECT_FALSE(f.open(path.c_str(), sbinfile::OPEN_EXISTING_RW));
  ASSERT_TRUE(f.open(path.c_str(), sbinfile::OPEN_CREATE_NEW));
  EXPECT_EQ(f.mode(), 15u);
  f.writeU32(0xA1B2C3D4).writeU8(0x5E);
  f.close();
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0700, 0600u);
  EXPECT_EQ(st.st_size, 5);

  EXPECT_FALSE(f.open(path.c_str(), sbinfile::OPEN_CREATE_NEW));  // exists
  EXPECT_FALSE(f.open(path.c_str(), 4));

  ASSERT_TRUE(f.open(path.c_str(), sbinfile::OPEN_EXISTING_READ));
  EXPECT_EQ(f.mode(), 5u);
  EXPECT_EQ(f.getSize(), 5);
  EXPECT_EQ(f.readU32(), 0xA1B2C3D4u);
  EXPECT_EQ(f.write("x", 1), 0);
  EXPECT_EQ(f.setSize(0), 5);
  bool ok = true;
  EXPECT_EQ(f.readU16(ok), 0x5E);
  EXPECT_FALSE(ok);
  f.close();

  ASSERT_TRUE(f.open(path.c_str(), sbinfile::OPEN_CREATE_TRUNC));
  EXPECT_EQ(f.getSize(), 0);
}

// Created files get 0666 less the umask, as any program's (screenshots and frames are made here).
TEST_F(OsFile, CreatedFilesFollowTheUmask) {
  for (const auto& [mask, mode] : {std::pair{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}}) {
    for (const int kind : {sbinfile::OPEN_CREATE_TRUNC, sbinfile::OPEN_CREATE_NEW}) {
      unlink(path.c_str());
      const mode_t old = umask(mode_t(mask));
      sbinfile f;
      const bool opened = f.open(path.c_str(), kind);
      umask(old);
      ASSERT_TRUE(opened);
      struct stat st {};
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, unsigned(mode)) << std::oct << mask << " kind " << kind;
    }
  }
}

// Only regular files open, for reading or writing: a FIFO is refused at once instead of
// blocking the open until a writer or reader comes (the alarm ends the test if it ever waits).
TEST_F(OsFile, FifosAndFoldersAreRefusedAtOnce) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const std::string folder = path + "_dir";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  alarm(20);
  for (const int kind : {sbinfile::OPEN_EXISTING_READ, sbinfile::OPEN_EXISTING_RW, sbinfile::OPEN_CREATE_TRUNC}) {
    sbinfile f;
    errno = 0;
    EXPECT_FALSE(f.open(path.c_str(), kind)) << kind;
    EXPECT_EQ(errno, EINVAL) << kind;
    EXPECT_EQ(f.mode(), 0u);
    errno = 0;
    EXPECT_FALSE(f.open(folder.c_str(), kind)) << kind;
    EXPECT_EQ(errno, EISDIR) << kind;
  }
  alarm(0);
  rmdir(folder.c_str());
}

TEST_F(OsFile, WritesGrowSeeksClampAndSetSizeRereads) {
  sbinfile f;
  ASSERT_TRUE(f.open(path.c_str(), sbinfile::OPEN_CREATE_TRUNC));
  EXPECT_EQ(f.write("hello world", 11), 11);
  EXPECT_EQ(f.getSize(), 11);
  EXPECT_EQ(f.seek(-1), 0);
  EXPECT_EQ(f.seek(50), 11);
  EXPECT_EQ(f.seekFromEnd(-5), 6);
  char buf[8] = {};
  EXPECT_EQ(f.read(buf, 8), 5);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(f.setSize(5), 5);
  f.close();

  ASSERT_TRUE(f.open(path.c_str(), sbinfile::OPEN_EXISTING_RW));
  EXPECT_EQ(f.getSize(), 5);
  f.seek(5);
  EXPECT_EQ(f.write("!", 1), 1);
  EXPECT_EQ(f.getSize(), 6);
  f.seek(0);
  char all[7] = {};
  EXPECT_TRUE(f.readExact(all, 6));
  EXPECT_STREQ(all, "hello!");
  EXPECT_FALSE(f.readExact(all, 1));
}

}  // namespace
