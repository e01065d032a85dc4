#include "book/wrap_detector.h"

#include "book/source_examination.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using Units = CWrapDetector::Units;

// The line end follows the last line too, so a text with an unfinished last line has to be put
// together by the caller.
std::string Lines(int count, const std::string& line, const std::string& end = "\n") {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + end;
  return text;
}

// The width the examination of the text file at `path` finds it wrapped at, for a book of
// `codePage`.
std::optional<int> WrapWidthOfFile(const std::string& path, CodePage codePage) {
  return ExamineSource(path, kInputEncodingAuto).wrap.For(codePage);
}

// A text file and the width the examination must find in it.
struct FileCase {
  const char* name;
  std::string bytes;
  CodePage codePage;
  std::optional<int> width;
};

// A new detector for each text, since what was fed before would count towards the width.
std::optional<int> WidthOf(const std::string& text, Units units) {
  CWrapDetector detector(units);
  detector.Feed(text);
  return detector.Width();
}

// A width W takes in lines of W - 12 to W characters, so 48 and 60 share the width 60 but 47 and
// 60 share none. At least 50 lines must fit, and they must be 60% of the non-blank ones: 50 of 83
// is 60.2% and passes, 50 of 84 is 59.5% and does not. The widths tried run from 20 to 100, which
// is why lines of 15 report 20 and lines of 7 nothing.
TEST(WrapDetector, FiftyLinesAndSixtyPercentWithinTwelveOfTheWidth) {
  const std::string sixty(60, 'x');
  // This line and the GB2312 one below are both 60 bytes long, but the latter has 30 characters,
  // so the result shows which unit was counted.
  const std::string chinese30 = [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "\xD6\xD0";
    return s;
  }();
  // The same 30 characters take 90 bytes in UTF-8.
  const std::string utf8Chinese30 = [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "\xE4\xB8\xAD";
    return s;
  }();
  struct Case {
    const char* what;
    std::string text;
    Units units;
    std::optional<int> width;
  } cases[] = {
      {"50 lines of 60", Lines(50, sixty), Units::kBytes, 60},
      {"49 lines are too few", Lines(49, sixty), Units::kBytes, std::nullopt},
      {"a last line without line end counts", Lines(49, sixty) + sixty, Units::kBytes, 60},
      {"lengths 48 to 60 all fit 60", Lines(25, std::string(48, 'x')) + Lines(25, sixty),
       Units::kBytes, 60},
      {"lengths 47 and 60 fit no one width", Lines(25, std::string(47, 'x')) + Lines(25, sixty),
       Units::kBytes, std::nullopt},
      {"60% of the non-blank lines", Lines(50, sixty) + Lines(33, "short"), Units::kBytes, 60},
      {"below 60%", Lines(50, sixty) + Lines(34, "short"), Units::kBytes, std::nullopt},
      {"blank lines do not count", Lines(50, sixty) + Lines(300, " \t"), Units::kBytes, 60},
      {"nor lines of many blanks", Lines(50, sixty) + Lines(300, std::string(40, ' ')),
       Units::kBytes, 60},
      {"spaces and letters in one line", Lines(50, std::string(30, ' ') + std::string(30, 'x')),
       Units::kBytes, 60},
      {"ideographic spaces are blank in GB2312",
       Lines(50, chinese30) + Lines(300, "\xA1\xA1\xA1\xA1"), Units::kGb2312, 30},
      {"also many of them", Lines(50, chinese30) + Lines(300, std::string(40, '\xA1')),
       Units::kGb2312, 30},
      {"a pair after a letter", Lines(50, "x" + chinese30.substr(0, 58)), Units::kGb2312, 30},
      {"and in UTF-8", Lines(50, utf8Chinese30) + Lines(300, "\xE3\x80\x80"), Units::kUtf8, 30},
      {"a pair is one character", Lines(50, chinese30), Units::kGb2312, 30},
      {"but two bytes in Latin1", Lines(50, chinese30), Units::kBytes, 60},
      {"a UTF-8 character is one", Lines(50, utf8Chinese30), Units::kUtf8, 30},
      {"CR LF", Lines(50, sixty, "\r\n"), Units::kBytes, 60},
      {"lone CR", Lines(50, sixty, "\r"), Units::kBytes, 60},
      {"lines longer than 100", Lines(100, std::string(101, 'x')), Units::kBytes, std::nullopt},
      {"100 is the widest", Lines(100, std::string(100, 'x')), Units::kBytes, 100},
      {"short lines report the narrowest width", Lines(60, std::string(15, 'x')), Units::kBytes,
       20},
      {"lines of 7 are below every width", Lines(60, std::string(7, 'x')), Units::kBytes,
       std::nullopt},
      {"one line per paragraph", Lines(80, std::string(400, 'x'), "\n\n"), Units::kBytes,
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WidthOf(c.text, c.units), c.width) << c.what;
    // Fed a byte at a time: pieces may end inside a character or a CR LF.
    CWrapDetector bytewise(c.units);
    // The view points at the loop's own copy of the byte, which is gone after the call, so the
    // detector has to carry a half-read character or a CR in its own state.
    for (char b : c.text) bytewise.Feed(std::string_view(&b, 1));
    EXPECT_EQ(bytewise.Width(), c.width) << c.what << ", byte by byte";
  }
}

