#include "font/code_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tavolin {
namespace {

struct Decoded {
  uint16_t code;
  int length;
  bool operator==(const Decoded&) const = default;
};

// googletest finds this overload through the namespace of Decoded, so the two must stay together.
// A failed comparison then prints CR LF as {0xd0a, 2}.
void PrintTo(const Decoded& d, std::ostream* os) {
  *os << std::hex << "{0x" << d.code << ", " << std::dec << d.length << "}";
}

// Decodes the whole text through the code page's decoder, from a heap buffer that ends with
// exactly one NUL after the text, so that AddressSanitizer reports any read past it.
std::vector<Decoded> DecodeAll(CodePage codePage, const std::string& text) {
  const CharDecoder* decoder = GetDecoder(codePage);
  std::vector<uint8_t> buffer(text.begin(), text.end());
  buffer.push_back(0);
  std::vector<Decoded> out;
  // Bounded by the size and not by a NUL, so a NUL inside the text is decoded like any other byte.
  for (size_t pos = 0; pos < text.size();) {
    const DecodedChar ch = decoder->NextChar(buffer.data() + pos);
    out.push_back({ch.code, ch.length});
    // A GB2312 lead byte at the end takes the closing NUL as its second byte: for the one-byte
    // text B0 the position goes from 0 to 2, past the size, and the loop ends.
    pos += ch.length;
  }
  return out;
}

struct DecodeCase {
  const char* what;
  CodePage codePage;
  std::string bytes;
  std::vector<Decoded> expected;
};

TEST(CharDecoderTest, DecodesCharactersAndPairs) {
  // An invalid GB2312 pair uses up both bytes, which changes how the rest is read: in B0 0D 0A the
  // CR goes with the lead byte and the LF is left as a lone 0x0A. The literal with 0x80 is split
  // because A and B would otherwise be read as further digits of the hex escape.
  const DecodeCase cases[] = {
      {"CR LF is one character", kLatin1, "a\r\nb", {{0x61, 1}, {0x0D0A, 2}, {0x62, 1}}},
      {"LF CR are two", kLatin1, "a\n\rb", {{0x61, 1}, {0x0A, 1}, {0x0D, 1}, {0x62, 1}}},
      {"lone CR, lone LF", kCyrillic, "\r\r\n\n", {{0x0D, 1}, {0x0D0A, 2}, {0x0A, 1}}},
      {"CR before the NUL", kLatin2, "ab\r", {{0x61, 1}, {0x62, 1}, {0x0D, 1}}},
      {"high bytes are codes", kLatin1, "\xE9\xFF\x80", {{0xE9, 1}, {0xFF, 1}, {0x80, 1}}},
      {"NUL inside the text", kLatin1, std::string("a\0b", 3), {{0x61, 1}, {0, 1}, {0x62, 1}}},
      {"GB2312 pair", kGb2312, "\xB0\xA1", {{0xB0A1, 2}}},
      {"GB2312 symbol row", kGb2312, "\xA1\xA1", {{0xA1A1, 2}}},
      {"GB2312 ASCII and CR LF",
       kGb2312,
       "A\r\n\xB0\xA1z",
       {{0x41, 1}, {0x0D0A, 2}, {0xB0A1, 2}, {0x7A, 1}}},
      {"invalid lead row", kGb2312, "\xAA\xA1", {{kCodeGbReplacement, 2}}},
      {"invalid pair swallows ASCII",
       kGb2312,
       "\x80"
       "AB",
       {{kCodeGbReplacement, 2}, {0x42, 1}}},
      {"lead byte before the NUL", kGb2312, "\xB0", {{kCodeGbReplacement, 2}}},
      {"invalid pair swallows CR", kGb2312, "\xB0\r\n", {{kCodeGbReplacement, 2}, {0x0A, 1}}},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(DecodeAll(c.codePage, c.bytes), c.expected) << c.what;
  }
}

TEST(CharDecoderTest, Gb2312ValidityFollowsTheRowAndCellRanges) {
  struct PairCase {
    uint8_t lead, trail;
    bool valid;
  };
  const PairCase cases[] = {
      {0xA0, 0xA1, false}, {0xA1, 0xA1, true},  {0xA9, 0xFE, true},  {0xAA, 0xA1, false},
      {0xAF, 0xFE, false}, {0xB0, 0xA1, true},  {0xF7, 0xFE, true},  {0xF8, 0xA1, false},
      {0xFF, 0xFF, false}, {0xB0, 0xA0, false}, {0xB0, 0xFF, false}, {0xD7, 0x41, false},
      {0x80, 0x80, false}, {0xA1, 0xF5, true},  // the replacement character itself
  };
  for (const PairCase& c : cases) {
    const uint8_t bytes[] = {c.lead, c.trail, 0};
    const DecodedChar ch = GetDecoder(kGb2312)->NextChar(bytes);
    const uint16_t expected = c.valid ? uint16_t(c.lead << 8 | c.trail) : kCodeGbReplacement;
    EXPECT_EQ(ch.code, expected) << std::hex << int(c.lead) << " " << int(c.trail);
    EXPECT_EQ(ch.length, 2);
    EXPECT_EQ(FramerFor(kGb2312).IsValidPair(c.lead, c.trail), c.valid);
  }
}

// Every pair of bytes, each in a heap buffer of exactly two bytes: the decoders read the byte
// after a character's first byte and never more (AddressSanitizer checks the reads).
TEST(CharDecoderTest, ReadsNoFurtherThanTheSecondByte) {
  // Two code pages are enough, as the other two share the decoder of Latin1.
  for (CodePage codePage : {kLatin1, kGb2312}) {
    const CharDecoder* decoder = GetDecoder(codePage);
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        std::vector<uint8_t> bytes = {uint8_t(first), uint8_t(second)};
        const DecodedChar ch = decoder->NextChar(bytes.data());
        const bool pair =
            (first == 0x0D && second == 0x0A) || (codePage == kGb2312 && first >= 0x80);
        ASSERT_EQ(ch.length, pair ? 2 : 1) << codePage << " " << first << " " << second;
        if (!pair) {
          ASSERT_EQ(ch.code, first);
        }
      }
    }
  }
}

