/*
 * Sends messages, warnings and errors to two settable streams, which fall back to standard output,
 * and flushes after each report. Fatal errors and failed assertions print their report, then end
 * through endProgram. The checked malloc, calloc and realloc log their call site on failure and
 * return null, and a one-shot test hook can force a named allocation to fail. Every operator new
 * form except nothrow goes through checkedMalloc and ends the process on failure instead of
 * throwing. Every delete frees with free, so blocks from any new form may go to any delete.
 */
#include "diag/hrmemio.h"

#include "diag/fatal.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

FILE* g_messageStream = nullptr;
FILE* g_errorStream = nullptr;
std::new_handler g_savedNewHandler = nullptr;
bool g_newHandlerInstalled = false;

// The wrappers name themselves with this file when they call checkedMalloc.
constexpr const char* kSelf = "src\\hrmemio";

// The flush after each report keeps output in the order it was written, even when the two streams
// differ.
void vreport(FILE* stream, const char* prefix, const char* fmt, va_list args) {
  if (prefix) fputs(prefix, stream);
  vfprintf(stream, fmt, args);
  fflush(stream);
}

// The size is printed through an int cast.
[[noreturn]] void newFailed(size_t size, const char* file, int line, const char* description) {
  logError("\n memory new-allocation (%d bytes) error: \"%s\", file: %s, line: %d",
           static_cast<int>(size), description, file, line);
  endProgram();
}

// On failure, checkedMalloc first logs this file and the wrapper's line, then newFailed logs the
// caller's location and ends the process. Because checkedMalloc sees the wrapper's description,
// failNextAllocation("operator new short") makes the next plain new end the program.
void* allocateOrDie(size_t size, int wrapperLine, const char* wrapperDescription,
                    const char* file, int line, const char* description) {
  // malloc(0) may legally return null; a zero-sized new must still give a unique block.
  void* block = checkedMalloc(size ? size : 1, kSelf, wrapperLine, wrapperDescription);
  if (!block) newFailed(size, file, line, description);
  return block;
}

}  // namespace

void setMessageStream(FILE* stream) { g_messageStream = stream; }
void setErrorStream(FILE* stream) { g_errorStream = stream; }
FILE* messageStream() { return g_messageStream ? g_messageStream : stdout; }
FILE* errorStream() { return g_errorStream ? g_errorStream : stdout; }

void logMessage(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vreport(messageStream(), nullptr, fmt, args);
  va_end(args);
}

void logError(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vreport(errorStream(), nullptr, fmt, args);
  va_end(args);
}

void logWarning(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vreport(messageStream(), "\n Warning:", fmt, args);
  va_end(args);
}

// Any kind outside 101–106 gets the unknown-error text, and its description is printed as the
// Reason.
const char* fatalErrorFormat(int kind) {
  switch (kind) {
    case ERROR_ALLOCATION: return "\n Allocation memory error! Out of memory!\n Description: '%s'";
    case ERROR_PARSING: return "\n Parsing error! '%s'";
    case ERROR_READ_FILE: return "\n Read file error! Filename: '%s'";
    case ERROR_WRITE_FILE: return "\n Write file error! Filename: '%s'";
    case ERROR_SYSTEM: return "\n Allegro system error! \n Description: '%s'";
    case ERROR_FATAL: return "\n Fatal error! '%s'";
    default: return "\n Fatal error: unknown error!\n Reason: %s";
  }
}

// A null description is printed as an empty string.
void fatalError(int kind, const char* description) {
  FILE* stream = errorStream();
  fputs("\n Fatal error occured!\n Quitting...", stream);
  fprintf(stream, fatalErrorFormat(kind), description ? description : "");
  fflush(stream);
  endProgram();
}

namespace {
const char* g_failNext = nullptr;

// True (once) when the allocation under `description` is to fail.
bool failHere(const char* description) {
  // The match compares text with strcmp. The hook is cleared on the first match, so only one
  // allocation fails.
  if (!g_failNext || !description || strcmp(g_failNext, description) != 0) return false;
  g_failNext = nullptr;
  return true;
}
}  // namespace

