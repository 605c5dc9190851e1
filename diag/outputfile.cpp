// Temporary file beside the target, renamed into place when complete.
#include "diag/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::string reason(int error) { return strerror(error); }

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

// The temporary name: the target's folder, a dot, the target's name and a suffix unique to
// this process and attempt ("out/.image01.tga.tmp-1234-0").
std::string temporaryName(const std::string& path, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + base + ".tmp-" + std::to_string(getpid()) + "-" +
         std::to_string(counter.fetch_add(1) + attempt);
}

}  // namespace

bool outputPathUsable(const char* path, std::string& why) {
  if (!path || !*path) return why = "no file name", false;
  struct stat st {};
  if (lstat(path, &st) != 0) {
    if (errno == ENOENT) return true;  // created new; a missing folder shows at the open
    return why = reason(errno), false;
  }
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return true;
  return why = kindOf(st.st_mode), false;
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::open(const char* path, unsigned mode) {
  abandon();
  m_why.clear();
  if (!outputPathUsable(path, m_why)) return false;
  m_path = path;
  const size_t last = m_path.size() - 1;
  if (m_path[last] == '/') return m_why = "is a folder", false;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string temp = temporaryName(m_path, attempt);
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode & 07777));
    if (fd < 0) {
      if (errno == EEXIST) continue;
      m_why = reason(errno);
      return false;
    }
    m_file = fdopen(fd, "w+b");
    if (!m_file) {
      m_why = reason(errno);
      ::close(fd);
      unlink(temp.c_str());
      return false;
    }
    m_temp = std::move(temp);
    return true;
  }
  m_why = "no free temporary name beside it";
  return false;
}

bool OutputFile::commit() {
  if (!m_file) {
    if (m_why.empty()) m_why = "not open";
    return false;
  }
  // A write that failed earlier leaves the stream's error flag set.
  const bool wrote = !ferror(m_file) && fflush(m_file) == 0;
  const int writeError = errno;
  const bool closed = fclose(m_file) == 0;
  const int closeError = errno;
  m_file = nullptr;
  if (!wrote || !closed) {
    m_why = reason(!wrote ? (writeError ? writeError : EIO) : closeError);
    abandon();
    return false;
  }
  // Checked again: the target may have become a folder or a FIFO while the file was written.
  if (!outputPathUsable(m_path.c_str(), m_why) || rename(m_temp.c_str(), m_path.c_str()) != 0) {
    if (m_why.empty()) m_why = reason(errno);
    abandon();
    return false;
  }
  m_temp.clear();
  return true;
}

void OutputFile::abandon() {
  if (m_file) fclose(m_file);
  m_file = nullptr;
  if (!m_temp.empty()) unlink(m_temp.c_str());
  m_temp.clear();
}

bool writeWholeFile(const char* path, const void* data, size_t size, std::string& why) {
  OutputFile out;
  if (!out.open(path)) return why = out.why(), false;
  if (size && fwrite(data, 1, size, out.file()) != size) {
    why = reason(errno ? errno : EIO);
    return false;
  }
  if (!out.commit()) return why = out.why(), false;
  return true;
}
