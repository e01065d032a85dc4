#include "book/utf16_pattern.h"

#include <unicode/uchar.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "font/code_page_charset.h"
#include "font/han_simplifier.h"
#include "platform/text_codec.h"

namespace tavolin {
namespace {

// Enough Han characters to tell common ones from rare ones.
constexpr size_t kHanSample = 4096;
// The most characters a text runs without a space, a line end or any other ASCII character.
constexpr size_t kLeastSpaced = 64;

bool IsHangulSyllable(char32_t u) {
  return u >= 0xAC00 && u <= 0xD7A3;
}

bool IsCjkUnit(char32_t u) {
  return IsHanCharacter(u) || IsHangulSyllable(u) || (u >= 0x3000 && u <= 0x30FF) ||
         (u >= 0x31F0 && u <= 0x31FF) || (u >= 0xFF00 && u <= 0xFFEF);
}

// A character that no text holds (controls but the ones that lay a text out, private use,
// noncharacters, unassigned code points).
bool IsUnlikely(char32_t c) {
  if (c < 0x20) return c != '\t' && c != '\n' && c != '\f' && c != '\r';
  if (c >= 0x7F && c <= 0x9F) return true;
  if ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
    return true;
  return !u_isdefined(static_cast<UChar32>(c));
}

// Where UTF-8's lead and continuation bytes land when two of them are read as one UTF-16
// unit, besides Han characters and private use: Hangul syllables and the scripts from U+A000 to
// U+ABFF (Yi, Vai, Bamum, ...). A real text with a byte-order mark that holds these is never
// also valid UTF-8, so counting them as unlikely wrongs none.
bool IsMisreadUtf8(char32_t c) {
  return (c >= 0xA000 && c <= 0xABFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

struct Utf16Counts {
  uint64_t units = 0, unlikely = 0, cjk = 0;
  uint64_t cjkLowBytes[2] = {0, 0};  // CJK units with a low byte below 0x80, and the others
  std::u32string han, hangul;        // the first kHanSample of each
};

Utf16Counts CountUnits(std::string_view bytes, bool bigEndian) {
  Utf16Counts counts;
  bool afterHigh = false;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
    const char32_t u = bigEndian ? (a << 8 | b) : (b << 8 | a);
    ++counts.units;
    if (IsLowSurrogate(u)) {
      counts.unlikely += !afterHigh;  // a pair is a character beyond the BMP: neither kind
      afterHigh = false;
      continue;
    }
    counts.unlikely += afterHigh;
    afterHigh = IsHighSurrogate(u);
    if (afterHigh) continue;
    if (IsCjkUnit(u)) {
      ++counts.cjk;
      ++counts.cjkLowBytes[(u & 0xFF) >= 0x80];
      std::u32string& kept = IsHangulSyllable(u) ? counts.hangul : counts.han;
      if ((IsHanCharacter(u) || IsHangulSyllable(u)) && kept.size() < kHanSample) kept += u;
    } else {
      counts.unlikely += IsUnlikely(u);
    }
  }
  return counts;
}

// How many of `han` GB2312 holds once made simplified (each character on its own).
uint64_t HeldOnceSimplified(const std::u32string& han, const CCodePageCharset& gb2312) {
  std::string utf8;
  for (char32_t c : han) {
    AppendUtf8(c, utf8);
    utf8 += '\n';
  }
  std::string simplified;
  std::unique_ptr<CHanSimplifier> simplifier = CHanSimplifier::Create();
  if (!simplifier || !simplifier->Convert(utf8, simplified)) simplified = utf8;
  std::u32string chars;
  DecodeUtf8(simplified, chars);
  uint64_t held = 0;
  for (char32_t c : chars) held += c != '\n' && gb2312.Holds(c);
  return held;
}

// How many of `chars` the encoding `name` holds.
uint64_t HeldBy(const std::u32string& chars, const char* name) {
  TextCodec encoder = TextCodec::Encoder(name);
  if (!encoder.IsOpen()) return chars.size();
  uint64_t held = 0;
  std::string bytes;
  for (char32_t c : chars) held += encoder.EncodeOne(c, bytes);
  return held;
}

// The pattern of CJK in UTF-16, but for the share of common characters.
bool LooksCjk(const Utf16Counts& counts) {
  const uint64_t tenth = counts.cjk / 10;
  return counts.units >= 16 && counts.cjk * 2 >= counts.units &&
         counts.unlikely * 200 <= counts.units && counts.cjkLowBytes[0] >= tenth &&
         counts.cjkLowBytes[1] >= tenth;
}

// At least 70 % of the Han characters are ones GB2312 holds once made simplified, and of the
// Hangul syllables ones that KS X 1001 (EUC-KR) holds, the 2350 of everyday Korean.
bool CommonCharacters(const Utf16Counts& counts) {
  auto mostly = [](uint64_t held, size_t all) { return held * 10 >= all * 7; };
  const std::unique_ptr<CCodePageCharset> gb2312 = CCodePageCharset::Create(kGb2312);
  const bool han = counts.han.empty() || !gb2312 ||
                   mostly(HeldOnceSimplified(counts.han, *gb2312), counts.han.size());
  return han &&
         (counts.hangul.empty() || mostly(HeldBy(counts.hangul, "EUC-KR"), counts.hangul.size()));
}

}  // namespace

std::optional<bool> CjkUtf16BigEndian(std::string_view piece) {
  bool looks[2] = {false, false};
  for (const bool bigEndian : {false, true}) {
    const Utf16Counts counts = CountUnits(piece, bigEndian);
    looks[bigEndian] = LooksCjk(counts) && CommonCharacters(counts);
  }
  if (looks[0] == looks[1]) return std::nullopt;
  return looks[1];
}

bool MarkReadsAsText(std::string_view bytes, const std::string& encoding, bool whole) {
  TextCodec decoder = TextCodec::Decoder(encoding);
  if (!decoder.IsOpen()) return true;  // nothing to judge it by: the mark stands
  std::vector<char32_t> chars(bytes.size() + 1);
  std::string_view in = bytes;
  int why = 0;
  const size_t count = decoder.Decode(in, chars, why);
  // EINVAL: a character cut by the end of the bytes, which fails only the whole text.
  if (why == EILSEQ || (why == EINVAL && whole)) return false;
  uint64_t judged = 0, likely = 0, hanHighLow = 0, ascii = 0;
  std::u32string han;
  for (size_t i = 0; i < count; ++i) {
    const char32_t c = chars[i];
    ascii += c < 0x80;
    if (IsHanCharacter(c)) {
      if (han.size() < kHanSample) han += c;
      hanHighLow += (c & 0xFF) >= 0x80;
      continue;
    }
    ++judged;
    likely += !IsUnlikely(c) && !IsMisreadUtf8(c);
  }
  // A text of some length has a space or a line end somewhere.
  if (count >= kLeastSpaced && ascii == 0) return false;
  judged += han.size();
  // Pairs of ASCII bytes read as one unit are Han characters of low bytes below 0x80 only.
  const std::unique_ptr<CCodePageCharset> gb2312 = CCodePageCharset::Create(kGb2312);
  if (gb2312 && hanHighLow * 10 >= han.size()) likely += HeldOnceSimplified(han, *gb2312);
  return judged > 0 && likely * 2 >= judged;
}

}  // namespace tavolin