// Reads a file of the system the test runs on, so it needs a machine that has Debian's common
// licences installed.
TEST(WrapDetector, ALicenceAsDebianShipsItIsWrapped) {
  // Debian's copy of the GPL is hard-wrapped, its paragraphs opening with two spaces.
  const std::string gpl = test::ReadFile("/usr/share/common-licenses/GPL-3");
  ASSERT_GT(gpl.size(), 30000u);
  const std::optional<int> width = WidthOf(gpl, Units::kBytes);
  // The width is dereferenced below, so a missing one must end the test here.
  ASSERT_TRUE(width);
  EXPECT_GE(*width, 70);
  EXPECT_LE(*width, 80);
}

TEST(WrapDetector, AFileIsMeasuredInTheCharactersItsBuildWillSee) {
  test::TempDir dir;
  // 40 characters a line, half of them outside ASCII: 60 bytes in UTF-8, 40 in CP1252.
  std::string cp1252, utf8;
  for (int i = 0; i < 20; ++i) cp1252 += "a\xE9", utf8 += "a\xC3\xA9";
  std::string gb, utf8Chinese, utf16le = "\xFF\xFE", utf16be = "\xFE\xFF";
  for (int i = 0; i < 30; ++i) {
    gb += "\xD6\xD0";
    utf8Chinese += "\xE4\xB8\xAD";
  }
  const std::string chineseLines = Lines(60, utf8Chinese);
  for (int line = 0; line < 60; ++line) {
    for (int i = 0; i < 30; ++i) utf16le += std::string("\x2D\x4E", 2), utf16be += "\x4E\x2D";
    utf16le += std::string("\n\0", 2);
    utf16be += std::string("\0\n", 2);
  }
  const FileCase cases[] = {
      {"cp1252.txt", Lines(60, cp1252), kLatin1, 40},
      {"utf8.txt", Lines(60, utf8), kLatin1, 40},
      {"gb.txt", Lines(60, gb), kGb2312, 30},
      {"gb-as-latin1.txt", Lines(60, gb), kLatin1, 60},
      {"utf8-chinese.txt", chineseLines, kGb2312, 30},
      {"utf8-bom.txt", "\xEF\xBB\xBF" + chineseLines, kGb2312, 30},
      {"utf16le.txt", utf16le, kGb2312, 30},
      {"utf16be.txt", utf16be, kGb2312, 30},
      {"paragraphs.txt", Lines(60, std::string(300, 'x')), kLatin1, std::nullopt},
  };
  for (const FileCase& c : cases) {
    EXPECT_EQ(WrapWidthOfFile(dir.Write(c.name, c.bytes), c.codePage), c.width) << c.name;
  }
  EXPECT_EQ(WrapWidthOfFile((dir.path() / "absent.txt").string(), kLatin1), std::nullopt);
  EXPECT_EQ(WrapWidthOfFile(dir.path().string(), kLatin1), std::nullopt);  // a directory
}

