// Text from outside (arguments, paths, member names) made safe to echo in a message.
//
// Control characters would move the cursor, clear the screen or change the colours of the
// terminal that shows an error, so they are written as escapes: \t, \n and \r by name, any
// other C0 byte, DEL, a C1 control (U+0080..U+009F in UTF-8) and a byte that is not part of
// valid UTF-8 as \xHH per byte. Printable ASCII, a backslash and valid UTF-8 text pass as they
// are, so an ordinary name reads the same.
#pragma once

#include <string>

std::string printable(const char* text);
inline std::string printable(const std::string& text) { return printable(text.c_str()); }
