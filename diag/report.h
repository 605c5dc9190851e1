// One-line failure reports of the program and the tools: "NAME: WHAT: WHY" on standard error.
//
// NAME is the program's name, set once at start (the show's is "quillimar"; each tool sets its
// own). WHAT says what could not be done ("cannot write 'out.png'"), WHY why, with the
// system's reason where a file operation failed (systemReason). Both are escaped as arguments
// are (diag/printable.h), so a name from the command line or from data never reaches the
// terminal raw; escaping text that is already escaped changes nothing.
#pragma once

#include <string>

void setProgramName(const char* name);
const char* programName();

// Prints "NAME: what: why" (or "NAME: what" without a why) and a newline, then flushes.
void reportLine(const std::string& what, const std::string& why = {});
// The same, returning 1: `return reportFailure(...)` ends a tool's command with its status.
int reportFailure(const std::string& what, const std::string& why = {});

// The system's words for an errno value ("No such file or directory").
std::string systemReason(int error);
