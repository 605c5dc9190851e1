// Opening outside files for reading: only regular files, and never a wait on the way.
//
// A plain open() of a FIFO waits for a writer, and a device or a folder is no data file, so
// every reader of a user-named file opens it through here. The open itself does not block
// (O_NONBLOCK), the type is checked on the open descriptor (no race with a rename), and the
// descriptor is then switched back to blocking reads.
#pragma once

#include <cstdio>

// A read-only descriptor (close-on-exec), or -1 with errno set: the open's own error, EISDIR
// for a folder, EINVAL for anything else that is not a regular file.
int openRegularFd(const char* path);
// The same as a stdio stream in "rb" mode, or null with errno set.
FILE* openRegularFile(const char* path);

#include <string>

// Why openRegularFd refused `path` (with the errno it left), in words for a message: the
// system's reason, or what the path is instead of a regular file ("it is a folder", "it is a
// FIFO", "it is a device").
std::string regularFileFault(const char* path, int error);
