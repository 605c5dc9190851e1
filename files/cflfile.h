// One archive member of the global archive, held whole in memory and served as an mbinfile.
#pragma once

#include <cstdint>

#include "files/binfile.h"

class CFLFile {
 public:
  CFLFile() = default;
  explicit CFLFile(const char* name);
  ~CFLFile();
  CFLFile(const CFLFile&) = delete;
  CFLFile& operator=(const CFLFile&) = delete;

  // Reads the member whole. Fails for an unknown member, one of size 0 (or a size that does not
  // fit a signed 32-bit file), or one that does not read back completely. `name` is not copied.
  bool open(const char* name);
  void close();
  bool isOpen() const { return m_buffer != nullptr; }

  // The member's bytes as a read-only file.
  mbinfile& file() { return m_file; }
  int32_t size() const { return m_size; }
  const char* name() const { return m_name; }

  uint8_t* m_buffer = nullptr;  // member size + 128 bytes; the file serves the first `size`

 private:
  int32_t m_size = 0;
  const char* m_name = nullptr;
  mbinfile m_file;
};
