// Escapes for control characters and broken UTF-8 in echoed text.
#include "diag/printable.h"

#include <cstdint>
#include <cstdio>

namespace {

void hexEscape(std::string& out, uint8_t byte) {
  char buffer[5];
  snprintf(buffer, sizeof buffer, "\\x%02X", byte);
  out += buffer;
}

// Length of the valid UTF-8 sequence of two or more bytes at `s`, else 0 (overlong forms,
// surrogates and code points above U+10FFFF are not valid).
size_t utf8Length(const uint8_t* s) {
  const uint8_t b = s[0];
  size_t n = 0;
  uint32_t cp = 0;
  if (b >= 0xC2 && b <= 0xDF) n = 2, cp = b & 0x1F;
  else if (b >= 0xE0 && b <= 0xEF) n = 3, cp = b & 0x0F;
  else if (b >= 0xF0 && b <= 0xF4) n = 4, cp = b & 0x07;
  else return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;  // also stops at the terminating zero
    cp = cp << 6 | (s[i] & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

}  // namespace

std::string printable(const char* text) {
  std::string out;
  if (!text) return out;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  while (*s) {
    const uint8_t b = *s;
    if (b >= 0x20 && b < 0x7F) {
      out += char(b);
      ++s;
    } else if (b == '\t' || b == '\n' || b == '\r') {
      out += b == '\t' ? "\\t" : b == '\n' ? "\\n" : "\\r";
      ++s;
    } else if (const size_t n = b >= 0x80 ? utf8Length(s) : 0; n && !(b == 0xC2 && s[1] < 0xA0)) {
      out.append(reinterpret_cast<const char*>(s), n);
      s += n;
    } else {
      hexEscape(out, b);  // C0, DEL, a C1 control's lead byte, or a stray byte
      ++s;
    }
  }
  return out;
}
