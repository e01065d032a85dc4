#include "book/line_joiner.h"

#include <gtest/gtest.h>

#include <string>

#include "book/wrap_detector.h"
#include "tests/support/wrapped_texts.h"

namespace tavolin {
namespace {

std::string Join(const std::string& text, CodePage codePage) {
  CLineJoiner joiner(codePage);
  std::string out;
  joiner.Feed(text, out);
  joiner.Finish(out);
  return out;
}

// The same text fed one byte at a time, and in two pieces split at every position: a piece may
// end inside a pair or between CR and LF.
void ExpectSameInPieces(const std::string& text, CodePage codePage, const std::string& want) {
  CLineJoiner bytewise(codePage);
  std::string out;
  for (char c : text) bytewise.Feed(std::string_view(&c, 1), out);
  bytewise.Finish(out);
  EXPECT_EQ(out, want) << "byte by byte";
  for (size_t split = 1; split < text.size(); ++split) {
    CLineJoiner joiner(codePage);
    std::string pieces;
    joiner.Feed(std::string_view(text).substr(0, split), pieces);
    joiner.Feed(std::string_view(text).substr(split), pieces);
    joiner.Finish(pieces);
    EXPECT_EQ(pieces, want) << "split at " << split;
  }
}

TEST(LineJoiner, JoinsTheLinesOfEachParagraph) {
  struct Case {
    const char* what;
    CodePage codePage;
    std::string text;
    std::string joined;
  } cases[] = {
      {"paragraphs between blank lines", kLatin1, "one\ntwo\n\nthree\nfour\n",
       "one two\n\nthree four\n"},
      {"blank lines kept as they are", kLatin1, "a\nb\n \t\n\n\nc\n", "a b\n \t\n\n\nc\n"},
      {"spaces and tabs before a join dropped", kLatin1, "one  \t\ntwo \n", "one two \n"},
      {"indented lines start paragraphs", kLatin1, "  one\ntwo\n\tthree\nfour\n",
       "  one two\n\tthree four\n"},
      {"a hyphen joins without a space", kLatin1, "well-\nknown and -\nso\n",
       "well-known and -so\n"},
      {"a text without a final line end", kLatin1, "one\ntwo", "one two"},
      {"trailing spaces of the last line kept", kLatin1, "one\ntwo  ", "one two  "},
      {"a last blank line without a line end", kLatin1, "one\ntwo\n  ", "one two\n  "},
      {"CR LF text: paragraphs end in CR LF", kCyrillic, "a\r\nb\nc\r\n\r\nd\n",
       "a b c\r\n\r\nd\r\n"},
      {"lone CR ends lines; paragraphs end in LF", kLatin2, "a\rb\r\rc\r", "a b\n\rc\n"},
      {"LF text with one CR LF later", kLatin1, "a\nb\r\n\r\nc\n", "a b\n\r\nc\n"},
      {"empty text", kLatin1, "", ""},
      {"only line ends", kLatin1, "\n\r\n\r", "\n\r\n\r"},
      // GB2312: two double-byte characters join without a space, a pair and ASCII with one.
      {"pairs join directly", kGb2312, "\xD6\xD0\xCE\xC4\n\xD6\xD0\xCE\xC4\n",
       "\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4\n"},
      {"pair and ASCII get a space", kGb2312, "\xD6\xD0 \nabc\n\xD6\xD0\nabc\nx\n\xCE\xC4\n",
       "\xD6\xD0 abc \xD6\xD0 abc x \xCE\xC4\n"},
      {"ideographic spaces indent", kGb2312,
       "\xA1\xA1\xA1\xA1\xD6\xD0\n\xCE\xC4\n\xA1\xA1\xA1\xA1\xD7\xD6\n\xB7\xFB\n",
       "\xA1\xA1\xA1\xA1\xD6\xD0\xCE\xC4\n\xA1\xA1\xA1\xA1\xD7\xD6\xB7\xFB\n"},
      {"a line of ideographic spaces is blank", kGb2312, "\xD6\xD0\n\xA1\xA1 \n\xCE\xC4\n",
       "\xD6\xD0\n\xA1\xA1 \n\xCE\xC4\n"},
      {"an ideographic space ending a line is text", kGb2312, "\xD6\xD0\xA1\xA1\n\xCE\xC4\n",
       "\xD6\xD0\xA1\xA1\xCE\xC4\n"},
      // Pairs are read from the start of the line: B0 A1 A1 C0 holds no ideographic space.
      {"pair alignment", kGb2312, "x\n\xB0\xA1\xA1\xC0\n", "x \xB0\xA1\xA1\xC0\n"},
      {"a lead byte takes the byte after it", kGb2312, "\xB0\nx\n", "\xB0\nx\n"},
      {"a lead byte inside a line takes a line end byte", kGb2312, "x\xB0\ny\nz\n", "x\xB0\ny z\n"},
      // Inside a line its text goes out in runs: blanks between characters are text.
      {"blanks between words kept", kLatin1, "a \t b  c\nd\n", "a \t b  c d\n"},
      {"a pair after blanks", kGb2312, "ab \xD6\xD0\n\xCE\xC4\n", "ab \xD6\xD0\xCE\xC4\n"},
      {"a hyphen after a pair", kGb2312, "\xD6\xD0-\nx\n", "\xD6\xD0-x\n"},
      {"a pair after a hyphen", kGb2312, "a-\xD6\xD0\nx\n", "a-\xD6\xD0 x\n"},
      // In a single-byte code page A1 A1 is two letters, and bytes of 0x80 or more are single.
      {"no pairs in Latin1", kLatin1, "\xE9\n\xE9\n\xA1\xA1x\ny\n", "\xE9 \xE9 \xA1\xA1x y\n"},
      // Lines longer than a few words: a single-byte line is looked through eight bytes at a time.
      {"long lines", kLatin1,
       "the first line of words, \t longer than eight bytes \t\r\nand the second one  \n"
       "a third\rone \xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9 -\n  an indented fourth line\r\n",
       "the first line of words, \t longer than eight bytes and the second one a third one "
       "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9 -\r\n  an indented fourth line\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Join(c.text, c.codePage), c.joined);
    ExpectSameInPieces(c.text, c.codePage, c.joined);
  }
}

TEST(LineJoiner, SpacesEndingAVeryLongLineAreBounded) {
  // The spaces that end a line are held until the next line shows whether it joins; past 64 KiB
  // they are written out, so memory stays bounded, and a join then keeps them.
  const std::string spaces(200 * 1024, ' ');
  CLineJoiner joiner(kLatin1);
  std::string out;
  joiner.Feed("a" + spaces, out);
  EXPECT_GE(out.size(), 1 + spaces.size() - 64 * 1024);
  joiner.Feed("\nb\n", out);
  joiner.Finish(out);
  EXPECT_EQ(out.substr(0, 1), "a");
  EXPECT_EQ(out.substr(out.size() - 3), " b\n");
  EXPECT_LE(out.size(), 1 + spaces.size() + 3);
}

// Real texts, unwrapped (one line per paragraph) and wrapped at a known width, in each code page.
struct RealText {
  const char* language;
  const char* page;
  CodePage codePage;
};

class RealTexts : public ::testing::TestWithParam<RealText> {};

TEST_P(RealTexts, WrappedTextsJoinToTheUnwrappedTextByteForByte) {
  const RealText& real = GetParam();
  const std::string unwrapped =
      test::ManualParagraphs(real.language, real.page, real.codePage, 60 * 1024);
  ASSERT_GT(unwrapped.size(), 20000u) << "manual page " << real.language << "/" << real.page;
  const bool gb2312 = real.codePage == kGb2312;
  for (int width : {40, 64, 72, 80}) {
    SCOPED_TRACE("width " + std::to_string(width));
    const std::string wrapped =
        gb2312 ? test::WrapGb2312(unwrapped, width / 2) : test::Fmt(unwrapped, width);
    ASSERT_GT(wrapped.size(), 0u);
    ASSERT_NE(wrapped, unwrapped);  // it was wrapped
    EXPECT_EQ(Join(wrapped, real.codePage), unwrapped);
    EXPECT_EQ(Join(test::WithCrLf(wrapped), real.codePage), test::WithCrLf(unwrapped));
  }
  if (!gb2312) {
    // fold leaves the space at which it broke at the end of the line.
    EXPECT_EQ(Join(test::FoldAtSpaces(unwrapped, 70), real.codePage), unwrapped);
  }
  // A text of one line per paragraph stays as it is.
  EXPECT_EQ(Join(unwrapped, real.codePage), unwrapped);
}

TEST_P(RealTexts, TheHintFindsTheWidthOfWrappedProseOnly) {
  const RealText& real = GetParam();
  const std::string prose = test::LongParagraphs(
      test::ManualParagraphs(real.language, real.page, real.codePage, 400 * 1024), 300);
  ASSERT_GT(prose.size(), 8000u);
  const auto units = CWrapDetector::UnitsFor(real.codePage);
  auto widthOf = [&](const std::string& text) {
    CWrapDetector detector(units);
    detector.Feed(text);
    return detector.Width();
  };
  EXPECT_EQ(widthOf(prose), std::nullopt);
  for (int width : {30, 60, 72, 90}) {
    const std::string wrapped =
        real.codePage == kGb2312 ? test::WrapGb2312(prose, width) : test::Fmt(prose, width);
    const std::optional<int> found = widthOf(wrapped);
    ASSERT_TRUE(found) << width;
    EXPECT_LE(*found, width);
    EXPECT_GE(*found, width - CWrapDetector::kWidthSpread);
  }
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, RealTexts,
    ::testing::Values(RealText{"fr", "find", kLatin1}, RealText{"de", "tar", kLatin1},
                      RealText{"ru", "man", kCyrillic}, RealText{"uk", "bash", kCyrillic},
                      RealText{"cs", "wget", kLatin2}, RealText{"pl", "less", kLatin2},
                      RealText{"zh_CN", "bash", kGb2312}),
    [](const auto& info) { return std::string(info.param.language) + "_" + info.param.page; });

TEST(LineJoiner, ChineseParagraphsOpeningWithIdeographicSpacesKeepEveryParagraph) {
  // As Chinese novels are laid out: no blank lines, each paragraph opens with two ideographic
  // spaces.
  const std::string paragraphs = test::ManualParagraphs("zh_CN", "bash", kGb2312, 60 * 1024);
  std::string novel;
  for (size_t start = 0; start < paragraphs.size();) {
    const size_t end = paragraphs.find('\n', start);
    if (end > start) novel += "\xA1\xA1\xA1\xA1" + paragraphs.substr(start, end - start) + "\n";
    start = end + 1;
  }
  ASSERT_GT(novel.size(), 20000u);
  for (int width : {20, 30, 38}) {
    const std::string wrapped = test::WrapGb2312(novel, width);
    ASSERT_NE(wrapped, novel);
    EXPECT_EQ(Join(wrapped, kGb2312), novel) << width;
  }
}

}  // namespace
}  // namespace tavolin
