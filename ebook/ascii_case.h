// ASCII letter case for the names that markup and file names compare without it (element and
// attribute names, charsets, extensions); other bytes stay as they are.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace tavolin {

inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace tavolin
