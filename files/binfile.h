// Binary files with a position, a size, rights and typed little-endian access.
//
// binfile is the interface; mbinfile serves a block of memory (fixed or growable), sbinfile an
// operating-system file. An operation without its right does nothing and returns 0, the current
// position or the current size.
#pragma once

#include <cstdint>

class binfile {
 public:
  enum : uint32_t {
    MODE_READ = 1,
    MODE_WRITE = 2,
    MODE_SEEK = 4,
    MODE_RESIZE = 8,
  };

  virtual ~binfile();
  virtual void close();
  virtual int32_t read(void* buffer, int32_t count);
  virtual int32_t write(const void* buffer, int32_t count);
  virtual int32_t seek(int32_t position);
  virtual int32_t setSize(int32_t size);

  bool readExact(void* buffer, int32_t count);
  bool writeExact(const void* buffer, int32_t count);
  int32_t skip(int32_t delta);
  int32_t seekFromEnd(int32_t delta);
  int32_t tell() const { return m_position; }
  int32_t getSize() const { return m_size; }
  bool eof() const { return m_position == m_size; }
  uint32_t mode() const { return m_mode; }

  // Bytes that could not be read count as 0.
  uint8_t readU8();
  uint16_t readU16();
  uint32_t readU32();
  uint8_t readU8(bool& ok);
  uint16_t readU16(bool& ok);
  uint32_t readU32(bool& ok);

  // Chaining forms.
  binfile& writeU8(uint8_t v);
  binfile& writeU16(uint16_t v);
  binfile& writeU32(uint32_t v);
  // Checked forms: `ok` and the result are the writeExact result.
  bool writeU8(uint8_t v, bool& ok);
  bool writeU16(uint16_t v, bool& ok);
  bool writeU32(uint32_t v, bool& ok);

 protected:
  uint32_t m_mode = 0;
  int32_t m_position = 0;
  int32_t m_size = 0;
};

class mbinfile : public binfile {
 public:
  enum : uint32_t {
    OPEN_WRITABLE = 1,  // read+write+seek instead of read+seek
    OPEN_OWNED = 2,     // the block is freed (free()) on close
  };

  mbinfile() = default;
  ~mbinfile() override;
  mbinfile(const mbinfile&) = delete;
  mbinfile& operator=(const mbinfile&) = delete;

  // Serves an existing block of `size` bytes. Always succeeds.
  bool open(void* block, int32_t size, uint32_t flags = 0);
  // All rights over a block the object reallocates (realloc) as it grows by at least `increment`
  // bytes; `*buffer` (may be null) and `*size` are the owner's and are kept current. After close
  // the owner holds the final block, trimmed to its size, and frees it with free().
  bool openGrowable(uint8_t** buffer, int32_t* size, int32_t increment);

  void close() override;
  int32_t read(void* buffer, int32_t count) override;
  int32_t write(const void* buffer, int32_t count) override;
  int32_t seek(int32_t position) override;
  int32_t setSize(int32_t size) override;

  uint8_t* data() const { return m_data; }

 private:
  uint8_t* m_data = nullptr;
  int32_t* m_ownerSize = nullptr;
  uint8_t** m_ownerBuffer = nullptr;
  int32_t m_capacity = 0;
  int32_t m_increment = 0;
  bool m_owned = false;
};

class sbinfile : public binfile {
 public:
  enum OpenKind : int {
    OPEN_EXISTING_READ = 0,   // read-only
    OPEN_EXISTING_RW = 1,     // read/write, resizable
    OPEN_CREATE_TRUNC = 2,    // created or truncated
    OPEN_CREATE_NEW = 3,      // created; fails if it exists
  };

  sbinfile() = default;
  ~sbinfile() override;
  sbinfile(const sbinfile&) = delete;
  sbinfile& operator=(const sbinfile&) = delete;

  // Only a regular file opens (a FIFO, device or folder is refused at once, without waiting on
  // it); a created file gets mode 0666 less the umask.
  bool open(const char* path, int kind);
  void close() override;
  int32_t read(void* buffer, int32_t count) override;
  int32_t write(const void* buffer, int32_t count) override;
  int32_t seek(int32_t position) override;
  int32_t setSize(int32_t size) override;

 private:
  int m_handle = -1;
};
