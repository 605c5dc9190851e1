// cfl: build and inspect CFL3 archives.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cfl/cfl.h"
#include "cfl/check.h"
#include "cfl/regularfile.h"
#include "cfl/sha256.h"
#include "cfl/verify.h"
#include "diag/printable.h"

namespace {

// Help for the whole tool. It goes to stdout with status 0 for --help or -h, and to stderr after a
// usage error at the command level.
const char* const kUsage =
    "usage: cfl COMMAND [OPTIONS] ARCHIVE ...\n"
    "\n"
    "commands:\n"
    "  list [--sha256] ARCHIVE           list the members (or the digest of each)\n"
    "  extract ARCHIVE [NAME...] [-C DIR] extract members (all when no NAME is given)\n"
    "  create ARCHIVE [OPTIONS] FILE...  build an archive from files and folders\n"
    "  cat ARCHIVE NAME                  write one member to standard output\n"
    "  verify ARCHIVE                    check every member strictly (and ARCHIVE.sha256)\n"
    "\n"
    "'cfl COMMAND --help' describes one command.\n";

const char* const kListUsage =
    "usage: cfl list [--sha256] ARCHIVE\n"
    "Lists each member: name, unpacked size, packed size, record offset and the\n"
    "handlers of its compression word (preprocessor+compressor+third stage).\n"
    "  --sha256  print '<SHA-256 of the decoded member>  <name>' per member instead, in\n"
    "            the form of ARCHIVE.sha256 (see 'cfl verify --help')\n";

const char* const kExtractUsage =
    "usage: cfl extract ARCHIVE [NAME...] [-C DIR]\n"
    "Writes the named members (all members when none is named) below DIR (default: the\n"
    "current folder). Backslashes in member names become subfolders; a name that would\n"
    "land outside DIR (absolute, '..', a drive letter), one deeper than 64 folders and\n"
    "one whose path below DIR meets a symbolic link are refused before anything is\n"
    "written for it.\n";

const char* const kCreateUsage =
    "usage: cfl create ARCHIVE [--compress WORD] [--directory WORD] [--append] FILE...\n"
    "Builds ARCHIVE from the files given; a folder adds every file below it. Each relative\n"
    "path becomes a member name with backslashes ('tex/a.tga' -> 'tex\\a.tga').\n"
    "  --compress WORD   compression word of the members (default: best)\n"
    "  --directory WORD  compression word of the directory (default: best)\n"
    "  --append          write the archive after the existing contents of ARCHIVE\n"
    "WORD is a number (0x00010001) or handler names joined by '+', preprocessor first:\n"
    "  none, zlib, lzo1x, best, delta8+zlib, delta16+best, delta32+lzo1x ...\n";

const char* const kCatUsage =
    "usage: cfl cat ARCHIVE NAME\n"
    "Writes the decoded member NAME to standard output.\n";

const char* const kVerifyUsage =
    "usage: cfl verify ARCHIVE\n"
    "Decodes every member as strictly as its coding allows: a zlib stream must end exactly\n"
    "at the stored size with its checksum right, an LZO1X stream must make exactly the\n"
    "stored size from exactly its packed bytes, a delta stage must reverse cleanly, and\n"
    "the result must have the size the directory records; the packed directory is held\n"
    "to the same. When ARCHIVE.sha256 exists (lines '<SHA-256>  <member name>', as\n"
    "'cfl list --sha256' prints and mkdata writes), every member's digest must match it\n"
    "and every member must be listed there.\n"
    "Each doubted member is printed with the reason; status 0 only when none is.\n";

// Arguments and names are echoed with their control characters escaped.
int usageError(const char* usage, const char* fmt, const char* arg = "") {
  // fmt holds at most one %s, filled with the escaped arg. When fmt has no %s the empty default is
  // passed but not used. The function returns 2, the usage status, and echoes the given usage text
  // after the message.
  fprintf(stderr, "cfl: ");
  fprintf(stderr, fmt, printable(arg).c_str());
  fprintf(stderr, "\n%s", usage);
  return 2;
}

// fmt may use up to two %s. Both a and b are escaped before printing, and any unused one defaults
// to empty. The function returns 1, the status for a failed operation.
int failure(const char* fmt, const char* a = "", const char* b = "") {
  fprintf(stderr, "cfl: ");
  fprintf(stderr, fmt, printable(a).c_str(), printable(b).c_str());
  fputc('\n', stderr);
  return 1;
}

bool isHelp(const char* arg) { return strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0; }

// Every command opens its archive through here. A false result is reported by the caller as 'not a
// readable CFL3 archive'.
bool openArchive(CFL& archive, const char* path) {
  return archive.open(path, 0);
}

struct Member {
  std::string name;
  uint32_t size, offset, word;
};

// Collects each directory entry through a callback that reaches the list only through the void*
// context. The list is then sorted by record offset; the sort is stable, so entries with equal
// offsets keep the order the callback gave them.
std::vector<Member> members(const CFL& archive) {
  std::vector<Member> list;
  archive.forEachMember(
      [](void* context, const char* name, uint32_t size, uint32_t offset, uint32_t word) {
        static_cast<std::vector<Member>*>(context)->push_back({name, size, offset, word});
      },
      &list);
  // Newest first in memory; show them in the order they were stored.
  std::stable_sort(list.begin(), list.end(),
                   [](const Member& a, const Member& b) { return a.offset < b.offset; });
  return list;
}

// --- list ---

// One line per member, '<digest>  <name>', in stored order: the form of ARCHIVE.sha256.
int listDigests(CFL& archive, const std::vector<Member>& list) {
  // A member that does not decode is reported on stderr and skipped. Status becomes 1, but the
  // digests of the remaining members are still printed.
  int status = 0;
  for (const Member& m : list) {
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> data(archive.loadMember(m.name.c_str(), size));
    if (!data) {
      // Flushes stdout first, so that when both streams go to one terminal or file the error
      // appears after the digest lines already printed.
      fflush(stdout);
      fprintf(stderr, "cfl: member '%s' does not decode\n", printable(m.name).c_str());
      status = 1;
      continue;
    }
    // The name is printed unescaped, so the line matches the member name byte for byte, as it has
    // to in ARCHIVE.sha256.
    printf("%s  %s\n", cfl::sha256Hex(data.get(), size).c_str(), m.name.c_str());
  }
  // Errors such as a full disk or a closed pipe can show up only at this flush. If the flush
  // fails, status 1 is returned in place of the per-member status.
  if (fflush(stdout) != 0) return failure("cannot write to standard output");
  return status;
}

int cmdList(int argc, char** argv) {
  bool digests = false;
  const char* archivePath = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (isHelp(argv[i])) return fputs(kListUsage, stdout), 0;
    // Any argument starting with '--' other than --sha256 is refused. An argument with a single
    // dash, or with no dash, is taken as the archive path.
    if (strcmp(argv[i], "--sha256") == 0) digests = true;
    else if (argv[i][0] == '-' && argv[i][1] == '-') return usageError(kListUsage, "unknown option '%s'", argv[i]);
    else if (archivePath) return usageError(kListUsage, "list takes one archive");
    else archivePath = argv[i];
  }
  if (!archivePath) return usageError(kListUsage, "list takes one archive");
  CFL archive;
  if (!openArchive(archive, archivePath))
    return failure("'%s' is not a readable CFL3 archive", archivePath);
  const std::vector<Member> list = members(archive);
  if (digests) return listDigests(archive, list);
  // The name column is at least 4 wide, the width of the 'name' header. For example, members 'a'
  // and 'tex\big.tga' give a width of 11.
  size_t width = 4;
  for (const Member& m : list) width = std::max(width, m.name.size());
  printf("%-*s %12s %12s %12s  %s\n", int(width), "name", "size", "packed", "offset", "coding");
  // The totals are 64-bit because many 32-bit member sizes can add up past what 32 bits hold.
  uint64_t totalSize = 0, totalPacked = 0;
  for (const Member& m : list) {
    uint32_t packed = 0;
    char packedText[16] = "?";
    // When packedSize fails, the column shows '?' and packed stays 0, so that member adds nothing
    // to the packed total.
    if (archive.packedSize(m.name.c_str(), packed)) snprintf(packedText, sizeof packedText, "%u", packed);
    char coding[96];
    cfl::describeWord(m.word, coding, sizeof coding);
    printf("%-*s %12u %12s %12u  %s (0x%08X)\n", int(width), m.name.c_str(), m.size, packedText,
           m.offset, coding, m.word);
    totalSize += m.size;
    totalPacked += packed;
  }
  printf("%zu member%s, %llu bytes, %llu packed\n", list.size(), list.size() == 1 ? "" : "s",
         static_cast<unsigned long long>(totalSize), static_cast<unsigned long long>(totalPacked));
  return 0;
}

