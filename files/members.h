// The archive's ".pak" members: the exact length of each LZO1X stream the show reads and the
// block it unpacks into. The show, the content builder (which must hit `packed` exactly) and the
// tests all take these figures from here, so they cannot drift apart.
#pragma once

#include <cstdint>

struct PackedMember {
  const char* name;   // member name, backslashes as stored
  uint32_t packed;    // bytes of the stream the show reads
  uint32_t unpacked;  // bytes of the block it unpacks into
};

namespace members {

constexpr uint32_t kPictureBytes = 320 * 200 * 4;    // one 32-bit 320x200 picture
constexpr uint32_t kOneBitFilmBytes = 30 * 8000;     // 30 frames of 320x200 1-bit pixels
constexpr uint32_t kGreyFilmBytes = 10 * 32000;      // 10 frames of 320x200 pixels, a nibble each

constexpr PackedMember kModule1{"dat\\part1.pak", 295937, 935681};
constexpr PackedMember kModule2{"dat\\part2.pak", 536468, 1627341};

constexpr PackedMember kPictureLights{"tex\\mirelle_6tga.pak", 140237, kPictureBytes};
constexpr PackedMember kPictureCredits{"tex\\mirelle_1tga.pak", 142749, kPictureBytes};
constexpr PackedMember kPictureMirror{"tex\\mirelle_3tga.pak", 121247, kPictureBytes};
constexpr PackedMember kPictureTranslucent{"tex\\mirelle_2tga.pak", 169629, kPictureBytes};

constexpr PackedMember kFilmChips{"anim\\chpsan30.pak", 36990, kOneBitFilmBytes};
constexpr PackedMember kFilmHand{"anim\\hnd1an30.pak", 29546, kOneBitFilmBytes};
constexpr PackedMember kFilmArrows{"anim\\pijkan30.pak", 33853, kOneBitFilmBytes};
constexpr PackedMember kFilmAged{"anim\\agedbw10.pak", 276462, kGreyFilmBytes};

// Every packed member, in the order the show first reads them.
constexpr PackedMember kAllPacked[] = {kModule1,        kPictureLights,      kModule2,
                                       kFilmAged,       kPictureTranslucent, kFilmChips,
                                       kFilmHand,       kPictureMirror,      kFilmArrows,
                                       kPictureCredits};

}  // namespace members
