// Source texts in other encodings: converted into the book's code page they give the book of
// the same text already in that code page, byte for byte; texts already in the code page are
// left exactly as they are under "auto"; what the code page cannot hold is counted and placed;
// invalid input fails with the file, the encoding and the offset; stages see the code-page text.
#include "book/text_chain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "book/book_builder.h"
#include "book/book_file.h"
#include "book/source_examination.h"
#include "book/text_store.h"
#include "font/font_registry.h"
#include "tests/book/book_test_support.h"
#include "tests/book/decoded_pages.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/recode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wrapped_texts.h"

namespace tavolin {
namespace {

using test::ReadFile;
using test::TempDir;

// The GB2312 default font, and a temporary directory of the tests' own, so that a test can
// see which "TAV" files the build leaves behind.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::filesystem::path font = Dirs().path() / "font";
    std::filesystem::create_directory(font);
    std::ofstream(font / "GB2312X16.fft", std::ios::binary) << test::Gb2312File();
    SetFontDirectory(font.string());
    std::filesystem::create_directory(TempFiles());
    setenv("TMPDIR", TempFiles().c_str(), 1);
  }
  static const TempDir& Dirs() {
    static TempDir dir;
    return dir;
  }
  static std::string TempFiles() { return (Dirs().path() / "tmp").string(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

std::vector<std::string> TavFiles() {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(Environment::TempFiles())) {
    const std::string name = item.path().filename().string();
    if (name.rfind("TAV", 0) == 0) names.push_back(name);
  }
  return names;
}

std::string Fixture(const std::string& name) {
  return ReadFile(std::string(TAVOLIN_SOURCE_DIR) + "/tests/book/texts/" + name);
}

struct Built {
  bool ok = false;
  std::string bytes;
  BookBuildReport report;
};

// BuildBook on `text` written to a file; the built file is read and removed.
Built BuildWith(const TempDir& dir, const std::string& text, CodePage codePage,
                const std::string& inputEncoding) {
  CBookEntry entry;
  entry.sourcePath = dir.Write("source.txt", text);
  entry.codePage = codePage;
  entry.bookName = "Book";
  entry.inputEncoding = inputEncoding;
  NullProgressReporter quiet;
  Built built;
  std::string builtPath;
  built.ok = BuildBook(entry, builtPath, quiet, &built.report);
  if (!builtPath.empty()) {
    built.bytes = ReadFile(builtPath);
    std::filesystem::remove(builtPath);
  }
  if (built.ok) {
    EXPECT_EQ(test::DecodedPagesMismatch(built.bytes), "");
  }
  return built;
}

// What the chain of the text at `path` into `codePage` gives, and the text it hands the build
// (the source's own bytes when the source is the text; nothing after a failure).
struct Chained {
  SourceTextResult result;
  std::string text;
};
Chained Chain(const std::string& path, const std::string& inputEncoding, CodePage codePage,
              SimplifiedChinese mode = SimplifiedChinese::kAuto,
              const std::vector<TextStageFactory>& stages = {}) {
  const SourceText source = ExamineSource(path, inputEncoding);
  TextChain chain(source, inputEncoding, codePage);
  chain.SetSimplified(mode);
  for (const TextStageFactory& stage : stages) chain.AddStage(stage);
  TextStore store;
  Chained out;
  out.result = chain.Run(store);
  if (out.result.status == SourceTextResult::Status::kFailed) return out;
  if (chain.SourceIsTheText()) {
    out.text = ReadFile(path);
  } else {
    store.CopyTo([&](std::string_view piece) {
      out.text += piece;
      return true;
    });
  }
  return out;
}

// The text that the chain hands the build, or the failure.
SourceTextResult Pass(const TempDir& dir, const std::string& text, CodePage codePage,
                      const std::string& inputEncoding, std::string* converted = nullptr) {
  Chained chained = Chain(dir.Write("pass.txt", text), inputEncoding, codePage);
  if (converted) *converted = chained.text;
  return chained.result;
}

struct FixtureCase {
  const char* name;  // tests/book/texts/NAME.utf8.txt and NAME.cp.txt
  CodePage codePage;
};

class RealTextTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(RealTextTest, EveryUnicodeFormGivesTheBookOfTheCodePageText) {
  const FixtureCase& c = GetParam();
  const std::string utf8 = Fixture(std::string(c.name) + ".utf8.txt");
  const std::string inCodePage = Fixture(std::string(c.name) + ".cp.txt");
  ASSERT_FALSE(utf8.empty());
  ASSERT_NE(utf8, inCodePage);
  TempDir dir;
  const test::BuiltBook expected = test::BuildFromText(dir, inCodePage, c.codePage);
  const test::BuiltBook expectedCrLf =
      test::BuildFromText(dir, test::WithCrLf(inCodePage), c.codePage);
  ASSERT_TRUE(expected.ok) << expected.failure;

  const struct {
    const char* form;
    std::string text;
    const char* encoding;  // what auto reads it as
    const test::BuiltBook& book;
  } forms[] = {
      {"UTF-8", utf8, "UTF-8", expected},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + utf8, "UTF-8", expected},
      {"UTF-16LE with BOM", test::Recode("\xEF\xBB\xBF" + utf8, "UTF-8", "UTF-16LE"), "UTF-16LE",
       expected},
      {"UTF-16BE with BOM", test::Recode("\xEF\xBB\xBF" + utf8, "UTF-8", "UTF-16BE"), "UTF-16BE",
       expected},
      {"UTF-8 with CR LF", test::WithCrLf(utf8), "UTF-8", expectedCrLf},
      {"UTF-16LE with BOM and CR LF",
       test::Recode("\xEF\xBB\xBF" + test::WithCrLf(utf8), "UTF-8", "UTF-16LE"), "UTF-16LE",
       expectedCrLf},
      {"UTF-32LE with BOM", test::Recode("\xEF\xBB\xBF" + utf8, "UTF-8", "UTF-32LE"), "UTF-32LE",
       expected},
      {"UTF-32BE with BOM", test::Recode("\xEF\xBB\xBF" + utf8, "UTF-8", "UTF-32BE"), "UTF-32BE",
       expected},
      {"UTF-16LE without BOM", test::Recode(utf8, "UTF-8", "UTF-16LE"), "UTF-16LE", expected},
      {"UTF-16BE without BOM", test::Recode(utf8, "UTF-8", "UTF-16BE"), "UTF-16BE", expected},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.form);
    const Built built = BuildWith(dir, form.text, c.codePage, kInputEncodingAuto);
    EXPECT_TRUE(built.ok) << built.report.failure;
    EXPECT_EQ(built.bytes, form.book.bytes);
    EXPECT_EQ(built.report.source.status, SourceTextResult::Status::kConverted);
    EXPECT_EQ(built.report.source.encoding, form.encoding);
    EXPECT_EQ(built.report.source.replaced, 0u);
  }
  // Named, the same; the text in its code page is left as it is under auto.
  EXPECT_EQ(BuildWith(dir, utf8, c.codePage, "utf-8").bytes, expected.bytes);
  const Built raw = BuildWith(dir, inCodePage, c.codePage, kInputEncodingAuto);
  EXPECT_EQ(raw.bytes, expected.bytes);
  EXPECT_EQ(raw.report.source.status, SourceTextResult::Status::kRaw);
  EXPECT_TRUE(TavFiles().empty());
}

