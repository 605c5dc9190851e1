// The archive proved whole once, at start, before the show draws its first frame.
//
// What is checked, member by member in stored order:
//  - every member decodes strictly to exactly its stored size (cfl/check.h: a zlib stream ends
//    where its size says with its checksum right, an LZO1X stream uses exactly its packed
//    bytes), and the packed directory likewise;
//  - when ARCHIVE.sha256 lies beside the archive, every member's SHA-256 matches it and every
//    member it lists is there: this alone catches a flip in a member stored as is or with
//    LZO1X, and a member swapped for another of its type;
//  - each ".pak" member the show reads (files/members.h) is exactly the length the show reads,
//    and its LZO1X stream unpacks, using every byte, to exactly its block (a module to at most
//    its block);
//  - the ANSI text is its 1008 bytes of text (isAnsiText);
//  - the caller's check of each member's content (images, modules), given the decoded member
//    or, for a ".pak", its unpacked payload.
// The whole archive decodes in a few milliseconds, so this costs the start next to nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cfl/cfl.h"

// A check of one member's content: true when it is fine, else false with `why` set.
using ContentCheck = bool (*)(const char* name, const uint8_t* data, size_t size, std::string& why);

// Empty when the archive is whole; else the first fault, naming the member ("member
// 'tex\layer2.tga': zlib stream runs past its stored size of 65810 bytes"). `digestPath` is
// the digest file to hold the members to when it exists (normally ARCHIVE.sha256).
std::string archiveFault(CFL& archive, const std::string& digestPath, ContentCheck content = nullptr);
