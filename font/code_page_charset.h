// A code page as a character set: which Unicode characters it holds, as which bytes, and what
// stands in for the others. Built with iconv from the table its row names (Latin1 = CP1252,
// Cyrillic = CP1251, Latin2 = CP1250, GB2312 = CP936), of which a code page of pairs keeps
// the pairs its framer calls valid: GB2312 is the GB2312 rows of CP936 (lead A1..A9 or
// B0..F7, trail A1..FE). Texts, names, the display and the glyph file all take this one set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "font/code_page.h"
#include "platform/text_codec.h"

namespace tavolin {

// The iconv name of the table a code page is taken from: CP1252, CP1251, CP936 (of which only
// the GB2312 rows count), CP1250; nullptr outside 0..3.
const char* WindowsCodePageFor(CodePage codePage);

class CCodePageCharset {
 public:
  // Nothing when the code page is outside 0..3 or iconv lacks its table.
  static std::unique_ptr<CCodePageCharset> Create(CodePage codePage);
  ~CCodePageCharset();
  CCodePageCharset(const CCodePageCharset&) = delete;
  CCodePageCharset& operator=(const CCodePageCharset&) = delete;

  CodePage GetCodePage() const { return codePage_; }

  // Whether the set holds the character, and its bytes (one, or a GB2312 pair).
  bool Holds(char32_t c) const { return c < kTableSize && encode_[c] != kNotHeld; }
  // Appends the character's bytes; false (nothing appended) when the set does not hold it.
  bool Encode(char32_t c, std::string& out) const {
    if (c >= kTableSize) return false;
    const uint16_t bytes = encode_[c];
    if (bytes == kNotHeld) return false;
    if (bytes >= 0x100) out += static_cast<char>(bytes >> 8);
    out += static_cast<char>(bytes & 0xFF);
    return true;
  }
  // For a character the set does not hold: appends what iconv's transliteration gives for it
  // when every byte of that is in the set (for example "l" for U+0142 in Latin1), else "?".
  // Transliteration follows the C.UTF-8 locale's tables, whatever the user's locale, so the
  // same text gives the same book everywhere.
  void Transliterate(char32_t c, std::string& out);
  // What a converted text puts for a character the set does not hold: the code page row's
  // fixed stand-in (Latin2: the cedilla forms for Romanian's comma below); a character whose
  // canonical decomposition starts with a character the set holds becomes that character
  // (U+03AC gives U+03B1 in GB2312, U+0151 gives "o" in Latin1); else Transliterate.
  void StandIn(char32_t c, std::string& out);

  // The character of a code as the framer cuts it (a byte, or lead * 256 + trail); U+FFFD for
  // what the set leaves undefined, a lead byte alone included.
  char32_t Decode(uint16_t code) const;

 private:
  static constexpr char32_t kTableSize = 0x10000;  // every character of the four sets is in the BMP
  static constexpr uint16_t kNotHeld = 0xFFFF;     // no GB2312 pair has the lead 0xFF

  explicit CCodePageCharset(CodePage codePage);
  bool Fill();
  bool ValidOutput(const std::string& bytes) const;

  CodePage codePage_;
  std::vector<uint16_t> encode_;  // by code point: the byte, or lead << 8 | trail
  std::vector<char32_t> decode_;  // by byte (256 entries) or by lead * 256 + trail
  std::unordered_map<char32_t, std::string> standIns_;  // those found so far
  TextCodec translit_;  // characters into the code page, transliterated
};

}  // namespace tavolin