TEST_P(RealTextTest, RawTakesUtf8BytesAsTheyAre) {
  const FixtureCase& c = GetParam();
  const std::string utf8 = Fixture(std::string(c.name) + ".utf8.txt");
  TempDir dir;
  const Built raw = BuildWith(dir, utf8, c.codePage, "RAW");
  EXPECT_EQ(raw.bytes, test::BuildFromText(dir, utf8, c.codePage).bytes);
  EXPECT_EQ(raw.report.source.status, SourceTextResult::Status::kRaw);
}

INSTANTIATE_TEST_SUITE_P(ManualPages, RealTextTest,
                         ::testing::Values(FixtureCase{"latin1", kLatin1},
                                           FixtureCase{"cyrillic", kCyrillic},
                                           FixtureCase{"gb2312", kGb2312},
                                           FixtureCase{"latin2", kLatin2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LegacyText, NamedEncodingConvertsAndAutoLeavesItRaw) {
  const struct {
    const char* fixture;
    const char* encoding;
    CodePage codePage;
  } cases[] = {
      {"cyrillic", "KOI8-R", kCyrillic},
      {"cyrillic", "CP866", kCyrillic},
      {"latin2", "ISO-8859-2", kLatin2},
      {"gb2312", "GB18030", kGb2312},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::string utf8 = Fixture(std::string(c.fixture) + ".utf8.txt");
    const std::string legacy = test::Recode(utf8, "UTF-8", c.encoding);
    const std::string expected =
        test::BuildFromText(dir, Fixture(std::string(c.fixture) + ".cp.txt"), c.codePage).bytes;
    const Built named = BuildWith(dir, legacy, c.codePage, c.encoding);
    EXPECT_TRUE(named.ok) << named.report.failure;
    EXPECT_EQ(named.bytes, expected);
    EXPECT_EQ(named.report.source.encoding, c.encoding);
    // Never converted on a guess.
    const Built guessed = BuildWith(dir, legacy, c.codePage, kInputEncodingAuto);
    EXPECT_EQ(guessed.bytes, test::BuildFromText(dir, legacy, c.codePage).bytes);
  }
}

TEST(ExistingText, BooksOfTextsInTheirCodePageStayAsTheyAre) {
  auto range = [](int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(c);
    return s;
  };
  std::string everyByte;
  for (int i = 0; i < 30000; ++i) everyByte += static_cast<char>((i * 7919 + i / 13) & 0xFF);
  const struct {
    std::string name;
    CodePage codePage;
    std::string text;
  } texts[] = {
      {"latin1 words", kLatin1, test::WordText(40000, "abcdefghij" + range(0xC0, 0xFF), 1)},
      {"cyrillic words", kCyrillic, test::WordText(40000, range(0xC0, 0xFF), 6)},
      {"latin2 words", kLatin2, test::WordText(40000, "aeiouyz" + range(0x8A, 0x9F), 11)},
      {"gb2312", kGb2312, test::Gb2312Text(40000, 9)},
      {"every byte", kLatin1, everyByte},
      {"ascii", kLatin1, "Plain ASCII text.\r\nTwo lines.\n"},
      {"empty", kLatin1, ""},
  };
  TempDir dir;
  for (const auto& t : texts) {
    SCOPED_TRACE(t.name);
    const Built built = BuildWith(dir, t.text, t.codePage, kInputEncodingAuto);
    EXPECT_EQ(built.report.source.status, SourceTextResult::Status::kRaw);
    EXPECT_EQ(built.bytes, test::BuildFromText(dir, t.text, t.codePage).bytes);
  }
  // The sample texts as well.
  for (const auto& [file, codePage] :
       std::vector<std::pair<std::string, CodePage>>{{"latin1.txt", kLatin1},
                                                     {"cyrillic.txt", kCyrillic},
                                                     {"gb2312.txt", kGb2312},
                                                     {"latin2.txt", kLatin2}}) {
    SCOPED_TRACE(file);
    const std::string text = ReadFile(std::string(TAVOLIN_SOURCE_DIR) + "/samples/" + file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(BuildWith(dir, text, codePage, kInputEncodingAuto).bytes,
              test::BuildFromText(dir, text, codePage).bytes);
  }
}

// What the examination where the file enters finds that auto reads it as.
SourceTextSniff SniffSourceText(const std::string& path) {
  return ExamineSource(path, kInputEncodingAuto).sniff;
}

TEST(Sniff, WhatAutoReadsATextAs) {
  const struct {
    const char* name;
    std::string bytes;
    const char* encoding;  // "" for raw
    size_t bomLength;
    bool highBytes;
  } cases[] = {
      {"UTF-8 BOM", "\xEF\xBB\xBFtext", "UTF-8", 3, true},
      {"UTF-16LE BOM", std::string("\xFF\xFEt\0", 4), "UTF-16LE", 2, true},
      {"UTF-16BE BOM", std::string("\xFE\xFF\0t", 4), "UTF-16BE", 2, true},
      {"UTF-8", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", "UTF-8", 0, true},
      {"ASCII", "plain text\r\n", "", 0, false},
      {"empty", "", "", 0, false},
      {"CP1252", "caf\xE9", "", 0, true},
      {"GB2312 pair that is no UTF-8", "\xD6\xD0\xCE\xC4", "", 0, true},
      {"UTF-8 cut at the end", "caf\xC3", "", 0, true},
      {"overlong", "\xC0\x80", "", 0, true},
      {"overlong three bytes", "\xE0\x80\xAF", "", 0, true},
      {"surrogate", "\xED\xA0\x80", "", 0, true},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "", 0, true},
      {"stray continuation", "a\x80", "", 0, true},
      // UTF-32's marks come before UTF-16's, whose little-endian mark starts UTF-32LE's.
      {"UTF-32LE BOM", std::string("\xFF\xFE\0\0t\0\0\0", 8), "UTF-32LE", 4, true},
      {"UTF-32BE BOM", std::string("\0\0\xFE\xFF\0\0\0t", 8), "UTF-32BE", 4, true},
      {"UTF-16LE BOM then a NUL character", std::string("\xFF\xFE\0\x01", 4), "UTF-16LE", 2, true},
      // UTF-16 without a mark: NUL bytes at one parity only, an even length of 8 or more.
      {"UTF-16LE without BOM", std::string("t\0e\0x\0t\0", 8), "UTF-16LE", 0, true},
      {"UTF-16BE without BOM", std::string("\0t\0e\0x\0t", 8), "UTF-16BE", 0, true},
      {"UTF-16LE Chinese and ASCII", std::string("-\0\x2D\x4E\x87\x65-\0", 8), "UTF-16LE", 0, true},
      {"UTF-16 too short", std::string("t\0e\0x\0", 6), "", 0, false},
      {"UTF-16 of odd length", std::string("t\0e\0x\0t\0s", 9), "", 0, false},
      {"zeros at both parities", std::string("t\0\0\0x\0t\0", 8), "", 0, false},
      {"a few NULs in a text", std::string("text\0with a NUL byte\0", 22), "", 0, false},
      // An unpaired surrogate leaves it UTF-16, whose reading then fails at the surrogate.
      {"UTF-16LE unpaired surrogate", std::string("t\0e\0x\0\x01\xD8t\0s\0t\0s\0", 16), "UTF-16LE",
       0, true},
      {"UTF-16LE mostly unpaired surrogates", std::string("t\0\x01\xD8x\0\x01\xD8t\0\x01\xD8", 12),
       "", 0, true},
      {"UTF-16LE surrogate pair", std::string("t\0\x3D\xD8\x03\xDEt\0", 8), "UTF-16LE", 0, true},
      // 7-bit ISO-2022: the escapes switch to a double-byte set.
      {"ISO-2022-JP",
       test::Recode("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99"
                    "\xE3\x80\x82 \xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1"
                    "\xE3\x81\xAF\xE3\x80\x82\n",
                    "UTF-8", "ISO-2022-JP"),
       "ISO-2022-JP", 0, false},
      {"an escape in an ASCII text", "ESC $ alone: \x1b$ and no double bytes\n", "", 0, false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SourceTextSniff sniff = SniffSourceText(dir.Write("sniff.txt", c.bytes));
    EXPECT_TRUE(sniff.readable);
    EXPECT_EQ(sniff.encoding, c.encoding);
    EXPECT_EQ(sniff.bomLength, c.bomLength);
    EXPECT_EQ(sniff.highBytes, c.highBytes);
  }
  // Valid UTF-8 whose sequences straddle the reading buffer, and a bad byte far in.
  std::string longText;
  while (longText.size() < 300000) longText += "a\xE4\xB8\xAD\xC3\xA9";
  EXPECT_EQ(SniffSourceText(dir.Write("long.txt", longText)).encoding, "UTF-8");
  longText += "\xFF";
  EXPECT_EQ(SniffSourceText(dir.Write("long.txt", longText)).encoding, "");
  EXPECT_FALSE(SniffSourceText((dir.path() / "missing.txt").string()).readable);
}

TEST(Conversion, WhatGb2312BooksGetForChineseTexts) {
  const struct {
    const char* text;  // UTF-8
    std::string bytes;
    uint64_t replaced;
  } cases[] = {
      // The em dash and the middle dot, as Chinese texts write them.
      {"\xE2\x80\x94\xE2\x80\x94", "\xA1\xAA\xA1\xAA", 0},
      {"\xC2\xB7", "\xA1\xA4", 0},
      {"\xE4\xB8\xAD\xE6\x96\x87\xE3\x80\x82", "\xD6\xD0\xCE\xC4\xA1\xA3", 0},
      // CP936 has these, GB2312 does not: the euro sign (0x80) and a character of GBK only.
      {"\xE2\x82\xAC", "?", 1},
      {"\xE5\xA0\x83", "?", 1},
      // Pinyin letters are in GB2312; a letter it lacks is transliterated.
      {"\xC3\xA9", "\xA8\xA6", 0},
      {"\xC5\x82", "l", 1},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string converted;
    const SourceTextResult result = Pass(dir, c.text, kGb2312, "UTF-8", &converted);
    EXPECT_EQ(converted, c.bytes);
    EXPECT_EQ(result.replaced, c.replaced);
  }
}

// The text without its ASCII but its line ends, as a novel's Chinese is: its UTF-16 has next to
// no zero bytes.
std::string Prose(const std::string& utf8) {
  std::string prose;
  for (char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80 ||
        (c == '\n' && !prose.empty() && prose.back() != '\n'))
      prose += c;
  }
  return prose;
}

TEST(Conversion, ChineseUtf16WithoutAMarkGivesTheBookOfItsGb2312Text) {
  const std::string prose = Prose(Fixture("gb2312.utf8.txt")) +
                            ReadFile(std::string(TAVOLIN_SOURCE_DIR) + "/samples/utf-8.txt");
  TempDir dir;
  const test::BuiltBook expected =
      test::BuildFromText(dir, test::Recode(prose, "UTF-8", "CP936"), kGb2312);
  ASSERT_TRUE(expected.ok) << expected.failure;
  for (const char* encoding : {"UTF-16LE", "UTF-16BE"}) {
    SCOPED_TRACE(encoding);
    const Built built =
        BuildWith(dir, test::Recode(prose, "UTF-8", encoding), kGb2312, kInputEncodingAuto);
    EXPECT_TRUE(built.ok) << built.report.failure;
    EXPECT_EQ(built.report.source.encoding, encoding);
    EXPECT_TRUE(built.bytes == expected.bytes);
  }
}

TEST(Conversion, AMarkBeforeUtf8IsLeftOutWithAWarning) {
  const std::string russian = Fixture("cyrillic.utf8.txt");
  TempDir dir;
  const test::BuiltBook expected = test::BuildFromText(dir, Fixture("cyrillic.cp.txt"), kCyrillic);
  const std::string english = "Plain English words, and line ends.\n";
  const struct {
    const char* name;
    std::string bytes;
    CodePage codePage;
    std::string sameBookAs;  // a text in the code page
    const char* mark;        // the mark left out; nullptr when it stands
  } cases[] = {
      {"FF FE before UTF-8 Russian", "\xFF\xFE" + russian, kCyrillic, Fixture("cyrillic.cp.txt"),
       "UTF-16LE"},
      {"FE FF before UTF-8 Russian", "\xFE\xFF" + russian, kCyrillic, Fixture("cyrillic.cp.txt"),
       "UTF-16BE"},
      {"a UTF-32LE mark before UTF-8 Russian", std::string("\xFF\xFE\0\0", 4) + russian, kCyrillic,
       Fixture("cyrillic.cp.txt"), "UTF-32LE"},
      {"FF FE before ASCII", "\xFF\xFE" + english + english, kLatin1, english + english,
       "UTF-16LE"},
      // A mark that reads as a text stands, also when what follows it is valid UTF-8 too.
      {"FF FE before a Russian word in UTF-16LE, no zero byte in it",
       "\xFF\xFE" + test::Recode("\xD0\xA1\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE", "UTF-8", "UTF-16LE"),
       kCyrillic, "\xD1\xEB\xEE\xE2\xEE", nullptr},
      {"FF FE before UTF-16LE English", "\xFF\xFE" + test::Recode(english, "UTF-8", "UTF-16LE"),
       kLatin1, english, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Built built = BuildWith(dir, c.bytes, c.codePage, kInputEncodingAuto);
    EXPECT_TRUE(built.ok) << built.report.failure;
    EXPECT_TRUE(built.bytes == test::BuildFromText(dir, c.sameBookAs, c.codePage).bytes);
    const std::vector<std::string>& warnings = built.report.source.warnings;
    if (c.mark) {
      EXPECT_EQ(built.report.source.encoding, "UTF-8");
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0], (dir.path() / "source.txt").string() + " starts with a " + c.mark +
                                 " byte-order mark, but what follows it is UTF-8: the mark is "
                                 "left out");
    } else {
      EXPECT_EQ(built.report.source.encoding, "UTF-16LE");
      EXPECT_TRUE(warnings.empty());
    }
  }
  EXPECT_TRUE(expected.ok);
}

TEST(Conversion, CharactersTheCodePageCannotHoldAreCountedAndPlaced) {
  const struct {
    const char* name;
    std::string text;
    CodePage codePage;
    std::string converted;
    uint64_t replaced, line, column;
    char32_t first;
  } cases[] = {
      {"transliterated", "ab\ncd\xC5\x82", kLatin1, "ab\ncdl", 1, 2, 3, 0x142},
      {"CR LF lines", "a\r\nb\r\n\r\nxy\xE4\xB8\xAD", kLatin1, "a\r\nb\r\n\r\nxy?", 1, 4, 3,
       0x4E2D},
      {"lone CR lines", "a\rb\r\xE4\xB8\xAD", kLatin1, "a\rb\r?", 1, 3, 1, 0x4E2D},
      {"several, the first placed", "\xE4\xB8\xAD \xC5\x82\n\xE4\xB8\xAD", kCyrillic, "? l\n?", 3,
       1, 1, 0x4E2D},
      {"beyond the BMP", "x\xF0\x9F\x98\x80", kLatin2, "x?", 1, 1, 2, 0x1F600},
      {"held by Latin2, not by Latin1", "\xC5\x99\xC5\xAF", kLatin2, "\xF8\xF9", 0, 0, 0, 0},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string converted;
    const SourceTextResult result = Pass(dir, c.text, c.codePage, "UTF-8", &converted);
    EXPECT_EQ(result.status, SourceTextResult::Status::kConverted);
    EXPECT_EQ(converted, c.converted);
    EXPECT_EQ(result.replaced, c.replaced);
    EXPECT_EQ(result.firstLine, c.line);
    EXPECT_EQ(result.firstColumn, c.column);
    EXPECT_EQ(result.firstChar, c.first);
  }
  SourceTextResult three;
  three.replaced = 3;
  three.firstLine = 12;
  three.firstColumn = 5;
  three.firstChar = 0x142;
  EXPECT_EQ(ReplacedSummary(three, kLatin1),
            "3 characters that Latin1 (CP1252) cannot hold were transliterated or replaced by "
            "\"?\"; the first is at line 12, column 5 (U+0142)");
  EXPECT_EQ(ReplacedSummary(SourceTextResult{}, kLatin1), "");
}

// A stage that puts its tag before every piece it passes on, and says when it ends.
class TaggingStage final : public TextSink {
 public:
  TaggingStage(TextSink& next, std::string tag) : next_(next), tag_(std::move(tag)) {}
  bool Write(std::string_view bytes) override { return next_.Write(tag_ + std::string(bytes)); }
  bool Finish() override { return next_.Write(tag_ + "end") && next_.Finish(); }

 private:
  TextSink& next_;
  std::string tag_;
};

TEST(Conversion, ComposedFirstThenTheBaseLetterThenTransliterated) {
  const struct {
    const char* name;
    std::string text;  // UTF-8
    CodePage codePage;
    std::string converted;
    uint64_t replaced;
  } cases[] = {
      {"decomposed acute (NFD)", "cafe\xCC\x81", kLatin1, "caf\xE9", 0},
      {"decomposed caron in Latin2",
       "r\xCC\x8C"
       "e\xCC\x8C",
       kLatin2, "\xF8\xEC", 0},
      {"two marks out of order compose", "a\xCC\xA3\xCC\x82", kLatin1, "a", 1},
      {"singleton: the ohm sign is omega", "\xE2\x84\xA6", kGb2312, "\xA6\xB8", 0},
      {"comma below takes the cedilla in Latin2", "\xC8\x99\xC8\x9B\xC8\x98\xC8\x9A", kLatin2,
       "\xBA\xFE\xAA\xDE", 4},
      {"comma below in Latin1 keeps its base letter", "\xC8\x99", kLatin1, "s", 1},
      {"double acute in Latin1: the base letter", "\xC5\x91\xC5\xB1", kLatin1, "ou", 2},
      {"Greek tonos in GB2312: the bare letter", "\xCE\xAC\xCE\xAD", kGb2312, "\xA6\xC1\xA6\xC5",
       2},
      {"no decomposition: transliterated", "\xC5\x82", kLatin1, "l", 1},
      // A mark with no letter to go with is left out, as the transliteration does, and counted.
      {"a mark without its letter", "q\xCC\x81", kLatin1, "q", 1},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string converted;
    const SourceTextResult result = Pass(dir, c.text, c.codePage, "UTF-8", &converted);
    EXPECT_EQ(converted, c.converted);
    EXPECT_EQ(result.replaced, c.replaced);
  }
}

TEST(Conversion, MarksComposeAcrossTheDecodersPieces) {
  // The decoder hands on 65536 characters at a time; a mark at every place around that edge
  // must still find its letter, and a text of marks without letters must still end.
  TempDir dir;
  for (size_t at : {65534u, 65535u, 65536u, 131071u}) {
    SCOPED_TRACE(at);
    const std::string text = std::string(at, 'a') + "e\xCC\x81" + std::string(10, 'b') + "\n";
    std::string converted;
    const SourceTextResult result = Pass(dir, text, kLatin1, "UTF-8", &converted);
    EXPECT_EQ(result.replaced, 0u);
    EXPECT_EQ(converted, std::string(at, 'a') + "\xE9" + std::string(10, 'b') + "\n");
  }
  std::string marks;
  for (int i = 0; i < 200000; ++i) marks += "\xCC\x81";
  std::string converted;
  EXPECT_EQ(Pass(dir, "x" + marks + "y", kLatin1, "UTF-8", &converted).replaced, 200000u);
  EXPECT_EQ(converted, "xy");
}

TEST(Simplified, TraditionalChineseIsMadeSimplifiedForGb2312Books) {
  // 說明書 lacks GB2312 characters; 乾隆 is a name that stays, 乾燥 becomes 干燥.
  const std::string traditional =
      "\xE8\xAA\xAA\xE6\x98\x8E\xE6\x9B\xB8 "
      "\xE4\xB9\xBE\xE9\x9A\x86 \xE4\xB9\xBE\xE7\x87\xA5\n";
  const std::string simplified = test::Recode(
      "\xE8\xAF\xB4\xE6\x98\x8E\xE4\xB9\xA6 \xE4\xB9\xBE\xE9\x9A\x86 \xE5\xB9\xB2\xE7\x87\xA5\n",
      "UTF-8", "GB2312");
  const std::string heldOnly = "\xE4\xB9\xBE\xE7\x87\xA5\n";  // 乾燥: every character in GB2312
  const struct {
    const char* name;
    std::string text;
    CodePage codePage;
    SimplifiedChinese mode;
    std::string converted;
    uint64_t simplified, replaced;
  } cases[] = {
      {"auto", traditional, kGb2312, SimplifiedChinese::kAuto, simplified, 3, 0},
      {"always", traditional, kGb2312, SimplifiedChinese::kAlways, simplified, 3, 0},
      {"never", traditional, kGb2312, SimplifiedChinese::kNever,
       "?\xC3\xF7? \xC7\xAC\xC2\xA1 \xC7\xAC\xD4\xEF\n", 0, 2},
      {"auto leaves a text GB2312 holds", heldOnly, kGb2312, SimplifiedChinese::kAuto,
       "\xC7\xAC\xD4\xEF\n", 0, 0},
      {"always converts it all the same", heldOnly, kGb2312, SimplifiedChinese::kAlways,
       "\xB8\xC9\xD4\xEF\n", 1, 0},
      {"never outside GB2312 books", traditional, kLatin1, SimplifiedChinese::kAlways,
       "??? ?? ??\n", 0, 7},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Chained chained = Chain(dir.Write("pass.txt", c.text), "UTF-8", c.codePage, c.mode);
    const SourceTextResult& result = chained.result;
    ASSERT_EQ(result.status, SourceTextResult::Status::kConverted) << result.failure;
    EXPECT_EQ(chained.text, c.converted);
    EXPECT_EQ(result.simplified, c.simplified);
    EXPECT_EQ(result.replaced, c.replaced);
  }
  EXPECT_TRUE(TavFiles().empty());
  SourceTextResult four;
  four.simplified = 4;
  EXPECT_EQ(SimplifiedSummary(four),
            "4 traditional Chinese characters were made simplified (OpenCC t2s)");
}

TEST(Simplified, ALateTraditionalCharacterStillSimplifiesTheWholeText) {
  // The first traditional character comes after 300 KB of text GB2312 holds: the pass starts
  // again, simplifying from the first line (乾燥 there becomes 干燥), through its stages, and
  // leaves only its one text behind. NUL bytes and line ends stay where they were.
  std::string text = "\xE4\xB9\xBE\xE7\x87\xA5\n";
  std::string expected = "\xB8\xC9\xD4\xEF\n";
  while (text.size() < 300000) {
    text += std::string("\xE4\xB8\xAD\xE6\x96\x87 ", 7) + '\0' + "\r\n";
    expected += std::string("\xD6\xD0\xCE\xC4 ", 5) + '\0' + "\r\n";
  }
  text += "\xE6\x9B\xB8\n";  // 書
  expected += "\xCA\xE9\n";
  TempDir dir;
  const Chained chained =
      Chain(dir.Write("late.txt", text), kInputEncodingAuto, kGb2312, SimplifiedChinese::kAuto,
            {[](TextSink& next) { return std::make_unique<TaggingStage>(next, ""); }});
  const SourceTextResult& result = chained.result;
  ASSERT_EQ(result.status, SourceTextResult::Status::kConverted) << result.failure;
  EXPECT_TRUE(chained.text == expected + "end");
  EXPECT_EQ(result.simplified, 2u);
  EXPECT_EQ(result.replaced, 0u);
  EXPECT_TRUE(TavFiles().empty());
}

TEST(Simplified, AutoIsAlwaysWhenAHanCharacterIsMissingAndNeverOtherwise) {
  // Random texts of pieces that each rule hinges on, some of them long enough to span the
  // decoder's pieces: auto must give exactly what always gives when the text holds a Han
  // character GB2312 lacks, and what never gives when it does not. (No kana: a Japanese text
  // is never made simplified, see JapaneseKeepsItsKanji.)
  const std::vector<std::string> pieces = {
      "a",
      "\n",
      "\r\n",
      std::string(1, '\0'),
      "e\xCC\x81",
      "\xCC\x81",
      "\xE4\xB8\xAD",
      "\xE4\xB9\xBE\xE7\x87\xA5",
      "\xE6\x9B\xB8",
      "\xE2\x80\x94",
      "\xC3\xA9",
      "\xD0\xB8\xCC\x86",
      std::string(70000, 'x'),
  };
  std::mt19937 random(19);
  TempDir dir;
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    const bool missing = text.find("\xE6\x9B\xB8") != std::string::npos;
    const std::string path = dir.Write("random.txt", text);
    std::string converted[3];
    const SimplifiedChinese modes[] = {SimplifiedChinese::kAuto, SimplifiedChinese::kAlways,
                                       SimplifiedChinese::kNever};
    for (int m = 0; m < 3; ++m) {
      const Chained chained = Chain(path, "UTF-8", kGb2312, modes[m]);
      ASSERT_EQ(chained.result.status, SourceTextResult::Status::kConverted);
      converted[m] = chained.text;
    }
    EXPECT_TRUE(converted[0] == converted[missing ? 1 : 2]) << "round " << round;
  }
  EXPECT_TRUE(TavFiles().empty());
}

TEST(Simplified, TraditionalManualPageInEveryEncodingGivesOneBook) {
  // The traditional Chinese cat(1) of manpages-zh: in UTF-8, in BIG5, in EUC-TW and in GBK
  // (whose traditional characters lie outside the GB2312 rows) the book is the same, and
  // every character it has finds a place in GB2312.
  const std::string utf8 = Fixture("big5.utf8.txt");
  TempDir dir;
  const Built fromUtf8 = BuildWith(dir, utf8, kGb2312, kInputEncodingAuto);
  ASSERT_TRUE(fromUtf8.ok) << fromUtf8.report.failure;
  EXPECT_GT(fromUtf8.report.source.simplified, 100u);
  EXPECT_EQ(fromUtf8.report.source.replaced, 0u);
  for (const char* encoding : {"BIG5", "EUC-TW", "GBK"}) {
    SCOPED_TRACE(encoding);
    const Built built = BuildWith(dir, test::Recode(utf8, "UTF-8", encoding), kGb2312, encoding);
    EXPECT_TRUE(built.ok) << built.report.failure;
    EXPECT_TRUE(built.bytes == fromUtf8.bytes);
    EXPECT_EQ(built.report.source.simplified, fromUtf8.report.source.simplified);
  }
}

TEST(Simplified, JapaneseKeepsItsKanji) {
  // 話 and 無 are traditional forms that GB2312 lacks (话 and 无 are the simplified ones).
  const std::string japanese =
      Fixture("japanese.utf8.txt") + "\xE8\xA9\xB1\xE3\x81\x8C\xE7\x84\xA1\xE3\x81\x84\n";
  std::string chinese;
  for (int i = 0; i < 50; ++i) chinese += "\xE8\xAA\xAA\xE8\xA9\xB1\xE4\xB8\xAD\xE6\x96\x87";
  chinese += "\xE3\x81\xAE\n";  // 說話中文 and one kana: Chinese
  TempDir dir;
  const struct {
    const char* name;
    std::string text;
    SimplifiedChinese mode;
    bool simplified;
  } cases[] = {
      {"Japanese, auto", japanese, SimplifiedChinese::kAuto, false},
      {"Japanese in Shift_JIS, auto", test::Recode(japanese, "UTF-8", "SHIFT_JIS"),
       SimplifiedChinese::kAuto, false},
      {"Japanese, always", japanese, SimplifiedChinese::kAlways, true},
      {"Chinese with a kana in it, auto", chinese, SimplifiedChinese::kAuto, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("text.txt", c.text);
    const std::string encoding = c.text == japanese || c.text == chinese ? "UTF-8" : "SHIFT_JIS";
    const Chained chained = Chain(path, encoding, kGb2312, c.mode);
    ASSERT_EQ(chained.result.status, SourceTextResult::Status::kConverted);
    EXPECT_EQ(chained.result.simplified > 0, c.simplified) << chained.result.simplified;
    if (c.text == chinese) continue;
    // The last line, 話が無い: made simplified 话が无い, else its kanji are stand-ins, counted
    // with the others.
    const std::string end =
        c.simplified ? "\xBB\xB0\xA4\xAC\xCE\xDE\xA4\xA4\n" : "?\xA4\xAC?\xA4\xA4\n";
    ASSERT_GE(chained.text.size(), end.size());
    EXPECT_EQ(chained.text.substr(chained.text.size() - end.size()), end);
    if (!c.simplified) {
      EXPECT_GT(chained.result.replaced, 0u);
    }
  }
}

TEST(Conversion, InvalidInputFailsWithFileEncodingAndOffset) {
  const struct {
    const char* name;
    std::string text;
    const char* encoding;
    const char* offset;
  } cases[] = {
      {"stray byte in UTF-8",
       "abc\xFF"
       "def",
       "UTF-8", "at byte offset 3"},
      {"GBK named as UTF-8", "ok \xD6\xD0\xCE\xC4", "UTF-8", "at byte offset 3"},
      {"UTF-16LE cut in a character", std::string("\xFF\xFEh\0i", 5), "auto",
       "the text ends inside a character at byte offset 4"},
      {"UTF-16 lone surrogate",
       std::string("\xFF\xFE"
                   "a\0\x00\xDC"
                   "b\0",
                   8),
       "auto", "at byte offset 4"},
      {"UTF-8 cut at the end", "abc\xE4\xB8", "UTF-8",
       "the text ends inside a character at byte offset 3"},
      // Without a mark, found UTF-16 by its zero bytes: a lone surrogate is a fault at its place.
      {"UTF-16LE Russian, a lone surrogate",
       test::Recode("\xD0\x9C\xD0\xB8\xD1\x80 \xD0\xB8 \xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0"
                    "\xBE. ",
                    "UTF-8", "UTF-16LE") +
           std::string("\x01\xD8", 2) +
           test::Recode("\xD0\x95\xD1\x89\xD1\x91 \xD1\x80\xD0\xB0\xD0\xB7.\n", "UTF-8",
                        "UTF-16LE"),
       "auto", "at byte offset 26"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Built built = BuildWith(dir, c.text, kLatin1, c.encoding);
    EXPECT_FALSE(built.ok);
    const std::string& failure = built.report.failure;
    EXPECT_NE(failure.find((dir.path() / "source.txt").string()), std::string::npos) << failure;
    EXPECT_NE(failure.find(std::string(c.encoding) == "auto" ? "UTF-16LE" : c.encoding),
              std::string::npos)
        << failure;
    EXPECT_NE(failure.find(c.offset), std::string::npos) << failure;
    EXPECT_EQ(failure.find('\n'), std::string::npos);
    // The book file the entry gets holds no text and the failed status.
    const std::string path = dir.Write("failed.tvl", built.bytes);
    std::string error;
    std::optional<CBookFile> book = CBookFile::Open(path, &error);
    ASSERT_TRUE(book) << error;
    EXPECT_EQ(book->Info().status, kStatusFailed);
    EXPECT_EQ(book->Info().textLength, 0u);
    EXPECT_TRUE(TavFiles().empty());
  }
  const Built unknown = BuildWith(dir, "text", kLatin1, "NO-SUCH-ENCODING");
  EXPECT_FALSE(unknown.ok);
  EXPECT_NE(unknown.report.failure.find("NO-SUCH-ENCODING"), std::string::npos);
  EXPECT_FALSE(IsKnownInputEncoding("NO-SUCH-ENCODING"));
  EXPECT_TRUE(IsKnownInputEncoding("koi8-r"));
}

TEST(Stages, SeeTheTextInTheCodePageAndRunOnRawTextsToo) {
  TempDir dir;
  const std::string path = dir.Write("staged.txt", "\xD0\x9C\xD0\xB8\xD1\x80");  // "Мир"
  const struct {
    const char* inputEncoding;
    std::string text;  // what the stages get
  } cases[] = {
      {"auto", "\xCC\xE8\xF0"},
      {"raw", "\xD0\x9C\xD0\xB8\xD1\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inputEncoding);
    std::vector<TextStageFactory> stages;
    for (const char* tag : {"1:", "2:"}) {
      stages.push_back([tag](TextSink& next) { return std::make_unique<TaggingStage>(next, tag); });
    }
    const Chained chained =
        Chain(path, c.inputEncoding, kCyrillic, SimplifiedChinese::kAuto, stages);
    EXPECT_NE(chained.result.status, SourceTextResult::Status::kFailed);
    // The first stage added sees the text first and passes it to the second.
    EXPECT_EQ(chained.text, "2:1:" + c.text + "2:1:end2:end");
  }
  // Without a stage a raw text is not copied.
  const SourceText source = ExamineSource(path, "raw");
  TextChain plain(source, "raw", kCyrillic);
  EXPECT_TRUE(plain.SourceIsTheText());
  TextStore untouched;
  EXPECT_EQ(plain.Run(untouched).status, SourceTextResult::Status::kRaw);
  EXPECT_EQ(untouched.Size(), 0u);
  EXPECT_TRUE(TavFiles().empty());
}

}  // namespace
}  // namespace tavolin