// --- extract ---

// A member name deeper than this many folders is refused: no archive of ours comes near it, and
// a hostile one must not make thousands of folders before something else fails.
constexpr size_t kMaxDepth = 64;
constexpr size_t kMaxPart = 255;  // the longest file name a folder entry can hold

// Splits a member name at backslashes (and slashes) into the parts of a relative path; false when
// the name would leave the target folder or is not a usable file name.
bool safeParts(const std::string& name, std::vector<std::string>& parts, std::string& why) {
  // Walks one position past the end, reading a virtual '\' there so the last part gets the same
  // checks as the others. Empty parts and '.' parts are dropped: 'a\.\\b' gives {a, b}.
  parts.clear();
  if (name.empty()) return why = "empty name", false;
  if (name[0] == '\\' || name[0] == '/') return why = "absolute name", false;
  // A ':' in the second position is refused whatever the first character is, so 'C:x' and '1:x'
  // are both refused.
  if (name.size() >= 2 && name[1] == ':') return why = "drive letter", false;
  std::string part;
  for (size_t i = 0; i <= name.size(); ++i) {
    const char c = i < name.size() ? name[i] : '\\';
    if (c == '\\' || c == '/') {
      if (part == "..") return why = "'..' in the name", false;
      if (part.size() > kMaxPart) return why = "a path part longer than 255 bytes", false;
      if (!part.empty() && part != ".") parts.push_back(part);
      // Allows kMaxDepth folders plus the file name, so at most 65 parts. The check runs after
      // each part, so a very deep name stops early instead of being split to the end.
      if (parts.size() > kMaxDepth + 1) return why = "deeper than 64 folders", false;
      part.clear();
    } else if (c == '\0') {
      // An embedded NUL would cut the path short once it reaches a system call, so any name
      // containing one is refused.
      return why = "NUL in the name", false;
    } else {
      part += c;
    }
  }
  // Every part was dropped, as with '.\.' or '\\' after the first character.
  if (parts.empty()) return why = "no file name", false;
  // A trailing separator names a folder rather than a file. This is checked after the loop because
  // the walk itself silently drops the empty last part.
  if (name.back() == '\\' || name.back() == '/') return why = "folder name", false;
  return true;
}

