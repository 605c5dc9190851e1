// A small owning handle over a CFLFile, used by the loaders. Type 0 (an archive member) is the
// only kind of file there is.
#pragma once

#include <cstdint>

class CFLFile;

class CFile {
 public:
  CFile() = default;
  ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Any type but 0 is a programming error: it asserts and ends the process. A file already open
  // is closed first. The CFLFile stays attached even when its open failed; reads then give 0.
  bool open(const char* name, int type = 0);
  int32_t read(void* buffer, int32_t count);
  void close();

  CFLFile* file() const { return m_file; }

 private:
  CFLFile* m_file = nullptr;
};
