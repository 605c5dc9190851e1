// Read-only opens that refuse FIFOs, devices and folders without waiting on them.
#include "cfl/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// The open uses O_NONBLOCK so that a FIFO with no writer returns at once instead of waiting. The
// type is then checked with fstat on that descriptor, and O_NONBLOCK is cleared so later reads
// block normally. A fault's errno is kept in `error` because close may overwrite errno.
int openRegularFd(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    // EISDIR for a folder and EINVAL for any other non-regular kind; regularFileFault later turns
    // these into words.
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  } else {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) error = errno;
  }
  if (error) {
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

FILE* openRegularFile(const char* path) {
  const int fd = openRegularFd(path);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return f;
}

// Calls stat on the path by name, so it describes what the path is now. An EINVAL whose path no
// longer stats falls through to strerror.
std::string regularFileFault(const char* path, int error) {
  struct stat st {};
  if (error == EISDIR) return "it is a folder";
  if (error == EINVAL && path && stat(path, &st) == 0) {
    if (S_ISFIFO(st.st_mode)) return "it is a FIFO, not a regular file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a regular file";
    if (S_ISSOCK(st.st_mode)) return "it is a socket, not a regular file";
    return "it is not a regular file";
  }
  return strerror(error);
}