bool makeFolder(const std::string& path) {
  // Succeeds when the folder is created, or when the path already exists and stat (which follows
  // links) shows a folder. Any other mkdir error fails, including a missing parent; parents are
  // not created.
  if (mkdir(path.c_str(), 0777) == 0) return true;
  struct stat st {};
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A descriptor that closes itself.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  // Copying is deleted so that each descriptor is closed exactly once, by its single owner.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  // Closes the descriptor currently held before taking the new one. This is how extract steps down
  // one folder at a time without leaking the descriptor of the folder above.
  void reset(int f) {
    if (fd >= 0) close(fd);
    fd = f;
  }
};

// Opens (making it if needed) the folder `name` inside `parent`, never through a link.
int openFolderAt(int parent, const std::string& name, std::string& why) {
  // An existing entry (EEXIST) is accepted at this step; whether it really is a folder is decided
  // by the openat below. O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_DIRECTORY makes
  // anything else that is not a folder fail with ENOTDIR. On success the caller owns the new
  // descriptor.
  if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
    return why = "cannot create folder '" + name + "': " + strerror(errno), -1;
  const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = errno == ELOOP || errno == ENOTDIR ? "'" + name + "' is a link or not a folder"
                                             : "cannot open folder '" + name + "': " + strerror(errno);
  }
  return fd;
}

