// Code pages of book texts, character decoding and the Latin1 glyph map of the built-in fonts.
#pragma once

#include <cstdint>
#include <optional>

namespace tavolin {

// The encoding of a book's text. Held as a signed 32-bit integer in the book list and as
// 16 bits in book and font files.
using CodePage = int32_t;
inline constexpr CodePage kLatin1 = 0;
inline constexpr CodePage kCyrillic = 1;
inline constexpr CodePage kGb2312 = 2;
inline constexpr CodePage kLatin2 = 3;

// A CR LF pair decoded as one character, and the stand-in for an invalid GB2312 pair.
inline constexpr uint16_t kCodeCrLf = 0x0D0A;
inline constexpr uint16_t kCodeGbReplacement = 0xA1F5;

struct DecodedChar {
  uint16_t code;
  uint8_t length;  // 1 or 2 bytes
};

class CharDecoder {
 public:
  virtual ~CharDecoder() = default;
  // Decodes the character at `text`. Reads the byte there and, where a pair is possible, the
  // byte after it; the caller guarantees that byte is readable (a terminating NUL suffices).
  virtual DecodedChar NextChar(const uint8_t* text) const = 0;
  virtual bool IsBreakChar(uint16_t code) const = 0;
};

// The decoder of a code page; nullptr outside 0..3.
const CharDecoder* GetDecoder(CodePage codePage);
// "Latin1", "Cyrillic", "GB2312", "Latin2"; nullptr outside 0..3.
const char* GetCodePageName(CodePage codePage);
// Glyph index of the built-in fonts for a Latin1 byte.
uint8_t MapToGlyph(uint8_t byte);
// The character set that iconv uses for displaying a code page: CP1252, CP1251, GB2312,
// CP1250; nullptr outside 0..3.
const char* IconvCharsetFor(CodePage codePage);

}  // namespace tavolin
