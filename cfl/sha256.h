// SHA-256 (FIPS 180-4) of a byte stream: the digests `cfl list --sha256` prints, `mkdata` writes
// beside the archive and `cfl verify` checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cfl {

class Sha256 {
 public:
  Sha256();
  void update(const void* data, size_t size);
  // Completes the digest into `out` (32 bytes). The object must be reset() before further use.
  void finish(uint8_t out[32]);
  void reset();

 private:
  void block(const uint8_t* p);

  uint32_t m_state[8];
  uint64_t m_length = 0;  // bytes fed so far
  uint8_t m_buffer[64];
  size_t m_used = 0;      // bytes waiting in m_buffer
};

// The digest of one block as 64 lower-case hex digits.
std::string sha256Hex(const void* data, size_t size);

}  // namespace cfl
