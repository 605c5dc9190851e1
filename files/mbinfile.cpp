// A binfile over a block of memory: fixed (read-only or writable, owned or not) or growable.
#include <cstdlib>
#include <cstring>

#include "diag/hrmemio.h"
#include "files/binfile.h"

namespace {
// The tag handed, with the line, to the checked allocation calls below.
constexpr const char* kSelf = "src\\mbinfile";
}

mbinfile::~mbinfile() { close(); }

// A negative size opens an empty block. OPEN_WRITABLE allows writes but not resizing, so a write
// past the end is cut to the bytes that fit. OPEN_OWNED makes close release the block with free().
bool mbinfile::open(void* block, int32_t size, uint32_t flags) {
  close();
  m_data = static_cast<uint8_t*>(block);
  m_size = size < 0 ? 0 : size;
  m_capacity = m_size;
  m_position = 0;
  m_mode = (flags & OPEN_WRITABLE) ? (MODE_READ | MODE_WRITE | MODE_SEEK) : (MODE_READ | MODE_SEEK);
  m_owned = (flags & OPEN_OWNED) != 0;
  return true;
}

// The block and its size are borrowed from the caller's variables, which are kept in step as the
// block grows or moves. A null *buffer starts an empty file, and the first write allocates it.
bool mbinfile::openGrowable(uint8_t** buffer, int32_t* size, int32_t increment) {
  close();
  m_ownerBuffer = buffer;
  m_ownerSize = size;
  m_data = *buffer;
  m_size = *buffer && *size > 0 ? *size : 0;
  m_capacity = m_size;
  m_increment = increment > 0 ? increment : 0;
  m_position = 0;
  m_mode = MODE_READ | MODE_WRITE | MODE_SEEK | MODE_RESIZE;
  m_owned = false;
  return true;
}

void mbinfile::close() {
  if (m_ownerBuffer) {
    // Hand the owner a block trimmed to the final size.
    if (m_size == 0) {
      checkedFree(m_data, kSelf, __LINE__);
      m_data = nullptr;
    } else if (m_capacity != m_size) {
      if (void* trimmed = checkedRealloc(m_data, size_t(m_size), kSelf, __LINE__, "mbinfile"))
        m_data = static_cast<uint8_t*>(trimmed);
    }
    *m_ownerBuffer = m_data;
    *m_ownerSize = m_size;
  } else if (m_owned) {
    free(m_data);
  }
  m_data = nullptr;
  m_ownerBuffer = nullptr;
  m_ownerSize = nullptr;
  m_capacity = 0;
  m_increment = 0;
  m_owned = false;
  binfile::close();
}

int32_t mbinfile::read(void* buffer, int32_t count) {
  if (!(m_mode & MODE_READ) || count <= 0) return 0;
  const int32_t left = m_size - m_position;
  const int32_t n = count < left ? count : left;
  if (n <= 0) return 0;
  memcpy(buffer, m_data + m_position, size_t(n));
  m_position += n;
  return n;
}

int32_t mbinfile::write(const void* buffer, int32_t count) {
  if (!(m_mode & MODE_WRITE) || count <= 0) return 0;
  // The file grows to cover the write, capped at INT32_MAX. If growing fails, setSize keeps the
  // old size and only the bytes that fit are copied. For example, size 10, position 8 and count 5
  // call setSize(13).
  if (int64_t(m_position) + count > m_size)
    setSize(int64_t(m_position) + count > INT32_MAX ? INT32_MAX : m_position + count);
  const int32_t left = m_size - m_position;
  const int32_t n = count < left ? count : left;
  if (n <= 0) return 0;
  memcpy(m_data + m_position, buffer, size_t(n));
  m_position += n;
  return n;
}

int32_t mbinfile::seek(int32_t position) {
  if (!(m_mode & MODE_SEEK)) return m_position;
  // Seeking is clamped to 0..size and never extends the file: seek(50) on 20 bytes lands at 20.
  m_position = position < 0 ? 0 : position > m_size ? m_size : position;
  return m_position;
}

int32_t mbinfile::setSize(int32_t size) {
  if (!(m_mode & MODE_RESIZE)) return m_size;
  if (size < 0) size = 0;
  if (size > m_capacity) {
    // Growth reserves `m_increment` extra bytes so later writes reuse the slack. For example, size
    // 100 with increment 4096 gives capacity 4196. With increment 0, every growth reallocates.
    const int64_t wanted = int64_t(size) + m_increment;
    const int32_t capacity = wanted > INT32_MAX ? INT32_MAX : int32_t(wanted);
    void* grown = checkedRealloc(m_data, size_t(capacity), kSelf, __LINE__, "mbinfile");
    if (!grown) return m_size;
    m_data = static_cast<uint8_t*>(grown);
    // Every byte from the old size to the new capacity is zeroed, so grown space reads as zeros.
    memset(m_data + m_size, 0, size_t(capacity - m_size));
    m_capacity = capacity;
    // realloc may move the block, so the owner's pointer is updated at once.
    if (m_ownerBuffer) *m_ownerBuffer = m_data;
  }
  m_size = size;
  if (m_ownerSize) *m_ownerSize = m_size;
  // Shrinking below the position pulls the position back to the new end.
  if (m_position > m_size) m_position = m_size;
  return m_size;
}
