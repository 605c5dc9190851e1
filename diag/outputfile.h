// Output files written whole or not at all.
//
// Every file the program and its tools write goes through here: the bytes go to a temporary
// file beside the target (same folder, so the rename stays on one file system) and are renamed
// over the target only once all of them are written and the file closed cleanly. A full disk,
// a failed write or a run that ends half-way leaves the target as it was (absent, or the old
// file), never a partial one. A target that exists and is not a regular file (a folder, a
// FIFO, a device, a socket) is refused before anything is created, so nothing blocks on a FIFO;
// a symbolic link at the target is replaced by the new file, never followed.
//
// The new file gets `mode` less the umask (0666 by default, as a plain fopen would). Nothing is
// forced to the disk (no fsync): the promise is about failures of the run, not of the machine.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // abandons an output that was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Checks the target and creates the temporary file. False with why() set.
  bool open(const char* path, unsigned mode = 0666);
  // The stream to write (binary; seeking works). Null when not open.
  FILE* file() const { return m_file; }
  // Closes the temporary file and renames it over the target. False with why() set, the
  // temporary file removed and the target untouched (also when a write before it failed).
  bool commit();
  // Removes the temporary file; the target stays as it was.
  void abandon();

  // Why the last open or commit failed, in words for a message ("is a folder", "No space left
  // on device").
  const std::string& why() const { return m_why; }
  const std::string& path() const { return m_path; }

 private:
  FILE* m_file = nullptr;
  std::string m_path, m_temp, m_why;
};

// Whether `path` may be written through OutputFile: absent, a regular file or a symbolic link.
// False with `why` set for a folder, a FIFO, a device or a socket (and for a folder on the way
// that is missing or unreadable, with the system's reason).
bool outputPathUsable(const char* path, std::string& why);

// Writes `size` bytes as the whole of `path`. False with `why` set.
bool writeWholeFile(const char* path, const void* data, size_t size, std::string& why);
