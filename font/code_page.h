// Code pages of book texts, character decoding and the Latin1 glyph map of the built-in fonts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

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

// Latin1, Cyrillic and Latin2: one byte per character, except a CR LF pair, which is one
// character of two bytes. Break characters: NUL, space, tab, CR, LF (by the low byte of the
// code) and CR LF. The static Decode / IsBreak serve loops that know their decoder.
class SingleByteDecoder final : public CharDecoder {
 public:
  DecodedChar NextChar(const uint8_t* text) const override { return Decode(text); }
  bool IsBreakChar(uint16_t code) const override { return IsBreak(code); }

  static DecodedChar Decode(const uint8_t* text) {
    // The second byte is only read after a CR, so a text ending in anything else needs no
    // readable byte behind it at all.
    if (text[0] == 0x0D && text[1] == 0x0A) return {kCodeCrLf, 2};
    return {text[0], 1};
  }
  static bool IsBreak(uint16_t code) {
    // One bit per byte value 0x00..0x20: NUL, tab, LF, CR and space. CR LF has the low byte LF.
    constexpr uint64_t kBreakBits =
        (1ull << 0x00) | (1ull << 0x09) | (1ull << 0x0A) | (1ull << 0x0D) | (1ull << 0x20);
    const uint8_t low = static_cast<uint8_t>(code);
    return low <= 0x20 && ((kBreakBits >> low) & 1) != 0;
  }
};

// Whether lead and trail form a character of GB2312: lead 0xA1..0xA9 or 0xB0..0xF7, trail
// 0xA1..0xFE.
inline bool IsValidGb2312Pair(uint8_t lead, uint8_t trail) {
  const bool leadOk =
      static_cast<uint8_t>(lead - 0xA1) < 9 || static_cast<uint8_t>(lead - 0xB0) < 72;
  return leadOk && static_cast<uint8_t>(trail - 0xA1) < 94;
}

// GB2312 (EUC-CN): bytes below 0x80 as in SingleByteDecoder; any other byte starts a pair,
// and an invalid pair still takes both bytes and stands for 0xA1F5. Every code of 0x80 or more
// is a break character, so Chinese text breaks between any two characters.
class Gb2312Decoder final : public CharDecoder {
 public:
  DecodedChar NextChar(const uint8_t* text) const override { return Decode(text); }
  bool IsBreakChar(uint16_t code) const override { return IsBreak(code); }

  static DecodedChar Decode(const uint8_t* text) {
    const uint8_t lead = text[0];
    if (lead < 0x80) return SingleByteDecoder::Decode(text);
    const uint8_t trail = text[1];
    if (!IsValidGb2312Pair(lead, trail)) return {kCodeGbReplacement, 2};
    return {static_cast<uint16_t>(lead << 8 | trail), 2};
  }
  static bool IsBreak(uint16_t code) { return code >= 0x80 || SingleByteDecoder::IsBreak(code); }
};

// What the tree knows of one code page, in one row; a new code page is one more row (and its
// label, numbered after the others in model/string_table.h).
struct CodePageInfo {
  CodePage value;
  const CharDecoder* decoder;
  const char* name;             // "Latin1": its name in tvl info and the reports
  const char* word;             // "latin1": the word tvl's --codepage and CODEPAGE take
  const char* iconvCharset;     // what iconv displays it as: CP1252, CP1251, GB2312, CP1250
  const char* windowsCodePage;  // the Windows code page it is part of: CP1252 ... CP936 ...
  const char* glyphCharset;     // what a made "QZF0" font holds glyphs of; nullptr: ASCII only
  const char* defaultFamily;    // the font family and font a book gets unless told otherwise
  const char* defaultFont;      // (Latin1: the normal kind of the built-in fonts)
};
// Every code page, in value order.
std::span<const CodePageInfo> CodePages();
// The row of a code page, or of its word in any case; nullptr for anything else.
const CodePageInfo* FindCodePage(CodePage codePage);
const CodePageInfo* FindCodePageWord(std::string_view word);

// The decoder of a code page; nullptr outside 0..3. The decoders are static: nobody frees them.
const CharDecoder* GetDecoder(CodePage codePage);
// "Latin1", "Cyrillic", "GB2312", "Latin2"; nullptr outside 0..3.
const char* GetCodePageName(CodePage codePage);
// Glyph index of the built-in fonts for a Latin1 byte: itself below 0x80, from this table for
// 0x80..0xFF (row = high digit, column = low digit). Constexpr, so that the built-in fonts can
// fold it into their width tables at compile time.
inline constexpr uint8_t kBuiltinGlyphMap[128] = {
    0xE7, 0xD1, 0x2C, 0xCC, 0x2C, 0x5F, 0xD4, 0xD5, 0x13, 0x25, 0x53, 0x3C, 0xE7, 0xA8, 0xCE, 0xCF,
    0xD0, 0x27, 0x27, 0x22, 0x22, 0xE5, 0xD7, 0x2D, 0x7E, 0x10, 0x73, 0x3E, 0x1D, 0xB8, 0xBF, 0x59,
    0xD6, 0x8F, 0xAF, 0xBD, 0xDD, 0xBE, 0xCD, 0xD3, 0x10, 0xDC, 0xC0, 0xDA, 0x10, 0xE0, 0xD9, 0x10,
    0xC5, 0xC4, 0xC6, 0xC7, 0x11, 0xC8, 0xAE, 0x1D, 0x12, 0xE6, 0xC1, 0xDB, 0xCA, 0xC9, 0xCB, 0x9F,
    0x85, 0x80, 0x8A, 0xA5, 0xA0, 0xAB, 0xA9, 0xAA, 0x86, 0x81, 0x8B, 0xA1, 0x87, 0x82, 0x8C, 0xA2,
    0xDF, 0xA7, 0x88, 0x83, 0x8D, 0xA6, 0xA3, 0xC2, 0xAC, 0x89, 0x84, 0x8E, 0xA4, 0xE4, 0xE2, 0xAD,
    0x95, 0x90, 0x9A, 0xB5, 0xB0, 0xBB, 0xB9, 0xBA, 0x96, 0x91, 0x9B, 0xB1, 0x97, 0x92, 0x9C, 0xB2,
    0xDE, 0xB7, 0x98, 0x93, 0x9D, 0xB6, 0xB3, 0xC3, 0xBC, 0x99, 0x94, 0x9E, 0xB4, 0xE3, 0xE1, 0xD8,
};
constexpr uint8_t MapToGlyph(uint8_t byte) {
  return byte < 0x80 ? byte : kBuiltinGlyphMap[byte - 0x80];
}
// The character set that iconv uses for displaying a code page: CP1252, CP1251, GB2312,
// CP1250; nullptr outside 0..3.
const char* IconvCharsetFor(CodePage codePage);

}  // namespace tavolin
