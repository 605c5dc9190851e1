// Proving an archive whole: every member decoded strictly (cfl/check.h) and, when a digest file
// lies beside the archive, held to its SHA-256. `cfl verify` prints a verdict per member; the
// show refuses an archive at start on the first fault.
//
// The digest file ARCHIVE.sha256 has one line per member, '<64 lower-case hex digits>  <name>',
// as `cfl list --sha256` prints and mkdata writes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cfl/cfl.h"

namespace cfl {

class ArchiveCheck {
 public:
  // Reads the digest file at `path`. True when it is absent (nothing to hold the members to) or
  // read whole; false with `why` when it is there but unreadable or has a line of another form.
  bool loadDigests(const std::string& path, std::string& why);
  bool haveDigests() const { return m_haveDigests; }

  // Reads the member's record and decodes it strictly, then compares its digest when there is
  // a digest file (a member it does not list is a fault too). Returns the decoded member, or a
  // failed record with `why` set.
  CFLRecord member(CFL& archive, const char* name, std::string& why);
  // Names the digest file lists that no checked member had (call after checking every member).
  std::vector<std::string> unseen() const;

 private:
  std::string m_path;
  std::map<std::string, std::string> m_digests;  // name -> digest
  std::map<std::string, bool> m_seen;
  bool m_haveDigests = false;
};

// The packed directory of the archive opened last, held to the same strict decoding. False with
// `why` set.
bool checkDirectory(CFL& archive, std::string& why);

// The members in the order they were stored (the reader keeps them newest first).
struct MemberInfo {
  std::string name;
  uint32_t size, offset, word;
};
std::vector<MemberInfo> storedMembers(const CFL& archive);

}  // namespace cfl