// Writes `data` as the file `name` inside `folder`. An existing symbolic link, or anything but a
// plain file, is refused rather than written through.
bool writeFileAt(int folder, const std::string& name, const uint8_t* data, size_t size,
                 std::string& why) {
  // There is no O_TRUNC, so nothing is truncated until fstat has shown a regular file; opening a
  // device or FIFO therefore never clears it. O_NONBLOCK makes opening a FIFO that has no reader
  // fail at once instead of waiting.
  Fd f(openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (f.fd < 0) {
    why = errno == ELOOP ? "'" + name + "' is a link" : "cannot open '" + name + "': " + strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))
    return why = "'" + name + "' is not a plain file", false;
  if (ftruncate(f.fd, 0) != 0) return why = "cannot write '" + name + "': " + strerror(errno), false;
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(f.fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 for a nonzero count is reported as out of space, so the loop cannot
    // spin forever.
    if (n <= 0) return why = "cannot write '" + name + "': " + strerror(n < 0 ? errno : ENOSPC), false;
    done += size_t(n);
  }
  // Takes the descriptor out of f so its destructor does not close it a second time. close is
  // checked because a deferred write error can show up only at close.
  const int fd = f.fd;
  f.fd = -1;
  if (close(fd) != 0) return why = "cannot write '" + name + "': " + strerror(errno), false;
  return true;
}

