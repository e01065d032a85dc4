// Code pages of book texts: one row each, how their bytes make characters, the layout's
// decoders and the Latin1 glyph map of the built-in fonts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "font/unicode_text.h"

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

// A range of byte values, both ends included.
struct ByteRange {
  uint8_t first, last;
  constexpr bool Holds(uint8_t byte) const {
    return static_cast<uint8_t>(byte - first) <= static_cast<uint8_t>(last - first);
  }
  constexpr int Size() const { return last - first + 1; }
};

// One character of a text as CharFramer::At cuts it.
struct FramedChar {
  uint16_t code;   // the byte, or lead << 8 | trail
  uint8_t length;  // 1, or 2 for a pair
  bool valid;      // a single byte, or a pair the set defines (a lead byte at the end is not)
  bool cut;        // a lead byte that ends the bytes: its trail byte is still to come
};

// How the bytes of a code page's text make characters. In a single-byte code page every byte
// is one. In a double-byte one every byte of 0x80 or more is a lead byte that takes the byte
// after it, whatever that byte is: so the handheld reads the text, so the layout measures it,
// and so everything that cuts, counts or converts the text must cut it. Whether a pair is a
// character of the set is a second question (IsValidPair): an invalid pair is still two
// bytes. (A CR LF pair is one character to the layout only; the framer leaves it two bytes.)
// All constexpr: the decoders fold it into the layout's loops.
class CharFramer {
 public:
  // One byte, one character.
  constexpr CharFramer() = default;
  // Lead bytes take the next byte; the set's pairs have a lead in one of the two ranges and a
  // trail in the third.
  constexpr CharFramer(ByteRange lead, ByteRange secondLead, ByteRange trail)
      : pairs_(true), lead_(lead), secondLead_(secondLead), trail_(trail) {}

  constexpr bool HasPairs() const { return pairs_; }
  // Whether `byte` starts a pair.
  constexpr bool TakesNext(uint8_t byte) const { return pairs_ && byte >= 0x80; }
  // The bytes of the character that starts with `first`: 1 or 2.
  constexpr size_t Length(uint8_t first) const { return TakesNext(first) ? 2 : 1; }
  constexpr bool IsValidPair(uint8_t lead, uint8_t trail) const {
    return pairs_ && (lead_.Holds(lead) || secondLead_.Holds(lead)) && trail_.Holds(trail);
  }
  // How many pairs are valid: the cells of a glyph file of the set, in lead-major order.
  constexpr int PairCount() const {
    return pairs_ ? (lead_.Size() + secondLead_.Size()) * trail_.Size() : 0;
  }
  // The character at `at` (< bytes.size()), never reaching past the end of `bytes`.
  constexpr FramedChar At(std::string_view bytes, size_t at) const {
    const auto first = static_cast<uint8_t>(bytes[at]);
    if (!TakesNext(first)) return {first, 1, true, false};
    if (at + 1 >= bytes.size()) return {first, 1, false, true};
    const auto trail = static_cast<uint8_t>(bytes[at + 1]);
    return {static_cast<uint16_t>(first << 8 | trail), 2, IsValidPair(first, trail), false};
  }

 private:
  bool pairs_ = false;
  ByteRange lead_{0, 0}, secondLead_{0, 0}, trail_{0, 0};
};

// GB2312 (EUC-CN): the pairs of lead 0xA1..0xA9 (symbols) or 0xB0..0xF7 (characters) and
// trail 0xA1..0xFE.
inline constexpr CharFramer kGb2312Framer({0xA1, 0xA9}, {0xB0, 0xF7}, {0xA1, 0xFE});

// GB2312 (EUC-CN): bytes below 0x80 as in SingleByteDecoder; any other byte starts a pair,
// and an invalid pair still takes both bytes and stands for 0xA1F5. Every code of 0x80 or more
// is a break character, so Chinese text breaks between any two characters.
class Gb2312Decoder final : public CharDecoder {
 public:
  DecodedChar NextChar(const uint8_t* text) const override { return Decode(text); }
  bool IsBreakChar(uint16_t code) const override { return IsBreak(code); }

