#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace tavolin {
namespace {

TEST(InputEncodingWordsTest, AutoAndRawInAnyCase) {
  struct Case {
    const char* encoding;
    bool isAuto, isRaw;
  };
  const Case cases[] = {
      {"", true, false},       {"auto", true, false},   {"AUTO", true, false},
      {"Auto", true, false},   {"raw", false, true},    {"RaW", false, true},
      {"UTF-8", false, false}, {"autos", false, false}, {"ra", false, false},
      {" auto", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAutoInputEncoding(c.encoding), c.isAuto) << '"' << c.encoding << '"';
    EXPECT_EQ(IsRawInputEncoding(c.encoding), c.isRaw) << '"' << c.encoding << '"';
  }
}

TEST(ByteOrderMarkTest, LongestMarkFirst) {
  struct Case {
    std::string start;
    const char* encoding;  // nullptr: no mark
    size_t length;
  };
  const Case cases[] = {
      {std::string("\xFF\xFE\0\0x", 5), "UTF-32LE", 4},
      {std::string("\0\0\xFE\xFF", 4), "UTF-32BE", 4},
      {"\xEF\xBB\xBF"
       "abc",
       "UTF-8", 3},
      {std::string("\xFF\xFEx\0", 4), "UTF-16LE", 2},
      {std::string("\xFF\xFE\0", 3), "UTF-16LE", 2},  // too short for UTF-32LE's
      {"\xFE\xFF", "UTF-16BE", 2},
      {"\xEF\xBB", nullptr, 0},
      {std::string("\0\0\xFF\xFE", 4), nullptr, 0},
      {"plain", nullptr, 0},
      {"", nullptr, 0},
  };
  for (const Case& c : cases) {
    const ByteOrderMark* mark = FindByteOrderMark(c.start);
    if (!c.encoding) {
      EXPECT_EQ(mark, nullptr) << c.start.size();
      continue;
    }
    ASSERT_NE(mark, nullptr) << c.encoding;
    EXPECT_STREQ(mark->encoding, c.encoding);
    EXPECT_EQ(mark->bytes.size(), c.length) << c.encoding;
  }
}

// Byte sequences at the edges of UTF-8, with the length of the sequence at their start.
struct Utf8Case {
  const char* name;
  std::string bytes;
  size_t length;  // 0: not valid UTF-8
};
const Utf8Case kUtf8Cases[] = {
    {"ascii", "A", 1},
    {"nul", std::string(1, '\0'), 1},
    {"two bytes, lowest", "\xC2\x80", 2},
    {"two bytes, highest", "\xDF\xBF", 2},
    {"overlong two bytes (C0)", "\xC0\x80", 0},
    {"overlong two bytes (C1)", "\xC1\xBF", 0},
    {"three bytes, lowest", "\xE0\xA0\x80", 3},
    {"overlong three bytes", "\xE0\x9F\xBF", 0},
    {"last before the surrogates", "\xED\x9F\xBF", 3},
    {"a high surrogate", "\xED\xA0\x80", 0},
    {"a low surrogate", "\xED\xBF\xBF", 0},
    {"after the surrogates", "\xEE\x80\x80", 3},
    {"U+FFFF", "\xEF\xBF\xBF", 3},
    {"four bytes, lowest", "\xF0\x90\x80\x80", 4},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF", 4},
    {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
    {"lead F5", "\xF5\x80\x80\x80", 0},
    {"lead FF", "\xFF", 0},
    {"stray continuation", "\x80", 0},
    {"cut three bytes", "\xE4\xB8", 0},
    {"third byte no continuation", "\xE4\xB8\x41", 0},
    {"fourth byte no continuation", "\xF0\x9F\x98\x41", 0},
};

TEST(Utf8Test, SequenceLengthsAtTheEdges) {
  for (const Utf8Case& c : kUtf8Cases) {
    EXPECT_EQ(Utf8SequenceAt(c.bytes, 0), c.length) << c.name;
    EXPECT_EQ(IsValidUtf8(c.bytes), c.length == c.bytes.size()) << c.name;
  }
}

// The validator gives the verdict of the whole text however the text is cut into pieces.
TEST(Utf8Test, ValidatorAgreesAtEveryCut) {
  for (const Utf8Case& c : kUtf8Cases) {
    // Long ASCII runs around the case, so that the eight-byte steps meet it at every phase.
    const std::string text = "abcdefghijk" + c.bytes + "lmnopqrstuvwxyz0123";
    const bool valid = c.length == c.bytes.size();
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      Utf8Validator check;
      check.Feed(std::string_view(text).substr(0, cut));
      check.Feed(std::string_view(text).substr(cut));
      EXPECT_EQ(check.Complete(), valid) << c.name << " cut at " << cut;
      EXPECT_EQ(check.Failed(), !valid) << c.name << " cut at " << cut;
      EXPECT_EQ(check.HighBytes(), static_cast<uint8_t>(c.bytes[0]) >= 0x80) << c.name;
    }
    Utf8Validator bytewise;
    for (char byte : text) bytewise.Feed(std::string_view(&byte, 1));
    EXPECT_EQ(bytewise.Complete(), valid) << c.name << " byte by byte";
  }
}

TEST(Utf8Test, OpenSequenceAtTheEndIsNotComplete) {
  Utf8Validator check;
  check.Feed("abc\xE4\xB8");
  EXPECT_FALSE(check.Complete());
  EXPECT_FALSE(check.Failed());  // the next piece may still complete it
  check.Feed("\xAD");
  EXPECT_TRUE(check.Complete());
}

TEST(Utf8Test, EncodesAndDecodesEveryLength) {
  const std::u32string chars = {0x00,   0x41,   0x7F,   0x80,    0x7FF,   0x800,   0xD7FF,
                                0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  std::string utf8;
  for (char32_t c : chars) AppendUtf8(c, utf8);
  EXPECT_EQ(utf8.size(), 1 + 1 + 1 + 2 + 2 + 3 + 3 + 3 + 3 + 3 + 4 + 4 + 4u);
  EXPECT_TRUE(IsValidUtf8(utf8));
  std::u32string back;
  ASSERT_TRUE(DecodeUtf8(utf8, back));
  EXPECT_EQ(back, chars);
}

TEST(Utf8Test, DecodingStopsAtTheFirstInvalidSequence) {
  std::u32string out;
  EXPECT_FALSE(
      DecodeUtf8("a\xC3\xA9"
                 "b\xED\xA0\x80"
                 "c",
                 out));
  EXPECT_EQ(out, std::u32string(U"a\u00E9b"));
  EXPECT_FALSE(DecodeUtf8("xy\xE4\xB8", out));  // cut by the end
  EXPECT_EQ(out, std::u32string(U"xy"));
}

TEST(TextCodecTest, UnknownEncodingDoesNotOpen) {
  TextCodec codec = TextCodec::Decoder("NO-SUCH-ENCODING-42");
  EXPECT_FALSE(codec.IsOpen());
  std::string out = "x";
  EXPECT_FALSE(codec.ConvertAll("abc", out));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(codec.DecodeOne("a"), std::nullopt);
}

TEST(TextCodecTest, DecodesExactlyOneCharacter) {
  struct Case {
    const char* charset;
    std::string bytes;
    std::optional<char32_t> expected;
  };
  const Case cases[] = {
      {"CP1252", "\x80", 0x20AC},      {"CP1252", "A", U'A'},
      {"CP1252", "AB", std::nullopt},  {"CP1252", "", std::nullopt},
      {"CP1251", "\xC0", 0x0410},      {"CP936", "\xA1\xAA", 0x2014},
      {"CP936", "\xB0", std::nullopt}, {"CP936", "\xB0\xA1", 0x554A},
      {"UTF-8", "\xC3", std::nullopt}, {"UTF-8", "\xF0\x9F\x98\x80", 0x1F600},
  };
  for (const Case& c : cases) {
    TextCodec codec = TextCodec::Decoder(c.charset);
    ASSERT_TRUE(codec.IsOpen()) << c.charset;
    EXPECT_EQ(codec.DecodeOne(c.bytes), c.expected) << c.charset << " " << c.bytes.size();
    // A refused sequence leaves nothing behind: the next character decodes.
    EXPECT_EQ(codec.DecodeOne("z"), std::optional<char32_t>(U'z')) << c.charset;
  }
}

TEST(TextCodecTest, DecodesInPiecesAcrossACutCharacter) {
  TextCodec codec = TextCodec::Decoder("UTF-8");
  const std::string text =
      "a\xE4\xB8\xAD"
      "b";
  std::u32string chars;
  char32_t buffer[8];
  int error = 0;
  std::string_view first = std::string_view(text).substr(0, 3);  // cut inside the character
  chars.append(buffer, codec.Decode(first, buffer, error));
  EXPECT_EQ(error, EINVAL);
  EXPECT_EQ(first.size(), 2u);  // the open sequence is left for the next piece
  std::string rest = std::string(first) + text.substr(3);
  std::string_view second = rest;
  chars.append(buffer, codec.Decode(second, buffer, error));
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(second.empty());
  chars.append(buffer, codec.FinishDecode(buffer, error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(chars, std::u32string(U"a\u4E2Db"));
}

TEST(TextCodecTest, FullOutputAndInvalidInputAreTold) {
  TextCodec codec = TextCodec::Decoder("UTF-8");
  char32_t two[2];
  int error = 0;
  std::string_view in = "abcd";
  EXPECT_EQ(codec.Decode(in, two, error), 2u);
  EXPECT_EQ(error, E2BIG);
  EXPECT_EQ(in, "cd");
  std::string_view bad = "x\xFFy";
  EXPECT_EQ(codec.Decode(bad, two, error), 1u);
  EXPECT_EQ(error, EILSEQ);
  EXPECT_EQ(bad, "\xFFy");
  EXPECT_EQ(codec.DecodeValid("ok\xC3\xA9\xFFmore"), std::u32string(U"ok\u00E9"));
}

TEST(TextCodecTest, DecodeValidTakesLongTexts) {
  const std::string text(100000, 'q');
  TextCodec codec = TextCodec::Decoder("CP1252");
  EXPECT_EQ(codec.DecodeValid(text), std::u32string(text.size(), U'q'));
}

TEST(TextCodecTest, ConvertAllEndsTheShiftStateAndRefusesWholly) {
  TextCodec jis("ISO-2022-JP", "UTF-8");
  ASSERT_TRUE(jis.IsOpen());
  std::string out;
  ASSERT_TRUE(
      jis.ConvertAll("\xE6\x97\xA5"
                     "a",
                     out));  // 日 then back to ASCII
  EXPECT_EQ(out, "\x1B$BF|\x1B(Ba");
  ASSERT_TRUE(jis.ConvertAll("\xE6\x97\xA5", out));
  EXPECT_EQ(out, "\x1B$BF|\x1B(B");  // the end returns to ASCII

  TextCodec latin1("CP1252", "UTF-8");
  EXPECT_FALSE(latin1.ConvertAll("ab\xC5\x82", out));  // ł is not in CP1252
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(latin1.ConvertAll("caf\xC3\xA9", out));
  EXPECT_EQ(out, "caf\xE9");
  // Longer than the codec's own buffer.
  const std::string longText(5000, 'w');
  ASSERT_TRUE(latin1.ConvertAll(longText, out));
  EXPECT_EQ(out, longText);
}

TEST(TextCodecTest, TransliteratesByTheSameTablesInEveryLocale) {
  TextCodec strict = TextCodec::Encoder("CP1252");
  TextCodec translit = TextCodec::Encoder("CP1252", TextCodec::Unheld::kTransliterate);
  ASSERT_TRUE(strict.IsOpen() && translit.IsOpen());
  std::string out;
  EXPECT_FALSE(strict.EncodeOne(0x0142, out));
  // The test program never calls setlocale: under its C locale iconv alone would give "?".
  ASSERT_TRUE(translit.EncodeOne(0x0142, out));
  EXPECT_EQ(out, "l");
  ASSERT_TRUE(translit.EncodeOne(0x20AC, out));
  EXPECT_EQ(out, "\x80");
}

TEST(TextCodecTest, ReplacesEachRefusedByte) {
  TextCodec codec("UTF-8", "CP1251");
  ASSERT_TRUE(codec.IsOpen());
  // 0x98 is the one byte CP1251 leaves undefined.
  EXPECT_EQ(codec.ConvertReplacing("\xC0\x98\x98z", "?"), "\xD0\x90??z");
  EXPECT_EQ(codec.ConvertReplacing("", "?"), "");
  TextCodec utf8("UTF-16LE", "UTF-8");
  EXPECT_EQ(utf8.ConvertReplacing("a\xE4\xB8", "!"), std::string("a\0!!", 4));
}

TEST(TextCodecTest, MovedCodecKeepsWorkingAndTheOldOneIsClosed) {
  TextCodec first = TextCodec::Decoder("CP1252");
  TextCodec second = std::move(first);
  EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from state
  EXPECT_EQ(second.DecodeOne("\x80"), std::optional<char32_t>(0x20AC));
  TextCodec third = TextCodec::Encoder("CP1252", TextCodec::Unheld::kTransliterate);
  third = std::move(second);
  EXPECT_EQ(third.DecodeOne("\x9F"), std::optional<char32_t>(0x0178));
}

}  // namespace
}  // namespace tavolin
