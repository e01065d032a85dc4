#include "tools/tvl/terminal_text.h"

#include <unistd.h>

#include <cstdio>

namespace tavolin::tvl {
namespace {

void AppendEscaped(std::string& out, const char* format, unsigned value) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, format, value);
  out += escaped;
}

}  // namespace

std::string EscapeControls(std::string_view text, bool utf8, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool lineBreak =
        c == '\n' || c == '\t' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    if ((c < 0x20 && !(keepLineBreaks && lineBreak)) || c == 0x7F) {
      AppendEscaped(out, "\\x%02X", c);
    } else if (utf8 && c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      AppendEscaped(out, "\\u%04X", static_cast<unsigned char>(text[++i]));
    } else if (!utf8 && c >= 0x80 && c <= 0x9F) {
      AppendEscaped(out, "\\x%02X", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool StdoutIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

}  // namespace tavolin::tvl
