// The loaders' file handle: an owning pointer to a CFLFile.
#include "files/cfile.h"

#include "diag/hrmemio.h"
#include "files/cflfile.h"

namespace {
constexpr const char* kSelf = "src\\cfile";
}

CFile::~CFile() { close(); }

bool CFile::open(const char* name, int type) {
  if (type != 0) assertFailed(kSelf, __LINE__, "invalid CFile::type arg!");
  // Any earlier member is closed before a new CFLFile replaces it, so the handle never holds two.
  close();
  // The CFLFile stays attached even if open fails, which is why read also checks isOpen.
  m_file = new (kSelf, __LINE__, "cflfile") CFLFile;
  return m_file->open(name);
}

int32_t CFile::read(void* buffer, int32_t count) {
  if (!m_file || !m_file->isOpen()) return 0;
  return m_file->file().read(buffer, count);
}

void CFile::close() {
  if (!m_file) return;
  m_file->close();
  delete m_file;
  m_file = nullptr;
}