// Everything that cuts a text into characters outside the layout goes by the framer: on every
// pair of bytes it must cut, and call valid, exactly as the layout's decoder reads them.
TEST(CharFramerTest, CutsEveryPairOfBytesAsTheDecoderDoes) {
  for (const CodePageInfo& row : CodePages()) {
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        const uint8_t bytes[] = {uint8_t(first), uint8_t(second), 0};
        const DecodedChar decoded = row.decoder->NextChar(bytes);
        const FramedChar framed =
            row.framer.At(std::string_view(reinterpret_cast<const char*>(bytes), 2), 0);
        const bool crLf = first == 0x0D && second == 0x0A;  // one character to the layout only
        ASSERT_EQ(framed.length, crLf ? 1 : decoded.length) << row.name << " " << first;
        ASSERT_FALSE(framed.cut);
        if (crLf) continue;
        const bool replaced =
            decoded.code == kCodeGbReplacement && !(first == 0xA1 && second == 0xF5);
        ASSERT_EQ(framed.valid, !replaced) << row.name << " " << first << " " << second;
        if (framed.valid) {
          ASSERT_EQ(framed.code, decoded.code) << row.name << " " << first;
        }
      }
    }
  }
}

TEST(CharFramerTest, NeverReachesPastTheEndOfItsBytes) {
  const CharFramer gb2312 = FramerFor(kGb2312);
  const CharFramer single = FramerFor(kLatin1);
  struct Case {
    const char* what;
    CharFramer framer;
    std::string bytes;
    size_t at;
    FramedChar expected;
  };
  const Case cases[] = {
      {"a pair", gb2312, "x\xB0\xA1", 1, {0xB0A1, 2, true, false}},
      {"an invalid pair is two bytes",
       gb2312,
       "\x80"
       "A",
       0,
       {0x8041, 2, false, false}},
      {"a lead byte at the end", gb2312, "x\xB0", 1, {0xB0, 1, false, true}},
      {"ASCII", gb2312, "A\xB0", 0, {0x41, 1, true, false}},
      {"a high byte of a single-byte page", single, "\xB0\xA1", 0, {0xB0, 1, true, false}},
  };
  for (const Case& c : cases) {
    const FramedChar ch = c.framer.At(c.bytes, c.at);
    EXPECT_EQ(ch.code, c.expected.code) << c.what;
    EXPECT_EQ(ch.length, c.expected.length) << c.what;
    EXPECT_EQ(ch.valid, c.expected.valid) << c.what;
    EXPECT_EQ(ch.cut, c.expected.cut) << c.what;
  }
  // A framer with no pairs takes every byte alone; so is a code page outside the table read.
  for (CodePage codePage : {kLatin1, kCyrillic, kLatin2, 4, -1}) {
    EXPECT_FALSE(FramerFor(codePage).HasPairs()) << codePage;
    EXPECT_EQ(FramerFor(codePage).Length(0xB0), 1u) << codePage;
  }
  EXPECT_EQ(gb2312.Length(0x80), 2u);
  EXPECT_EQ(gb2312.Length(0x7F), 1u);
}