int cmdExtract(int argc, char** argv) {
  std::vector<const char*> names;
  const char* archivePath = nullptr;
  std::string dir = ".";
  // -C may appear anywhere, and if it is given twice the later one wins. The first other argument
  // is the archive and every later one is a member name; unlike list and create, arguments
  // starting with '--' are not rejected here.
  for (int i = 0; i < argc; ++i) {
    if (isHelp(argv[i])) return fputs(kExtractUsage, stdout), 0;
    if (strcmp(argv[i], "-C") == 0) {
      if (++i == argc) return usageError(kExtractUsage, "-C needs a folder");
      dir = argv[i];
    } else if (!archivePath) {
      archivePath = argv[i];
    } else {
      names.push_back(argv[i]);
    }
  }
  if (!archivePath) return usageError(kExtractUsage, "extract needs an archive");
  CFL archive;
  if (!openArchive(archive, archivePath))
    return failure("'%s' is not a readable CFL3 archive", archivePath);
  std::vector<std::string> wanted;
  if (names.empty()) {
    // With no names given, extraction follows members(), so members come out in the order they
    // were stored.
    for (const Member& m : members(archive)) wanted.push_back(m.name);
  } else {
    for (const char* n : names) {
      // Every named member must exist before anything is written, so a single wrong name writes
      // nothing at all.
      if (!archive.exists(n)) return failure("no member '%s' in '%s'", n, archivePath);
      wanted.push_back(n);
    }
  }
  // DIR itself is the user's choice and may be reached through a link; nothing below it is.
  if (!makeFolder(dir)) return failure("cannot create folder '%s'", dir.c_str());
  // Opened without O_NOFOLLOW, so DIR may itself be a link. Every descriptor used below is derived
  // from this one.
  Fd top(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (top.fd < 0) return failure("cannot open folder '%s': %s", dir.c_str(), strerror(errno));

  int status = 0;
  for (const std::string& name : wanted) {
    std::vector<std::string> parts;
    std::string why;
    // A refused or undecodable member makes the status 1 but does not stop the members after it.
    if (!safeParts(name, parts, why)) {
      fprintf(stderr, "cfl: refusing member '%s': %s\n", printable(name).c_str(), printable(why).c_str());
      status = 1;
      continue;
    }
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> data(archive.loadMember(name.c_str(), size));
    if (!data) {
      fprintf(stderr, "cfl: member '%s' does not decode\n", printable(name).c_str());
      status = 1;
      continue;
    }
    // Each member starts from a dup of top, so folder.reset closing intermediate descriptors never
    // closes top itself. For example, 'tex\sub\a.tga' opens tex, then sub, and writes a.tga inside
    // sub.
    Fd folder(dup(top.fd));
    bool ok = folder.fd >= 0;
    if (!ok) why = strerror(errno);
    for (size_t i = 0; ok && i + 1 < parts.size(); ++i) {
      const int next = openFolderAt(folder.fd, parts[i], why);
      ok = next >= 0;
      if (ok) folder.reset(next);
    }
    // When a folder step failed, ok is false and writeFileAt is never called; why already holds
    // the reason.
    if (!ok || !writeFileAt(folder.fd, parts.back(), data.get(), size, why)) {
      fprintf(stderr, "cfl: refusing member '%s': %s\n", printable(name).c_str(), printable(why).c_str());
      status = 1;
    }
  }
  return status;
}

// --- create ---

bool parseWord(const char* text, uint32_t& word) {
  // Each '+'-separated token is either a number, 'best', or a handler name from forEachHandler
  // matched without regard to case; its id is ORed into word. A token whose id has kCompressorMask
  // bits set, or equals kNone, counts as the compressor, and only one is allowed.
  word = 0;
  std::string s(text);
  size_t start = 0;
  bool compressorSet = false;
  // Because start becomes end + 1, a trailing '+' yields one more, empty token, which fails.
  // 'zlib+' splits into 'zlib' and '', and an empty text fails on its first token.
  while (start <= s.size()) {
    size_t end = s.find('+', start);
    if (end == std::string::npos) end = s.size();
    std::string token = s.substr(start, end - start);
    start = end + 1;
    if (token.empty()) return false;
    uint32_t id = 0;
    if (token[0] >= '0' && token[0] <= '9') {
      char* rest = nullptr;
      errno = 0;
      // Base 0 accepts a 0x prefix for hex and a leading 0 for octal. The upper bound matters
      // where unsigned long is 64 bits. A number counts as the compressor, so any later compressor
      // name is refused.
      const unsigned long v = strtoul(token.c_str(), &rest, 0);
      if (errno || *rest || v > 0xFFFFFFFFul) return false;
      word |= uint32_t(v);
      compressorSet = true;  // a number spells the whole word
      continue;
    }
    if (strcasecmp(token.c_str(), "best") == 0) {
      id = cfl::kBest;
    } else {
      struct Lookup {
        const char* name;
        uint32_t id;
        bool found;
      } lookup{token.c_str(), 0, false};
      cfl::forEachHandler(
          [](void* context, uint32_t id, const char*, const char* name) {
            auto* l = static_cast<Lookup*>(context);
            // Keeps the first handler whose name matches; later handlers with the same name are
            // ignored.
            if (!l->found && strcasecmp(l->name, name) == 0) l->id = id, l->found = true;
          },
          &lookup);
      if (!lookup.found) return false;
      id = lookup.id;
    }
    const bool isCompressor = (id & cfl::kCompressorMask) != 0 || id == cfl::kNone;
    if (isCompressor) {
      if (compressorSet) return false;
      compressorSet = true;
    } else if (word & id) {
      return false;  // two stages in one field
    }
    word |= id;
  }
  // False when no token supplied a compressor.
  return compressorSet;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& data) {
  // Reads in 64 KiB blocks until fread returns 0, then uses ferror to tell a read error apart from
  // the end of the file. The buffer is on the stack.
  FILE* f = openRegularFile(path.c_str());
  if (!f) return false;
  data.clear();
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
  const bool ok = !ferror(f);
  fclose(f);
  return ok;
}

// Expands folders (sorted, so archives come out the same every time) into plain files; anything
// else (a FIFO, a device, a socket) is refused before the archive is begun.
bool collect(const std::string& path, std::vector<std::string>& files, std::string& bad) {
  struct stat st {};
  // stat follows links, so a link is treated as the file or folder it points to.
  if (stat(path.c_str(), &st) != 0) return bad = path, false;
  if (!S_ISDIR(st.st_mode)) {
    if (!S_ISREG(st.st_mode)) return bad = path, false;
    files.push_back(path);
    return true;
  }
  DIR* d = opendir(path.c_str());
  if (!d) return bad = path, false;
  std::vector<std::string> children;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) children.push_back(e->d_name);
  closedir(d);
  std::sort(children.begin(), children.end());
  for (const std::string& c : children)
    if (!collect(path + "/" + c, files, bad)) return false;
  return true;
}

