#include "tools/tvl/text_convert.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace tavolin::tvl {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at `i`, or 0.
size_t Utf8Length(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  if (n == 2 && c < 0xC2) return 0;  // overlong
  // What the lead byte leaves open: overlong three- and four-byte forms, the UTF-16
  // surrogates, and code points above U+10FFFF are not UTF-8 either.
  const unsigned char second = static_cast<unsigned char>(s[i + 1]);
  if (n == 3 && ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0))) return 0;
  if (n == 4 && ((c == 0xF0 && second < 0x90) || c > 0xF4 || (c == 0xF4 && second >= 0x90)))
    return 0;
  return n;
}

}  // namespace

bool ToUtf8(const std::string& text, CodePage codePage, std::string& utf8, std::string& error) {
  utf8.clear();
  const char* charset = IconvCharsetFor(codePage);
  if (!charset) {
    error = "no character set for code page " + std::to_string(codePage);
    return false;
  }
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    error = std::string("iconv cannot convert from ") + charset;
    return false;
  }
  std::string in = text;
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char out[4096];
  while (inLeft > 0) {
    char* outPtr = out;
    size_t outLeft = sizeof out;
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    utf8.append(out, static_cast<size_t>(outPtr - out));
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // Undefined or cut short: one replacement character. A GB2312 lead byte takes its trail
    // byte with it, as the layout decodes the pair.
    utf8 += kReplacement;
    size_t skip =
        codePage == kGb2312 && static_cast<unsigned char>(*inPtr) >= 0x80 && inLeft >= 2 ? 2 : 1;
    inPtr += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return true;
}

std::string JsonString(const std::string& bytes) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++i;
    } else if (size_t n = Utf8Length(bytes, i); n > 0) {
      out.append(bytes, i, n);
      i += n;
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out + "\"";
}

}  // namespace tavolin::tvl
