// The archive's ".pak" members: the exact length of each LZO1X stream the show reads and the
// block it unpacks into. The show, the content builder (which must hit `packed` exactly) and the
// tests all take these figures from here, so they cannot drift apart.
#pragma once

#include <cstdint>

#include "files/frame.h"

struct PackedMember {
  const char* name;   // member name, backslashes as stored
  uint32_t packed;    // bytes of the stream the show reads
  uint32_t unpacked;  // bytes of the block it unpacks into
};

namespace members {

constexpr uint32_t kPictureBytes = kFramePixels * 4;  // one 32-bit 320x200 picture
// The films: 30 frames of 1-bit pixels (8000 bytes a frame), 10 of a nibble each (32000).
constexpr int kOneBitFilmFrames = 30;
constexpr uint32_t kOneBitFrameBytes = kFramePixels / 8;
constexpr uint32_t kOneBitFilmBytes = kOneBitFilmFrames * kOneBitFrameBytes;
constexpr int kGreyFilmFrames = 10;
constexpr uint32_t kGreyFrameBytes = kFramePixels / 2;
constexpr uint32_t kGreyFilmBytes = kGreyFilmFrames * kGreyFrameBytes;
// The ANSI end screen, printed raw: exactly this many bytes.
constexpr uint32_t kAnsiTextBytes = 1008;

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

// The two colours the show draws each 1-bit film in (0x00RRGGBB); the builder's previews use
// them too, and the driver fades to the last film's background before it plays.
struct FilmColours {
  uint32_t background, foreground;
};
constexpr FilmColours kFilmChipsColours{0x210852, 0x21296B};
constexpr FilmColours kFilmHandColours{0x526352, 0x7B8C7B};
constexpr FilmColours kFilmArrowsColours{0x392929, 0x634A42};

// Every packed member, in the order the show first reads them.
constexpr PackedMember kAllPacked[] = {kModule1,        kPictureLights,      kModule2,
                                       kFilmAged,       kPictureTranslucent, kFilmChips,
                                       kFilmHand,       kPictureMirror,      kFilmArrows,
                                       kPictureCredits};

}  // namespace members
