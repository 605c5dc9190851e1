// Where the capture's files go: a private folder for the pieces, and the output put in place
// only when it is complete (a video file renamed, or copied beside the output and renamed, onto
// the output path; a folder of frames made beside it and renamed onto it). A symlink at the
// output path is replaced, never followed. Every function gives the reason of a failure.
#pragma once

#include <string>

// Refuses, before the show runs, an output path that exists and is not a regular file or a
// symlink (`folder`: and is not a folder, or a folder that is not empty), and a path whose folder
// cannot be written.
bool checkVideoOutput(const std::string& out, std::string& why);
bool checkFolderOutput(const std::string& out, std::string& why);

// A new private folder: under TMPDIR (or /tmp) with `besideOut` empty, else in the folder of that
// path, named after it. Empty with the reason on failure.
std::string makePrivateFolder(const std::string& besideOut, std::string& why);
// Removes a folder and the plain files in it (nothing else is put there).
void removeFolder(const std::string& folder);

// Puts the complete video `made` at `out`.
bool publishFile(const std::string& made, const std::string& out, std::string& why);
// Puts the complete folder `made` at `out` (free, or an empty folder).
bool publishFolder(const std::string& made, const std::string& out, std::string& why);
