// The start-up check of the whole archive.
#include "files/integrity.h"

#include <lzo/lzo1x.h>

#include <memory>

#include "cfl/verify.h"
#include "diag/printable.h"
#include "files/members.h"
#include "files/packed.h"

namespace {

// A linear search of the packed member table by exact name; it returns null when the name is not
// in the table.
const PackedMember* packedMember(const std::string& name) {
  for (const PackedMember& m : members::kAllPacked)
    if (name == m.name) return &m;
  return nullptr;
}

// A module may be shorter than its block; every other payload fills it.
bool isModule(const PackedMember& m) {
  return m.name == members::kModule1.name || m.name == members::kModule2.name;
}

bool unpackWhole(const PackedMember& m, const CFLRecord& stream, std::unique_ptr<uint8_t[]>& payload,
                 size_t& size, std::string& why) {
  // The stored stream must be exactly the recorded packed size, and any other size fails before
  // unpacking starts.
  if (stream.size != m.packed) {
    why = "is " + std::to_string(stream.size) + " bytes, the show reads exactly " + std::to_string(m.packed);
    return false;
  }
  payload.reset(new uint8_t[m.unpacked]);
  // produced goes in as the room in payload and comes back as the number of bytes written.
  lzo_uint produced = m.unpacked;
  const int result = lzo1x_decompress_safe(stream.data.get(), stream.size, payload.get(), &produced, nullptr);
  if (result == LZO_E_OUTPUT_OVERRUN)
    return why = "unpacks to more than its " + std::to_string(m.unpacked) + "-byte block", false;
  if (result != LZO_E_OK) return why = "its LZO1X stream does not unpack (error " + std::to_string(result) + ")", false;
  // Example: a module that unpacks to 40000 bytes in a 50000-byte block passes, and size becomes
  // 40000. Every other member must fill its block exactly.
  if (produced != m.unpacked && !isModule(m)) {
    why = "unpacks to " + std::to_string(produced) + " bytes, not its " + std::to_string(m.unpacked);
    return false;
  }
  size = produced;
  return true;
}

std::string fault(const std::string& name, const std::string& why) {
  return "member '" + printable(name) + "': " + printable(why);
}

}  // namespace

std::string archiveFault(CFL& archive, const std::string& digestPath, ContentCheck content) {
  cfl::ArchiveCheck check;
  std::string why;
  // The checks run in order, and the first fault ends the whole check with its message. An empty
  // string means the archive passed.
  if (!check.loadDigests(digestPath, why)) return printable(why);
  if (!cfl::checkDirectory(archive, why)) return "the directory: " + printable(why);
  for (const cfl::MemberInfo& m : cfl::storedMembers(archive)) {
    const CFLRecord decoded = check.member(archive, m.name.c_str(), why);
    if (!decoded) return fault(m.name, why);
    const uint8_t* data = decoded.data.get();
    size_t size = decoded.size;
    std::unique_ptr<uint8_t[]> payload;
    // Packed members are checked and handed to content in unpacked form. The text member must have
    // its exact size and hold only text. Other members pass on as decoded.
    if (const PackedMember* packed = packedMember(m.name)) {
      if (!unpackWhole(*packed, decoded, payload, size, why)) return fault(m.name, why);
      data = payload.get();
    } else if (m.name == kAnsiTextName) {
      if (size != kAnsiTextSize)
        return fault(m.name, "is " + std::to_string(size) + " bytes, the text is " + std::to_string(kAnsiTextSize));
      if (!isAnsiText(data, size))
        return fault(m.name, "is not text (it holds control bytes other than the ANSI escapes)");
    }
    // content is optional; when given, it sees each member's final bytes after the checks above.
    if (content && !content(m.name.c_str(), data, size, why)) return fault(m.name, why);
  }
  // This runs only after every stored member has been checked, and it reports just the first
  // digest entry that no member matched.
  for (const std::string& name : check.unseen())
    return "member '" + printable(name) + "' listed in " + printable(digestPath) + " is not in the archive";
  return {};
}
