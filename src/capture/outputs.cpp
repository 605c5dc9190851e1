/*
 * Checks the output path before a capture, makes a private folder for the pieces, and puts the
 * finished video or folder of frames at the output path with a rename. The checks run first.
 * makePrivateFolder then gives the working folder, publishFile or publishFolder moves the finished
 * result onto the output path, and removeFolder clears the working folder away. Each failing step
 * writes into `why` a message naming the path and the system's reason, and returns false, or an
 * empty string for makePrivateFolder.
 */
#include "src/capture/outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "diag/printable.h"

namespace {

std::string quoted(const std::string& path) {
  std::string text = "'";
  text += printable(path);
  text += "'";
  return text;
}
// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
std::string reason() { return strerror(errno); }

// The folder part of a path: "." for "video.mkv", "/" for "/video.mkv", "out/a" for
// "out/a/video.mkv".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A folder that cannot be opened counts as not empty, so checkFolderOutput refuses it rather than
// accepting it.
bool emptyFolder(const std::string& path) {
  DIR* d = opendir(path.c_str());
  if (!d) return false;
  bool empty = true;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) empty = false;
  closedir(d);
  return empty;
}

// Whether a file can be made in the output's folder.
bool folderWritable(const std::string& out, std::string& why) {
  const std::string folder = folderOf(out);
  struct stat st {};
  // Each failure sets `why` and yields false through the comma expression.
  if (stat(folder.c_str(), &st) != 0) return why = "cannot write " + quoted(out) + ": " + reason(), false;
  if (!S_ISDIR(st.st_mode)) return why = "cannot write " + quoted(out) + ": " + strerror(ENOTDIR), false;
  if (access(folder.c_str(), W_OK | X_OK) != 0) return why = "cannot write " + quoted(out) + ": " + reason(), false;
  return true;
}

}  // namespace

// lstat does not follow a symlink, so a link at the path is accepted and later replaced. A folder,
// device or other non-file is refused, and a path that does not exist goes on to the folder check.
bool checkVideoOutput(const std::string& out, std::string& why) {
  struct stat st {};
  if (lstat(out.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    return why = "cannot write " + quoted(out) + ": it exists and is not a regular file", false;
  return folderWritable(out, why);
}

bool checkFolderOutput(const std::string& out, std::string& why) {
  struct stat st {};
  // A path that does not exist, a symlink or an empty folder passes this test; a folder with any
  // entry, or any other kind of file, is refused.
  if (lstat(out.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
      return why = "cannot make the folder " + quoted(out) + ": it exists and is not a folder", false;
    if (S_ISDIR(st.st_mode) && !emptyFolder(out))
      return why = "cannot make the folder " + quoted(out) + ": it exists and is not empty", false;
  }
  return folderWritable(out, why);
}

// mkdtemp replaces the six X's in place and makes the folder. For example, besideOut
// "out/show.mkv" gives "out/.show.mkv.partial-" followed by six characters, in the output's own
// folder.
std::string makePrivateFolder(const std::string& besideOut, std::string& why) {
  std::string pattern;
  if (besideOut.empty()) {
    const char* tmp = getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillimar-capture-XXXXXX";
  } else {
    const size_t slash = besideOut.rfind('/');
    const std::string base = slash == std::string::npos ? besideOut : besideOut.substr(slash + 1);
    pattern = folderOf(besideOut) + "/." + base + ".partial-XXXXXX";
  }
  if (!mkdtemp(pattern.data())) return why = "cannot make a temporary folder: " + reason(), "";
  return pattern;
}

void removeFolder(const std::string& folder) {
  // An empty name, as a failed makePrivateFolder returns, removes nothing.
  if (folder.empty()) return;
  if (DIR* d = opendir(folder.c_str())) {
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    for (const std::string& name : names) unlink((folder + "/" + name).c_str());
  }
  // Failures of unlink and rmdir are not reported.
  rmdir(folder.c_str());
}

namespace {

// Copies in 64 KiB chunks into the already open descriptor `out`; `to` only names the target in
// messages. The input is closed on every path, and `out` is left open for the caller.
bool copyFile(const std::string& from, int out, const std::string& to, std::string& why) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return why = "cannot read " + quoted(from) + ": " + reason(), false;
  std::vector<char> chunk(1 << 16);
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) why = "cannot read " + quoted(from) + ": " + reason(), ok = false;
      break;
    }
    // Short writes are repeated from `done` until all `n` bytes of the chunk are written; a write
    // of 0 is reported as "no room".
    for (ssize_t done = 0; done < n && ok;) {
      const ssize_t w = write(out, chunk.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) why = "cannot write " + quoted(to) + ": " + (w < 0 ? reason() : "no room"), ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  close(in);
  return ok;
}

}  // namespace

bool publishFile(const std::string& made, const std::string& out, std::string& why) {
  // On one file system, rename replaces `out` in a single step. EXDEV means `made` lies on another
  // file system, so the file is copied instead.
  if (rename(made.c_str(), out.c_str()) == 0) return true;
  if (errno != EXDEV) return why = "cannot write " + quoted(out) + ": " + reason(), false;
  // Another file system: copied beside the output first, so that the path holds the old file or
  // the whole new one, never a part.
  std::string beside = folderOf(out) + "/.quillimar-capture-XXXXXX";
  // The copy is made in the output's own folder so that the final rename stays on one file system.
  const int fd = mkstemp(beside.data());
  if (fd < 0) return why = "cannot write " + quoted(out) + ": " + reason(), false;
  bool ok = copyFile(made, fd, out, why);
  // umask can only be read by setting it, so it is set to 0 and put back at once. The copy then
  // gets 0666 less the mask, for example 0644 under umask 022.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);  // mkstemp makes it private; a video is made as any file is
  // The `&& ok` keeps the first failure's message. fsync runs before the rename so that the name
  // is not given to data not yet written out.
  if (fsync(fd) != 0 && ok) why = "cannot write " + quoted(out) + ": " + reason(), ok = false;
  if (close(fd) != 0 && ok) why = "cannot write " + quoted(out) + ": " + reason(), ok = false;
  if (ok && rename(beside.c_str(), out.c_str()) != 0) why = "cannot write " + quoted(out) + ": " + reason(), ok = false;
  // The temporary copy is removed on any failure; `made` is left where it was either way.
  if (!ok) unlink(beside.c_str());
  return ok;
}

// A symlink at `out` is unlinked first so that the rename replaces the link itself. rename onto an
// existing folder succeeds only when that folder is empty.
bool publishFolder(const std::string& made, const std::string& out, std::string& why) {
  struct stat st {};
  if (lstat(out.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && unlink(out.c_str()) != 0)
    return why = "cannot replace " + quoted(out) + ": " + reason(), false;
  if (rename(made.c_str(), out.c_str()) != 0) return why = "cannot make the folder " + quoted(out) + ": " + reason(), false;
  return true;
}
