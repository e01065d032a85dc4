// The four code pages as character sets: every byte or pair they define comes back from its
// character, the GB2312 set is the GB2312 rows of CP936 with their em dash and middle dot, and
// what a set leaves undefined is U+FFFD and held by no character.
#include "font/code_page_charset.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tavolin {
namespace {

TEST(CodePageCharset, EveryDefinedCodeComesBackFromItsCharacter) {
  const struct {
    CodePage codePage;
    int defined;  // bytes, or bytes below 0x80 and pairs
  } cases[] = {{kLatin1, 251}, {kCyrillic, 255}, {kGb2312, 128 + 7478}, {kLatin2, 251}};
  for (const auto& c : cases) {
    SCOPED_TRACE(GetCodePageName(c.codePage));
    std::unique_ptr<CCodePageCharset> charset = CCodePageCharset::Create(c.codePage);
    ASSERT_TRUE(charset);
    int defined = 0;
    for (int code = 0; code < (c.codePage == kGb2312 ? 0x10000 : 0x100); ++code) {
      const char32_t ch = charset->Decode(static_cast<uint16_t>(code));
      const bool pair = code >= 0x100;
      if (c.codePage == kGb2312 && !pair && code >= 0x80) {
        EXPECT_EQ(ch, 0xFFFDu) << code;  // a lone high byte is no GB2312 character
        continue;
      }
      if (ch == 0xFFFD) continue;
      ++defined;
      if (pair) {
        EXPECT_TRUE(FramerFor(c.codePage)
                        .IsValidPair(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)))
            << std::hex << code;
      }
      std::string bytes;
      ASSERT_TRUE(charset->Encode(ch, bytes)) << std::hex << code;
      const std::string expected =
          pair ? std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}
               : std::string(1, static_cast<char>(code));
      EXPECT_EQ(bytes, expected) << std::hex << code;
    }
    EXPECT_EQ(defined, c.defined);
  }
}

TEST(CodePageCharset, Gb2312IsTheGb2312PartOfCp936) {
  std::unique_ptr<CCodePageCharset> gb = CCodePageCharset::Create(kGb2312);
  ASSERT_TRUE(gb);
  EXPECT_EQ(gb->Decode(0xA1AA), 0x2014u);  // em dash, not U+2015
  EXPECT_EQ(gb->Decode(0xA1A4), 0x00B7u);  // middle dot, not U+30FB
  EXPECT_EQ(gb->Decode(0xB0A1), 0x554Au);
  EXPECT_EQ(gb->Decode(0x8140), 0xFFFDu);  // GBK, outside the GB2312 rows
  EXPECT_EQ(gb->Decode(0xAAA1), 0xFFFDu);
  EXPECT_FALSE(gb->Holds(0x20AC));  // CP936 has the euro sign as 0x80
  EXPECT_FALSE(gb->Holds(0x2015));
  EXPECT_FALSE(gb->Holds(0x30FB));
  std::unique_ptr<CCodePageCharset> latin1 = CCodePageCharset::Create(kLatin1);
  ASSERT_TRUE(latin1);
  EXPECT_TRUE(latin1->Holds(0x20AC));
  EXPECT_EQ(latin1->Decode(0x81), 0xFFFDu);
  EXPECT_FALSE(CCodePageCharset::Create(4));
  EXPECT_STREQ(WindowsCodePageFor(kGb2312), "CP936");
}

TEST(CodePageCharset, StandInsAreInTheSetOrAQuestionMark) {
  const struct {
    CodePage codePage;
    char32_t c;
    const char* standIn;
  } cases[] = {
      {kLatin1, 0x0142, "l"},    {kLatin1, 0x0159, "r"}, {kLatin1, 0x4E2D, "?"},
      {kGb2312, 0x0142, "l"},    {kGb2312, 0x20AC, "?"}, {kGb2312, 0x5803, "?"},
      {kCyrillic, 0x1F600, "?"}, {kLatin2, 0x00E0, "a"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<CCodePageCharset> charset = CCodePageCharset::Create(c.codePage);
    ASSERT_TRUE(charset);
    std::string out;
    charset->Transliterate(c.c, out);
    EXPECT_EQ(out, c.standIn) << std::hex << static_cast<unsigned>(c.c);
  }
}

// What a row says of its code page must hold of the set iconv gives it: a fixed stand-in is
// for a character the set lacks and is one it holds, and the encodings it names for the guess
// and its hints are names iconv knows (a misspelt one would never match the detector).
TEST(CodePageCharset, TheRowsFactsHoldOfItsSet) {
  std::set<std::string> languages;
  for (const CodePageInfo& row : CodePages()) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<CCodePageCharset> charset = CCodePageCharset::Create(row.value);
    ASSERT_TRUE(charset);
    for (const FixedStandIn& fixed : row.fixedStandIns) {
      EXPECT_FALSE(charset->Holds(fixed.lacking)) << std::hex << uint32_t(fixed.lacking);
      EXPECT_TRUE(charset->Holds(fixed.standIn)) << std::hex << uint32_t(fixed.standIn);
    }
    for (const auto& names : {row.ownEncodings, row.scriptEncodings}) {
      for (const char* name : names) EXPECT_TRUE(TextCodec::Decoder(name).IsOpen()) << name;
    }
    for (const char* language : row.nameLanguages)
      EXPECT_TRUE(languages.insert(language).second) << language << " is in two rows";
  }
}

}  // namespace
}  // namespace tavolin
