// The show's archive proved whole before its first frame (files/integrity.h), with the content
// the show's own readers can judge. A fault ends the run with one message naming the member and
// the fault, status 1.
#pragma once

#include <string>

// At start, right after the archive opens: every member strictly, the digest file
// (`dataPath`.sha256) when there is one, the packed members, the text, and each module a whole
// XM.
void checkArchiveWhole(const std::string& dataPath);
// Once video is up (image readers make surfaces, which the display surfaces come first of):
// every picture and texture decodes through the show's image readers.
void checkArchiveImages(const std::string& dataPath);
