// CFL3 archives: the reader (class CFL) and the writer (class CFLWriter).
//
// Layout of an archive (all integers unsigned 32-bit little-endian, offsets from the archive's
// first byte):
//   "CFL3", directory offset, directory size (unpacked), member records (packed length + bytes),
//   at the directory offset: compression word, packed length, packed directory,
//   trailer: archive length (bytes from the first byte to the end of the trailer), "3CFL".
// Directory entries: unpacked size, record offset, compression word, u16 name length, name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "cfl/cflrh.h"

class CFL {
 public:
  CFL() = default;
  ~CFL();
  CFL(const CFL&) = delete;
  CFL& operator=(const CFL&) = delete;

  // Opens the archive in the file at `path`, found at `offset` or, failing that, through the
  // trailer at the end of the file; merges its directory over what is already known (a later
  // archive overrides members of the same name). The file stays open until the instance is
  // destroyed and every member is read from it, so replacing or deleting the file by name
  // changes nothing for this instance. Only a regular file is opened (a FIFO or a device is
  // refused at once, without waiting on it). On failure the instance is left as it was.
  bool open(const char* path, int64_t offset = 0);
  // Why the last open or openStream failed, in words for a message ("it is a folder", "the
  // file is empty", "its directory does not decode").
  const std::string& openError() const { return m_error; }
  // The same for a stream the caller has positioned at the archive. The stream is kept for all
  // later reads and closed by the destructor; it is also closed when no archive is found there.
  bool openStream(FILE* stream);

  bool exists(const char* name) const;
  uint32_t memberSize(const char* name) const;  // 0 if unknown
  // Reads and decodes a member: a new block (delete[]) of at least `size` bytes, where `size` is
  // the stored unpacked size; null (size 0) if unknown, unreadable or damaged.
  uint8_t* loadMember(const char* name, uint32_t& size);
  // Copies min(size, capacity) bytes of the member into `buffer`; returns the count (0 on failure).
  uint32_t read(const char* name, void* buffer, uint32_t capacity);
  // A stream positioned at the member's first packed byte. For an archive opened by path this is
  // a new stream over the same open file, which the caller closes; for one opened with
  // openStream it is that stream. Null if unknown.
  FILE* memberStream(const char* name);
  // Absolute file position of the member's record; -1 if unknown.
  int64_t memberPosition(const char* name) const;
  // The member's stored record length (read from the archive); false if unknown or unreadable.
  bool packedSize(const char* name, uint32_t& packed);
  // The packed directory of the archive opened last, as stored (its compression word, its
  // unpacked size and its packed bytes), for a strict check; false if unreadable or none open.
  bool directoryRecord(uint32_t& word, uint32_t& size, CFLRecord& packed);
  // The member's compression word; 0 if unknown.
  uint32_t memberWord(const char* name) const;

  // Handler descriptions of the three stages of a member's compression word (null if unknown).
  const char* compressorDescription(const char* name) const;
  const char* preprocessorDescription(const char* name) const;
  const char* thirdStageDescription(const char* name) const;

  // Visits the known members, newest first.
  using MemberCallback = void (*)(void* context, const char* name, uint32_t size,
                                  uint32_t offset, uint32_t word);
  void forEachMember(MemberCallback callback, void* context) const;
  size_t memberCount() const;

  // The same hash the lookup uses (kept in memory only, never stored).
  static uint32_t nameHash(const char* name, size_t length);

 private:
  struct Source;
  struct Entry;
  const Entry* lookup(const char* name) const;
  bool attach(FILE* file, const char* path, int64_t offset);

  Source* m_sources = nullptr;  // newest first
  Entry* m_entries = nullptr;   // newest first
  size_t m_count = 0;
  std::string m_error;
};

// Writes one archive. create() makes the object; finish() completes the file and deletes it.
class CFLWriter {
 public:
  // Opens `path` for writing (truncating it) and writes the 12-byte placeholder header.
  // Null if the file can't be opened.
  static CFLWriter* create(const char* path);
  // The same, but the archive is appended to the existing contents of `path` (which must exist);
  // the reader then finds it through its trailer.
  static CFLWriter* createAppended(const char* path);

  // Encodes and writes one member; returns the packed length, 0 on failure. An empty member
  // stored with None also packs to 0 bytes: `ok` (if given) tells the two apart.
  uint32_t add(const char* name, const void* data, uint32_t size, uint32_t compressionWord,
               bool* ok = nullptr);
  // Writes directory and trailer, rewrites the header and closes the file. Always deletes the
  // writer; true on success.
  bool finish(uint32_t directoryCompressionWord);
  // Gives up: closes the file without completing it and deletes the writer.
  void abandon();

 private:
  struct Pending;
  CFLWriter(FILE* file, int64_t start);
  ~CFLWriter();

  FILE* m_file;
  int64_t m_start;             // file position of the archive's first byte
  Pending* m_pending = nullptr;  // newest first
  bool m_failed = false;
};