// Only the pointer is kept, so the string must stay alive until it fires or is cancelled.
void failNextAllocation(const char* description) { g_failNext = description; }

void* checkedMalloc(size_t size, const char* file, int line, const char* description) {
  void* block = failHere(description) ? nullptr : malloc(size);
  if (!block) logError("\n memory mallocation error: %s, file: %s, line: %d", description, file, line);
  return block;
}

void* checkedCalloc(size_t count, size_t elementSize, const char* file, int line,
                    const char* description) {
  void* block = failHere(description) ? nullptr : calloc(count, elementSize);
  if (!block) logError("\n memory callocation error: %s, file: %s, line: %d", description, file, line);
  return block;
}

void* checkedRealloc(void* block, size_t size, const char* file, int line,
                     const char* description) {
  // realloc of size 0 may return null without any failure, so that case is not logged. On a null
  // result the caller still owns `block`.
  void* grown = failHere(description) ? nullptr : realloc(block, size);
  if (!grown && size != 0)
    logError("\n memory re-allocation error: %s, file: %s, line: %d", description, file, line);
  return grown;
}

// The file and line arguments are not used. The null test leaves free untouched for a null block.
void checkedFree(void* block, const char*, int) {
  if (block) free(block);
}

void* operator new(size_t size, const char* file, int line, const char* description) {
  return allocateOrDie(size, __LINE__, "operator new long", file, line, description);
}

void* operator new[](size_t size, const char* file, int line, const char* description) {
  return allocateOrDie(size, __LINE__, "operator new [] long", file, line, description);
}

void operator delete(void* block, const char*, int, const char*) noexcept {
  checkedFree(block, kSelf, __LINE__);
}

void operator delete[](void* block, const char*, int, const char*) noexcept {
  checkedFree(block, kSelf, __LINE__);
}

// The plain forms replace the library's for the whole program.
void* operator new(size_t size) {
  // A plain new has no call site, so the location is reported as "unknown", -1.
  return allocateOrDie(size, __LINE__, "operator new short", "unknown", -1, "unknown");
}

void* operator new[](size_t size) {
  return allocateOrDie(size, __LINE__, "operator new [] short", "unknown", -1, "unknown");
}

// The nothrow forms share the same heap, so a block from any form may go to any delete; they
// give null on failure as their callers expect.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
// The nothrow forms bypass checkedMalloc, so their failures are neither logged nor affected by
// failNextAllocation.
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void operator delete(void* block, const std::nothrow_t&) noexcept { checkedFree(block, kSelf, __LINE__); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { checkedFree(block, kSelf, __LINE__); }

// Every new form allocates with malloc, so every delete frees through checkedFree.
void operator delete(void* block) noexcept { checkedFree(block, kSelf, __LINE__); }
void operator delete[](void* block) noexcept { checkedFree(block, kSelf, __LINE__); }
void operator delete(void* block, size_t) noexcept { checkedFree(block, kSelf, __LINE__); }
void operator delete[](void* block, size_t) noexcept { checkedFree(block, kSelf, __LINE__); }

// The previous handler is saved only on the first call, so a second install does not replace the
// saved original with null.
void installNewHandler() {
  // With no handler the allocator gives up at once instead of retrying.
  std::new_handler previous = std::set_new_handler(nullptr);
  if (!g_newHandlerInstalled) {
    g_savedNewHandler = previous;
    g_newHandlerInstalled = true;
  }
}

void restoreNewHandler() {
  if (!g_newHandlerInstalled) return;
  // A saved null handler is not set again; the current null handler stays.
  if (g_savedNewHandler) std::set_new_handler(g_savedNewHandler);
  g_newHandlerInstalled = false;
}

// Assertions report on the message stream, not the error stream, then end with status 1.
void assertFailed(const char* file, int line, const char* text) {
  if (text)
    logMessage("\nASSERT(): File: %s, line: %d, '%s'", file, line, text);
  else
    logMessage("\nASSERT(): File: %s, line: %d", file, line);
  endProgram();
}