// Whether a text ends in half a pair, found from its last run of pair bytes, must be what
// framing it character by character from the start finds: ASCII bytes as trails, runs of pair
// bytes of either length, a first byte that pairs with a lead before it.
TEST(CharFramerTest, FindsALoneLeadAtTheEndAsFramingFromTheStartDoes) {
  const CharFramer gb2312 = FramerFor(kGb2312);
  const auto fromTheStart = [&](const std::string& bytes, size_t start) {
    size_t i = start;
    while (i < bytes.size()) i += gb2312.Length(static_cast<uint8_t>(bytes[i]));
    return !bytes.empty() && i > bytes.size();
  };
  const struct {
    std::string bytes;
    size_t start;
    bool lone;
  } cases[] = {
      {"", 0, false},
      {"", 1, false},
      {"\xB0", 0, true},
      {"\xB0", 1, false},  // the trail of the lead before
      {"\xB0\xA1\xB0", 1, false},
      {"ab\xB0\xA1\xB0", 0, true},
      {"\xB0"
       "a\xB0",
       0, true},  // "a" is the trail of the first lead
      {"\xB0"
       "a\xB0\xA1",
       0, false},
      {"\xB0\xA1\xB0\xA1", 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gb2312.EndsInLoneLead(c.bytes, c.start), c.lone) << testing::PrintToString(c.bytes);
    EXPECT_EQ(fromTheStart(c.bytes, c.start), c.lone) << testing::PrintToString(c.bytes);
  }
  // Random mixes of ASCII and pair bytes, against the framing from the start.
  uint32_t seed = 7;
  for (int n = 0; n < 20000; ++n) {
    std::string bytes;
    const size_t size = static_cast<size_t>(n % 13);
    for (size_t i = 0; i < size; ++i) {
      seed = seed * 1103515245 + 12345;
      bytes += static_cast<char>((seed >> 16) % 3 == 0 ? 'a' : 0xB0 + (seed >> 20) % 8);
    }
    for (size_t start : {size_t{0}, size_t{1}})
      ASSERT_EQ(gb2312.EndsInLoneLead(bytes, start), fromTheStart(bytes, start))
          << testing::PrintToString(bytes) << " from " << start;
  }
  EXPECT_FALSE(FramerFor(kLatin1).EndsInLoneLead("\xB0", 0));
}

TEST(CharDecoderTest, BreakCharacters) {
  struct BreakCase {
    uint16_t code;
    bool singleByte;
    bool gb2312;
  };
  // The codes listed from 0x80 up are all breaks in GB2312, while 0xE9 is none in Latin1. There
  // 0x0D0A is a break through its low byte 0x0A.
  const BreakCase cases[] = {
      {0x00, true, true},
      {0x20, true, true},
      {0x09, true, true},
      {0x0D, true, true},
      {0x0A, true, true},
      {0x0D0A, true, true},
      {0x41, false, false},
      {0x01, false, false},
      {0x7F, false, false},
      {0xE9, false, true},
      {0x80, false, true},
      {0xB0A1, false, true},
      {kCodeGbReplacement, false, true},
      // The single-byte rule looks at the low byte only.
      {0x4120, true, true},
      {0x0B, false, false},
      {0x21, false, false},
  };
  const CharDecoder* single = GetDecoder(kLatin1);
  const CharDecoder* gb = GetDecoder(kGb2312);
  for (const BreakCase& c : cases) {
    EXPECT_EQ(single->IsBreakChar(c.code), c.singleByte) << std::hex << c.code;
    EXPECT_EQ(gb->IsBreakChar(c.code), c.gb2312) << std::hex << c.code;
  }
}

