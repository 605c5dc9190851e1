// What the parts' refusal tests share: a small archive written by the test, the images in it,
// and a child process that plays one part over it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The archive the build generated, which the content tests read.
inline const std::string kShowArchive = QTEST_BINARY_DIR "/quillimar20.dat";

// One member of a test archive, stored uncompressed.
struct TestMember {
  std::string name;
  std::vector<uint8_t> bytes;
};

// An uncompressed top-down TGA of one value: 8 bits with a two-entry grey colour map (every
// pixel index `fill`), or 24/32-bit true colour (every byte `fill`).
std::vector<uint8_t> flatTga(int width, int height, int depth, uint8_t fill);

// A path in /tmp for this process's archive (pid-named, so test binaries can run side by side).
std::string testArchivePath(const char* test);

// Writes the members as an archive at path; false (with a gtest failure) if it cannot.
bool writeTestArchive(const std::string& path, const std::vector<TestMember>& members);

// In a death test's child: messages to standard error, the archive opened (status 3 if it
// cannot be), the part played, status 0 if it returns. `video` first sets up what a part that
// draws needs (SDL, the brightness table, the decruncher, a 320x200 screen).
[[noreturn]] void playPartOver(const std::string& path, void (*part)(), bool video = false);
