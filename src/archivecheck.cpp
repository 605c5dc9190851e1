// The start-up check of the archive, with the show's readers for the members' content.
#include "src/archivecheck.h"

#include <cstring>

#include "diag/hrmemio.h"
#include "diag/printable.h"
#include "display/sdlptc_surface.h"
#include "files/archive.h"
#include "cfl/verify.h"
#include "files/integrity.h"
#include "files/members.h"
#include "platform/modplayer.h"
#include "src/toolkit/fatal.h"

namespace {

// Compares case-insensitively on the name's side only: "SKY.TGA" matches ".tga", but `tail` itself
// must be given in lower case.
bool endsWith(const char* name, const char* tail) {
  const size_t n = strlen(name), t = strlen(tail);
  if (n < t) return false;
  for (size_t i = 0; i < t; ++i) {
    char c = name[n - t + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

bool moduleContent(const char* name, const uint8_t* data, size_t size, std::string& why) {
  // Members other than the two modules pass here; the comma expression below sets `why` and
  // returns false in one statement.
  if (strcmp(name, members::kModule1.name) != 0 && strcmp(name, members::kModule2.name) != 0) return true;
  if (modXmExtent(data, size) == 0) return why = "is not a whole XM module", false;
  return true;
}

bool isImage(const char* name) { return endsWith(name, ".tga") || endsWith(name, ".bmp") || endsWith(name, ".png"); }

}  // namespace

void checkArchiveWhole(const std::string& dataPath) {
  const std::string fault = archiveFault(archive(), dataPath + ".sha256", moduleContent);
  // An empty fault means every check passed; otherwise the fault is logged with the printable path
  // before the program ends.
  if (fault.empty()) return;
  logMessage("Damaged data file '%s': %s!\n", printable(dataPath).c_str(), fault.c_str());
  endProgram();
}

void checkArchiveImages(const std::string& dataPath) {
  for (const cfl::MemberInfo& m : cfl::storedMembers(archive())) {
    // Only names ending in .tga, .bmp or .png are decoded; other members are skipped here.
    if (!isImage(m.name.c_str())) continue;
    _qelSurface image;
    // The readers the parts load with, tried in their order.
    if (image.load(m.name.c_str(), MEM_SYSTEM)) {
      // A decoded image is released at once, since only whether it loads matters.
      image.free();
      continue;
    }
    const std::string text = "\nDamaged data file '" + printable(dataPath) + "': member '" + printable(m.name) +
                             "': is not an image the show can read!";
    failConsole(text.c_str());
  }
}
