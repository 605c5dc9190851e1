// An archive member held whole in memory.
#include "files/cflfile.h"

#include <climits>

#include "diag/hrmemio.h"
#include "files/archive.h"

namespace {
constexpr const char* kSelf = "src\\cflfile";
// Slack after the member, as every reader of members allocates it.
constexpr int32_t kSlack = 128;
}  // namespace

CFLFile::CFLFile(const char* name) { open(name); }

CFLFile::~CFLFile() { close(); }

bool CFLFile::open(const char* name) {
  close();
  CFL& cfl = archive();
  if (!name || !cfl.exists(name)) return false;
  // Sizes are signed in the file interface: a stored size above 2 GiB - 128 counts as "0 or less".
  const uint32_t stored = cfl.memberSize(name);
  if (stored == 0 || stored > uint32_t(INT32_MAX - kSlack)) return false;
  const int32_t size = int32_t(stored);

  m_buffer = static_cast<uint8_t*>(
      checkedMalloc(size_t(size) + kSlack, kSelf, __LINE__, "CFLFile::m_buffer"));
  if (!m_buffer) return false;
  if (cfl.read(name, m_buffer, uint32_t(size) + kSlack) != uint32_t(size)) {
    close();
    return false;
  }
  m_file.open(m_buffer, size, 0);
  m_name = name;
  m_size = size;
  return true;
}

void CFLFile::close() {
  m_file.close();
  checkedFree(m_buffer, kSelf, __LINE__);
  m_buffer = nullptr;
  m_size = 0;
  m_name = nullptr;
}
