#include "tools/tvl/text_convert.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "font/code_page_charset.h"
#include "platform/failure.h"
#include "platform/text_codec.h"

namespace tavolin::tvl {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

bool ToUtf8(const std::string& text, CodePage codePage, std::string& utf8, std::string* failure) {
  utf8.clear();
  // The code page as the book holds it: for GB2312 the GB2312 rows of CP936, whose A1 AA and
  // A1 A4 are the em dash and the middle dot of Chinese texts.
  std::unique_ptr<CCodePageCharset> charset = CCodePageCharset::Create(codePage);
  if (!charset) {
    const char* windows = WindowsCodePageFor(codePage);
    return Fail(failure, windows ? std::string("iconv cannot convert from ") + windows
                                 : "no character set for code page " + std::to_string(codePage));
  }
  utf8.reserve(text.size());
  const CharFramer framer = FramerFor(codePage);
  for (size_t i = 0; i < text.size();) {
    // A lead byte takes its trail byte with it, as the layout decodes the pair.
    const FramedChar ch = framer.At(text, i);
    AppendUtf8(charset->Decode(ch.code), utf8);
    i += ch.length;
  }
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
    } else if (size_t n = Utf8SequenceAt(bytes, i); n > 0) {
      // The C1 controls U+0080..U+009F, which some terminals obey, are escaped as well: the
      // same string to a JSON reader.
      const unsigned char next = n == 2 ? static_cast<unsigned char>(bytes[i + 1]) : 0;
      if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", next);
        out += escaped;
      } else {
        out.append(bytes, i, n);
      }
      i += n;
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out + "\"";
}

}  // namespace tavolin::tvl
