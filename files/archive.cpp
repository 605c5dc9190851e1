// The program's one archive instance.
#include "files/archive.h"

#include <lzo/lzoconf.h>

CFL& archive() {
  // Built on first use, destroyed at exit after everything registered later with atexit.
  static CFL instance;
  return instance;
}

bool initDecruncher() { return lzo_init() == LZO_E_OK; }

bool openArchive(const char* path) { return archive().open(path, 0); }

const char* memberFault(const char* name) {
  if (!name || !archive().exists(name)) return "the archive has no member of that name";
  if (archive().memberSize(name) == 0) return "the member is empty";
  return "the member is damaged (it does not decode)";
}
