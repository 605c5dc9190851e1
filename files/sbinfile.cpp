// A binfile over an operating-system file handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "files/binfile.h"

sbinfile::~sbinfile() { close(); }

// `kind` picks the open flags. Read-only files get neither write nor resize, and an unknown kind
// fails before the path is used. On a failed check after opening, errno tells why.
bool sbinfile::open(const char* path, int kind) {
  close();
  int flags = 0;
  uint32_t mode = MODE_READ | MODE_WRITE | MODE_SEEK | MODE_RESIZE;
  switch (kind) {
    case OPEN_EXISTING_READ: flags = O_RDONLY; mode = MODE_READ | MODE_SEEK; break;
    case OPEN_EXISTING_RW: flags = O_RDWR; break;
    case OPEN_CREATE_TRUNC: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case OPEN_CREATE_NEW: flags = O_RDWR | O_CREAT | O_EXCL; break;
    default: return false;
  }
  if (!path) return false;
  // Created files get 0666 less the umask, as any program's. The open does not wait (a FIFO
  // would block it until a writer came); anything but a regular file is then refused.
  const int handle = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (handle < 0) return false;
  struct stat st {};
  // Positions are signed 32-bit: a file they cannot address is refused.
  const int status = fstat(handle, &st) == 0 ? fcntl(handle, F_GETFL) : -1;
  if (status < 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX ||
      fcntl(handle, F_SETFL, status & ~O_NONBLOCK) < 0) {
    // The reason is worked out before ::close, which may change errno. A directory gives EISDIR,
    // another non-regular file EINVAL and an oversized file EFBIG; otherwise the failing call's
    // errno is kept.
    const int error = status < 0 ? errno
                      : S_ISDIR(st.st_mode) ? EISDIR
                      : !S_ISREG(st.st_mode) ? EINVAL
                      : st.st_size > INT32_MAX ? EFBIG : errno;
    ::close(handle);
    errno = error;
    return false;
  }
  m_handle = handle;
  m_mode = mode;
  m_position = 0;
  m_size = int32_t(st.st_size);
  return true;
}

void sbinfile::close() {
  if (m_handle >= 0) ::close(m_handle);
  m_handle = -1;
  binfile::close();
}

int32_t sbinfile::read(void* buffer, int32_t count) {
  if (!(m_mode & MODE_READ) || count <= 0) return 0;
  int32_t done = 0;
  // Short reads and EINTR are retried. End of file or an error stops the loop, and only the bytes
  // done are counted and added to the position.
  while (done < count) {
    const ssize_t n = ::read(m_handle, static_cast<char*>(buffer) + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += int32_t(n);
  }
  m_position += done;
  return done;
}

int32_t sbinfile::write(const void* buffer, int32_t count) {
  if (!(m_mode & MODE_WRITE) || count <= 0) return 0;
  // A file that cannot resize is written only up to its current end.
  if (!(m_mode & MODE_RESIZE)) {
    const int32_t left = m_size - m_position;
    if (count > left) count = left;
    if (count <= 0) return 0;
  }
  // Keeps the position within a signed 32-bit value.
  if (int64_t(m_position) + count > INT32_MAX) count = INT32_MAX - m_position;
  int32_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::write(m_handle, static_cast<const char*>(buffer) + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += int32_t(n);
  }
  m_position += done;
  if (m_position > m_size) m_size = m_position;
  return done;
}

int32_t sbinfile::seek(int32_t position) {
  if (!(m_mode & MODE_SEEK)) return m_position;
  const int32_t target = position < 0 ? 0 : position > m_size ? m_size : position;
  // The cached position moves only when lseek lands on the target, so a failed seek returns the
  // old position. An unchanged target makes no system call.
  if (target != m_position && lseek(m_handle, target, SEEK_SET) == off_t(target))
    m_position = target;
  return m_position;
}

int32_t sbinfile::setSize(int32_t size) {
  if (!(m_mode & MODE_RESIZE)) return m_size;
  if (size < 0) size = 0;
  // After truncating, the size and the position are read back from the handle rather than assumed.
  // ftruncate does not move the file offset.
  if (ftruncate(m_handle, size) == 0) {
    struct stat st {};
    if (fstat(m_handle, &st) == 0 && st.st_size <= INT32_MAX) m_size = int32_t(st.st_size);
    const off_t here = lseek(m_handle, 0, SEEK_CUR);
    if (here >= 0 && here <= INT32_MAX) m_position = int32_t(here);
  }
  return m_size;
}
