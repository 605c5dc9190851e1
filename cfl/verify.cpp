// Strict member checks against the coding and the digest file.
#include "cfl/verify.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include "cfl/check.h"
#include "cfl/regularfile.h"
#include "cfl/sha256.h"

namespace cfl {
namespace {

// Only exactly 64 characters of 0-9 and a-f pass, so upper-case hex is refused.
bool isDigest(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

// All state is reset before the file is opened. A failed load therefore leaves no digests, and
// m_haveDigests turns true only after every line has parsed. An absent file (ENOENT) returns true
// with m_haveDigests still false.
bool ArchiveCheck::loadDigests(const std::string& path, std::string& why) {
  m_path = path;
  m_digests.clear();
  m_seen.clear();
  m_haveDigests = false;
  FILE* f = openRegularFile(path.c_str());
  if (!f) {
    if (errno == ENOENT) return true;
    why = "cannot read '" + path + "': " + (errno == EINVAL ? "not a regular file" : strerror(errno));
    return false;
  }
  std::string text;
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  // errno is taken before fclose can change it.
  const int error = ferror(f) ? errno : 0;
  fclose(f);
  if (error) return why = "cannot read '" + path + "': " + strerror(error), false;
  size_t lineNo = 0;
  // Lines split on '\n'. A last line with no newline is still parsed, and a trailing newline adds
  // no empty line because the loop ends when start reaches the size.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    // 67 is 64 digits, two spaces and at least one name character. A blank or shorter line fails.
    if (line.size() < 67 || !isDigest(line.substr(0, 64)) || line.compare(64, 2, "  ") != 0)
      return why = "line " + std::to_string(lineNo) + " of '" + path + "' is not '<SHA-256>  <name>'", false;
    // emplace fails on a name already present, so a name given twice is refused even when both
    // digests agree.
    if (!m_digests.emplace(line.substr(66), line.substr(0, 64)).second)
      return why = "line " + std::to_string(lineNo) + " of '" + path + "' repeats a member", false;
  }
  m_haveDigests = true;
  return true;
}

// The name is marked seen before any check, so unseen() leaves out a member that was checked but
// failed.
CFLRecord ArchiveCheck::member(CFL& archive, const char* name, std::string& why) {
  m_seen[name] = true;
  uint32_t packed = 0;
  FILE* f = archive.packedSize(name, packed) ? archive.memberStream(name) : nullptr;
  if (!f) return why = "record unreadable", CFLRecord{};
  struct stat st {};
  const off_t here = ftello(f);
  // The size is bounded by the bytes left after the stream position before anything is allocated.
  // The arithmetic is done in int64_t so it cannot wrap. Example: a file of 1000 bytes, position
  // 900, packed size 200: 200 > 100, so it is refused.
  if (fstat(fileno(f), &st) != 0 || here < 0 || int64_t(packed) > int64_t(st.st_size) - here) {
    fclose(f);
    return why = "record runs past the end of the file", CFLRecord{};
  }
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[packed]);
  const bool read = fread(bytes.get(), 1, packed, f) == packed;
  fclose(f);
  if (!read) return why = "record unreadable", CFLRecord{};
  CFLRecord decoded = checkBlock(bytes.get(), packed, archive.memberWord(name), archive.memberSize(name), why);
  // With no digest file, the strict decode alone decides.
  if (!decoded || !m_haveDigests) return decoded;
  const auto listed = m_digests.find(name);
  if (listed == m_digests.end()) return why = "not listed in " + m_path, CFLRecord{};
  if (sha256Hex(decoded.data.get(), decoded.size) != listed->second)
    return why = "SHA-256 differs from " + m_path, CFLRecord{};
  return decoded;
}

// m_digests is a std::map, so the names come out sorted by name.
std::vector<std::string> ArchiveCheck::unseen() const {
  std::vector<std::string> names;
  for (const auto& [name, digest] : m_digests)
    if (!m_seen.count(name)) names.push_back(name);
  return names;
}

bool checkDirectory(CFL& archive, std::string& why) {
  uint32_t word = 0, size = 0;
  CFLRecord packed;
  if (!archive.directoryRecord(word, size, packed)) return why = "directory unreadable", false;
  return bool(checkBlock(packed.data.get(), packed.size, word, size, why));
}

// The member callback gets the vector through the context pointer. stable_sort orders by offset
// and keeps the reader's order among equal offsets.
std::vector<MemberInfo> storedMembers(const CFL& archive) {
  std::vector<MemberInfo> list;
  archive.forEachMember(
      [](void* context, const char* name, uint32_t size, uint32_t offset, uint32_t word) {
        static_cast<std::vector<MemberInfo>*>(context)->push_back({name, size, offset, word});
      },
      &list);
  std::stable_sort(list.begin(), list.end(),
                   [](const MemberInfo& a, const MemberInfo& b) { return a.offset < b.offset; });
  return list;
}

}  // namespace cfl