TEST(CodePageTest, TableLookups) {
  struct Row {
    CodePage value;
    const char* name;
    const char* table;    // what iconv converts with
    const char* charset;  // what messages call the set
  };
  const Row rows[] = {{kLatin1, "Latin1", "CP1252", "CP1252"},
                      {kCyrillic, "Cyrillic", "CP1251", "CP1251"},
                      {kGb2312, "GB2312", "CP936", "GB2312"},
                      {kLatin2, "Latin2", "CP1250", "CP1250"}};
  for (const Row& row : rows) {
    ASSERT_NE(GetDecoder(row.value), nullptr);
    EXPECT_STREQ(GetCodePageName(row.value), row.name);
    EXPECT_STREQ(FindCodePage(row.value)->windowsCodePage, row.table);
    EXPECT_STREQ(FindCodePage(row.value)->charsetName, row.charset);
  }
  for (CodePage outside : {-1, 4, 5, 0x10000, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(GetDecoder(outside), nullptr) << outside;
    EXPECT_EQ(GetCodePageName(outside), nullptr) << outside;
    EXPECT_FALSE(FramerFor(outside).HasPairs()) << outside;
  }
  // One static single-byte decoder serves the three single-byte code pages.
  EXPECT_EQ(GetDecoder(kCyrillic), GetDecoder(kLatin2));
  EXPECT_EQ(GetDecoder(kLatin1), GetDecoder(kLatin2));
  EXPECT_NE(GetDecoder(kGb2312), GetDecoder(kLatin1));
}

TEST(CodePageTest, WordsNameTheirRowInAnyCaseAndNothingElse) {
  CodePage expected = 0;
  for (const CodePageInfo& row : CodePages()) {
    EXPECT_EQ(row.value, expected++) << "rows in value order, without a gap";
    EXPECT_EQ(FindCodePage(row.value), &row);
    std::string upper = row.word;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& spelling : {std::string(row.word), upper}) {
      EXPECT_EQ(FindCodePageWord(spelling), &row) << spelling;
    }
  }
  for (const char* other : {"", "latin", "latin12", "latin1 ", "0", "auto", "cp1252"}) {
    EXPECT_EQ(FindCodePageWord(other), nullptr) << other;
  }
}

// tvl's bash completion offers --codepage's values from a list of its own: it must be the
// table's words and numbers, and auto.
TEST(CodePageTest, TheCompletionOffersEveryCodePage) {
  std::ifstream in(std::string(TAVOLIN_SOURCE_DIR) + "/packaging/completion/tvl");
  ASSERT_TRUE(in);
  std::string line, offered;
  for (bool inCase = false; std::getline(in, line);) {
    if (line.find("--codepage)") != std::string::npos) inCase = true;
    const size_t list = line.find("compgen -W \"");
    if (inCase && list != std::string::npos) {
      offered = line.substr(list + 12, line.find('"', list + 12) - list - 12);
      break;
    }
  }
  ASSERT_FALSE(offered.empty()) << "no --codepage list in the completion";
  std::set<std::string> words;
  std::istringstream split(offered);
  for (std::string word; split >> word;) words.insert(word);
  std::set<std::string> expected = {"auto"};
  for (const CodePageInfo& row : CodePages()) {
    expected.insert(row.word);
    expected.insert(std::to_string(row.value));
  }
  EXPECT_EQ(words, expected);
}

TEST(MapToGlyphTest, LowHalfIsIdentityHighHalfFromTheTable) {
  for (int byte = 0; byte < 0x80; ++byte) EXPECT_EQ(MapToGlyph(uint8_t(byte)), byte);
  // The high half can share glyphs with the low half: 0x9F maps to 0x59, which is also the glyph
  // of 'Y'.
  const std::pair<uint8_t, uint8_t> samples[] = {
      {0x80, 0xE7}, {0x8F, 0xCF}, {0x90, 0xD0}, {0x9F, 0x59}, {0xA0, 0xD6}, {0xA8, 0x10},
      {0xB4, 0x11}, {0xBF, 0x9F}, {0xC0, 0x85}, {0xC9, 0x81}, {0xD7, 0xC2}, {0xDF, 0xAD},
      {0xE0, 0x95}, {0xE9, 0x91}, {0xF7, 0xC3}, {0xFF, 0xD8},
  };
  for (auto [byte, glyph] : samples) EXPECT_EQ(MapToGlyph(byte), glyph) << std::hex << int(byte);
  // Sums of the table's rows 0x80..0xF0, a check on every entry.
  const int rowSums[] = {2263, 1655, 2667, 2635, 2364, 2695, 2620, 2912};
  for (int row = 0; row < 8; ++row) {
    int sum = 0;
    // Row 6, column 9 is byte 0xE9, for example. A change to one table entry has to be carried
    // into the sum of its row.
    for (int col = 0; col < 16; ++col) sum += MapToGlyph(uint8_t(0x80 + row * 16 + col));
    EXPECT_EQ(sum, rowSums[row]) << "row " << std::hex << 0x80 + row * 16;
  }
}

}  // namespace
}  // namespace tavolin
