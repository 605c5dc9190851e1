// Strict decoding of a member record, for proving an archive whole.
//
// The reader (cfl.h) accepts what the show has always accepted: a Zlib stream that fills its
// stored size before it ends is taken as it stands, so its checksum is never reached. The check
// here holds every stage to what its coding can prove:
//   Zlib   the stream ends exactly at its stored size, its checksum is right, no bytes follow it;
//   LZO1X  the stream makes exactly its stored size and uses up exactly its packed bytes;
//   delta  the stage keeps the size and encoding its output gives back its input;
//   word   every stage id is registered as written (no low-byte fallback, no "best").
// The result must then have the size the directory records.
#pragma once

#include <cstdint>
#include <string>

#include "cfl/cflrh.h"

namespace cfl {

// Decodes `packed` (a member's record bytes, without the length word) with `word` and checks it
// as above. Returns the decoded block, or a failed record with `why` set to the first fault found.
CFLRecord checkBlock(const uint8_t* packed, uint32_t packedSize, uint32_t word,
                     uint32_t expectedSize, std::string& why);

}  // namespace cfl