// "tex/a.tga" -> "tex\a.tga"; refuses absolute paths and '..' (the name must stay relative).
bool memberName(const std::string& path, std::string& name) {
  // Splits on '/' only, so a backslash already in a path stays inside its part. For example,
  // './tex//a.tga' gives 'tex\a.tga'. The resulting name must be 1 to 65535 bytes long.
  if (path.empty() || path[0] == '/') return false;
  name.clear();
  std::string part;
  for (size_t i = 0; i <= path.size(); ++i) {
    const char c = i < path.size() ? path[i] : '/';
    if (c != '/') {
      part += c;
      continue;
    }
    if (part == "..") return false;
    if (!part.empty() && part != ".") name += (name.empty() ? "" : "\\") + part;
    part.clear();
  }
  return !name.empty() && name.size() <= 0xFFFF;
}

int cmdCreate(int argc, char** argv) {
  const char* archivePath = nullptr;
  uint32_t memberWord = cfl::kBest, dirWord = cfl::kBest;
  bool append = false;
  std::vector<std::string> inputs;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    if (isHelp(a)) return fputs(kCreateUsage, stdout), 0;
    // Both options start with '--', so the third character tells them apart: 'c' selects
    // memberWord, otherwise dirWord.
    if (strcmp(a, "--compress") == 0 || strcmp(a, "--directory") == 0) {
      if (++i == argc) return usageError(kCreateUsage, "%s needs a compression word", a);
      if (!parseWord(argv[i], a[2] == 'c' ? memberWord : dirWord))
        return usageError(kCreateUsage, "not a compression word: '%s'", argv[i]);
    } else if (strcmp(a, "--append") == 0) {
      append = true;
    } else if (a[0] == '-' && a[1] == '-') {
      return usageError(kCreateUsage, "unknown option '%s'", a);
    } else if (!archivePath) {
      archivePath = a;
    } else {
      inputs.push_back(a);
    }
  }
  if (!archivePath) return usageError(kCreateUsage, "create needs an archive name");
  if (inputs.empty()) return usageError(kCreateUsage, "create needs at least one file");

  // Every input is expanded and named before the writer is created, so a bad input stops the
  // command before anything is written.
  std::vector<std::string> files;
  std::string bad;
  for (const std::string& in : inputs)
    if (!collect(in, files, bad)) return failure("cannot read '%s'", bad.c_str());
  std::vector<std::string> names(files.size());
  for (size_t i = 0; i < files.size(); ++i)
    if (!memberName(files[i], names[i]))
      return failure("'%s' must be a relative path without '..'", files[i].c_str());

  CFLWriter* writer = append ? CFLWriter::createAppended(archivePath) : CFLWriter::create(archivePath);
  if (!writer)
    return failure(append ? "cannot append to '%s' (it must exist)" : "cannot create '%s'",
                   archivePath);
  std::vector<uint8_t> data;
  for (size_t i = 0; i < files.size(); ++i) {
    // The member size is stored as 32 bits, so a larger file is refused here instead of having its
    // size cut down by the cast.
    if (!readWholeFile(files[i], data) || data.size() > 0xFFFFFFFFu) {
      // Read and add failures call abandon on the writer before returning 1.
      writer->abandon();
      return failure("cannot read '%s'", files[i].c_str());
    }
    bool ok = false;
    // The outcome of the add comes back only through ok; the call's return value is not used.
    writer->add(names[i].c_str(), data.data(), uint32_t(data.size()), memberWord, &ok);
    if (!ok) {
      writer->abandon();
      return failure("cannot store '%s' (unknown handler or write error)", files[i].c_str());
    }
  }
  if (!writer->finish(dirWord)) return failure("cannot complete '%s'", archivePath);
  return 0;
}