// A text above 1 MiB is judged from pieces spread over it: a long preface of paragraphs does
// not hide the wrapped text behind it, pieces start and end at whole lines (no count of a line
// or a character cut by a piece), and UTF-16 pieces stay on code units.
TEST(WrapDetector, ALargeFileIsJudgedFromPiecesSpreadOverIt) {
  test::TempDir dir;
  std::string latin, chinese, utf16le = "\xFF\xFE", utf16be = "\xFE\xFF";
  for (int i = 0; i < 20; ++i) latin += "a\xE9";
  for (int i = 0; i < 30; ++i) chinese += "\xE4\xB8\xAD";
  std::string unit16le, unit16be;
  for (int i = 0; i < 30; ++i) unit16le += std::string("\x2D\x4E", 2), unit16be += "\x4E\x2D";
  const int many = 80000;  // above 3 MB of 40-character lines
  for (int line = 0; line < many; ++line) {
    utf16le += unit16le + std::string("\n\0", 2);
    utf16be += unit16be + std::string("\0\n", 2);
  }
  const std::string paragraphs = Lines(4000, std::string(300, 'x'), "\r\n");  // 1.2 MB
  const FileCase cases[] = {
      {"latin1.txt", Lines(many, latin, "\r\n"), kLatin1, 40},
      {"utf8-chinese.txt", Lines(many, chinese), kGb2312, 30},
      {"utf16le.txt", utf16le, kGb2312, 30},
      {"utf16be.txt", utf16be, kGb2312, 30},
      {"preface.txt", paragraphs + Lines(many, latin, "\r\n"), kLatin1, 40},
      {"paragraphs.txt", paragraphs + paragraphs, kLatin1, std::nullopt},
      {"no-line-end.txt", std::string(3 << 20, 'x'), kLatin1, std::nullopt},
  };
  for (const FileCase& c : cases) {
    ASSERT_GT(c.bytes.size(), size_t{1} << 20) << c.name;
    EXPECT_EQ(WrapWidthOfFile(dir.Write(c.name, c.bytes), c.codePage), c.width) << c.name;
  }
}

// Texts with the mark of UTF-32, and characters outside the BMP in UTF-16 (a surrogate pair
// each), are counted in characters too: 30 a line, not the code units or bytes that carry them;
// above 1 MiB the pieces spread over a UTF-32 text tell the same.
TEST(WrapDetector, MarkedUnicodeTextsAreCountedInCharacters) {
  test::TempDir dir;
  std::string unit32le, unit32be, pairLine;
  for (int i = 0; i < 30; ++i) {
    unit32le += std::string("\x2D\x4E\0\0", 4);  // U+4E2D
    unit32be += std::string("\0\0\x4E\x2D", 4);
    pairLine += std::string("\x3D\xD8\x00\xDE", 4);  // U+1F600 as D83D DE00
  }
  std::string paragraph32le, paragraph32be;
  for (int i = 0; i < 300; ++i) {
    paragraph32le += std::string("x\0\0\0", 4);
    paragraph32be += std::string("\0\0\0x", 4);
  }
  paragraph32le += std::string("\n\0\0\0", 4);
  paragraph32be += std::string("\0\0\0\n", 4);
  unit32le += std::string("\n\0\0\0", 4);
  unit32be += std::string("\0\0\0\n", 4);
  pairLine += std::string("\n\0", 2);
  const auto repeated = [](std::string text, const std::string& line, int count) {
    for (int i = 0; i < count; ++i) text += line;
    return text;
  };
  const std::string mark32le("\xFF\xFE\0\0", 4), mark32be("\0\0\xFE\xFF", 4);
  const std::string pairs = repeated("\xFF\xFE", pairLine, 60);
  const FileCase cases[] = {
      {"utf32le.txt", repeated(mark32le, unit32le, 60), kGb2312, 30},
      {"utf32be.txt", repeated(mark32be, unit32be, 60), kGb2312, 30},
      {"utf16-pairs.txt", pairs, kGb2312, 30},
      // Counted up to where the text stops being valid: the lines before still tell.
      {"broken.txt", pairs + std::string("\x00\xDE\x41\x00", 4), kGb2312, 30},
      // Above 1 MiB, behind a preface of paragraphs: only the pieces spread over the text see
      // its wrapped lines.
      {"utf32le-large.txt", repeated(repeated(mark32le, paragraph32le, 1100), unit32le, 12000),
       kGb2312, 30},
      {"utf32be-large.txt", repeated(repeated(mark32be, paragraph32be, 1100), unit32be, 12000),
       kGb2312, 30},
  };
  for (const FileCase& c : cases) {
    EXPECT_EQ(WrapWidthOfFile(dir.Write(c.name, c.bytes), c.codePage), c.width) << c.name;
  }
}

}  // namespace
}  // namespace tavolin