  static DecodedChar Decode(const uint8_t* text) {
    const uint8_t lead = text[0];
    if (!kGb2312Framer.TakesNext(lead)) return SingleByteDecoder::Decode(text);
    const uint8_t trail = text[1];
    if (!kGb2312Framer.IsValidPair(lead, trail)) return {kCodeGbReplacement, 2};
    return {static_cast<uint16_t>(lead << 8 | trail), 2};
  }
  static bool IsBreak(uint16_t code) { return code >= 0x80 || SingleByteDecoder::IsBreak(code); }
};

// A character that a code page's set lacks and the one that stands in for it before any other
// rule of CCodePageCharset::StandIn.
struct FixedStandIn {
  char32_t lacking;
  char32_t standIn;
};

// What the tree knows of one code page, in one row; a new code page is one more row (and its
// label, numbered after the others in model/string_table.h).
struct CodePageInfo {
  CodePage value;
  const CharDecoder* decoder;
  CharFramer framer;  // how its bytes make characters, for every part that cuts its texts
  const char* name;   // "Latin1": its name in tvl info and the reports
  const char* word;   // "latin1": the word tvl's --codepage and CODEPAGE take
  // The iconv table of the set, for every conversion into or out of the code page (texts,
  // names, display, the glyph makers): CP1252, CP1251, CP936, CP1250. Of a table with pairs
  // only those the framer calls valid belong to the set: GB2312 is the GB2312 rows of CP936,
  // not iconv's "GB2312" table, which has U+30FB and U+2015 at A1 A4 and A1 AA where Chinese
  // texts mean the middle dot U+00B7 and the em dash U+2014.
  const char* windowsCodePage;
  // What messages and name charsets call the set: CP1252, CP1251, GB2312, CP1250.
  const char* charsetName;
  const char* defaultFamily;  // the font family and font a book gets unless told otherwise
  const char* defaultFont;    // (Latin1: the normal kind of the built-in fonts; GB2312: the
                              // glyph file's name)
  // The scripts whose texts the guess gives this code page. Latin is in two rows: the one that
  // holds more of a text's letters takes it, ties going to the first.
  std::span<const LetterScript> scripts;
  // The detector's names of the legacy encodings its texts are taken in byte for byte (a
  // double-byte one only when every pair is valid).
  std::span<const char* const> ownEncodings;
  // Other encodings of its script (by the detector's names): a raw text in one of them gets a
  // hint naming --input-encoding.
  std::span<const char* const> scriptEncodings;
  // The languages whose names the handheld shows in this set (any other language, C and POSIX:
  // Latin1's).
  std::span<const char* const> nameLanguages;
  std::span<const FixedStandIn> fixedStandIns;
};
// Every code page, in value order.
std::span<const CodePageInfo> CodePages();
// The row of a code page, or of its word in any case; nullptr for anything else.
const CodePageInfo* FindCodePage(CodePage codePage);
const CodePageInfo* FindCodePageWord(std::string_view word);

// A code page as a command line names it (tvl's --codepage and CODEPAGE, the window's FILE
// CODEPAGE pairs): its word in any case ("latin1") or its number ("0" .. "3"); nothing for
// anything else.
std::optional<CodePage> ParseCodePage(std::string_view text);
// The same, or "auto" in any case, which asks for the code page to be guessed from the text.
struct CodePageArgument {
  bool guess = false;
  CodePage codePage = kLatin1;  // when !guess
};
std::optional<CodePageArgument> ParseCodePageArgument(std::string_view text);
// The words a command line takes, for its messages: "latin1, cyrillic, gb2312, latin2, auto, or
// 0 to 3".
std::string CodePageArgumentWords();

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
// The framer of a code page; one byte a character for a value outside the table, as the
// layout reads the text of a font of such a code page.
CharFramer FramerFor(CodePage codePage);
// The code pages whose row names `script`, in value order.
std::vector<CodePage> CodePagesForScript(LetterScript script);

}  // namespace tavolin