// --- cat ---

int cmdCat(int argc, char** argv) {
  // Help is recognised only as the first argument. Otherwise exactly two arguments are required:
  // the archive and the member name.
  if (argc >= 1 && isHelp(argv[0])) return fputs(kCatUsage, stdout), 0;
  if (argc != 2) return usageError(kCatUsage, "cat takes an archive and a member name");
  CFL archive;
  if (!openArchive(archive, argv[0])) return failure("'%s' is not a readable CFL3 archive", argv[0]);
  if (!archive.exists(argv[1])) return failure("no member '%s' in '%s'", argv[1], argv[0]);
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> data(archive.loadMember(argv[1], size));
  if (!data) return failure("member '%s' does not decode", argv[1]);
  // The member is written raw as binary. A short write or a failed flush gives status 1.
  if (fwrite(data.get(), 1, size, stdout) != size || fflush(stdout) != 0)
    return failure("cannot write to standard output");
  return 0;
}

// --- verify ---

int cmdVerify(int argc, char** argv) {
  if (argc == 1 && isHelp(argv[0])) return fputs(kVerifyUsage, stdout), 0;
  if (argc != 1) return usageError(kVerifyUsage, "verify takes one archive");
  CFL archive;
  if (!openArchive(archive, argv[0])) return failure("'%s' is not a readable CFL3 archive", argv[0]);
  const std::string digestPath = std::string(argv[0]) + ".sha256";
  cfl::ArchiveCheck check;
  std::string why;
  // A false result stops the command before any member is checked, with status 1 and why as the
  // message.
  if (!check.loadDigests(digestPath, why)) return failure("%s", why.c_str());

  size_t bad = 0;
  // The directory is checked and reported first, but a failure there does not stop the member
  // checks.
  const bool directoryWhole = cfl::checkDirectory(archive, why);
  if (!directoryWhole) printf("FAILED  the directory: %s\n", why.c_str());
  const std::vector<Member> list = members(archive);
  for (const Member& m : list) {
    why.clear();
    // The result comes back only through why: an empty why means the member passed.
    check.member(archive, m.name.c_str(), why);
    if (why.empty()) {
      printf("ok      %s\n", printable(m.name).c_str());
    } else {
      printf("FAILED  %s: %s\n", printable(m.name).c_str(), printable(why).c_str());
      ++bad;
    }
  }
  // badMembers counts only failures among the archive's members, so the summary's pass count stays
  // within list.size(). For example, 5 members with 1 failing plus 2 names seen only in the digest
  // file print '4 of 5 members pass', with status 1.
  const size_t badMembers = bad;
  // Names the digest file lists but the archive lacks.
  for (const std::string& name : check.unseen()) {
    printf("FAILED  %s: listed in %s but not in the archive\n", printable(name).c_str(),
           printable(digestPath).c_str());
    ++bad;
  }
  printf("%zu of %zu members pass%s\n", list.size() - badMembers, list.size(),
         check.haveDigests() ? ", digests checked" : "");
  // Status 1 when any member fails, any listed name is missing from the archive, or the directory
  // check fails.
  return bad || !directoryWhole ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // No command at all is a usage error with status 2.
  if (argc < 2) return usageError(kUsage, "no command given");
  const char* command = argv[1];
  if (isHelp(command)) return fputs(kUsage, stdout), 0;
  struct Command {
    const char* name;
    int (*run)(int, char**);
  };
  static const Command commands[] = {{"list", cmdList},       {"extract", cmdExtract},
                                     {"create", cmdCreate},   {"cat", cmdCat},
                                     {"verify", cmdVerify}};
  for (const Command& c : commands)
    if (strcmp(command, c.name) == 0) return c.run(argc - 2, argv + 2);
  return usageError(kUsage, "unknown command '%s'", command);
}
