// Console reporting, fatal errors and checked allocation.
//
// Every subsystem reports through these routines so that all output goes to the
// two configurable streams in the order it was written, and every allocation
// that can fail names its call site.
#pragma once

#include <cstddef>
#include <cstdio>
#include <new>

// The two report streams; both default to standard output.
void setMessageStream(FILE* stream);
void setErrorStream(FILE* stream);
FILE* messageStream();
FILE* errorStream();

void logMessage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logWarning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Error kinds of fatalError.
enum FatalErrorKind {
  ERROR_ALLOCATION = 101,
  ERROR_PARSING = 102,
  ERROR_READ_FILE = 103,
  ERROR_WRITE_FILE = 104,
  ERROR_SYSTEM = 105,
  ERROR_FATAL = 106,
};

// The report line fatalError prints for a kind (the unknown-error text for any other kind).
const char* fatalErrorFormat(int kind);
[[noreturn]] void fatalError(int kind, const char* description);

void* checkedMalloc(size_t size, const char* file, int line, const char* description);
void* checkedCalloc(size_t count, size_t elementSize, const char* file, int line,
                    const char* description);
void* checkedRealloc(void* block, size_t size, const char* file, int line,
                     const char* description);
void checkedFree(void* block, const char* file, int line);
// For tests of the callers' failure paths: the next checked malloc, calloc or realloc under
// this description fails as if memory had run out (reported as usual, null returned); then
// allocation is normal again. nullptr cancels. Not for use by the program.
void failNextAllocation(const char* description);

// Located new forms: on failure they report the caller's location and end the process.
void* operator new(size_t size, const char* file, int line, const char* description);
void* operator new[](size_t size, const char* file, int line, const char* description);
// Matching placement deletes (only called if a constructor throws, which nothing here does).
void operator delete(void* block, const char* file, int line, const char* description) noexcept;
void operator delete[](void* block, const char* file, int line, const char* description) noexcept;

// The program's new-handler: installed at start-up so that a failed allocation gives up at
// once (the wrappers then see null); the previous handler is kept and put back at shutdown.
void installNewHandler();
void restoreNewHandler();

// Assertions: print "\nASSERT(): File: %s, line: %d[, '%s']" on the message stream and exit(1).
[[noreturn]] void assertFailed(const char* file, int line, const char* text);

#define QASSERT(cond)                                     \
  do {                                                    \
    if (!(cond)) assertFailed(__FILE__, __LINE__, nullptr); \
  } while (0)
#define QASSERT_MSG(cond, text)                        \
  do {                                                 \
    if (!(cond)) assertFailed(__FILE__, __LINE__, text); \
  } while (0)
