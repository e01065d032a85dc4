#include "book/typesetter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "book/book_font.h"
#include "book/hyphenator.h"
#include "book/language_guess.h"
#include "tests/support/font_dir_environment.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/line_survey.h"
#include "tests/support/recode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wrapped_texts.h"

namespace tavolin {
namespace {

// The font directory holds the GB2312 glyph file, the default font of GB2312 books.
const auto* const kEnvironment = test::AddFontDirEnvironment([](const std::filesystem::path& dir) {
  std::ofstream(dir / "GB2312X16.fft", std::ios::binary) << test::Gb2312File();
});

std::unique_ptr<PageLayout> BookLayout(CodePage codePage) {
  std::unique_ptr<PageLayout> layout = PageLayout::Create();
  layout->SetRect(0, 0, 160, 160);
  layout->SetFont(CachedDefaultFont(codePage));
  return layout;
}

std::unique_ptr<Hyphenator> DictionaryOf(const std::string& language, CodePage codePage) {
  const std::string path = HyphenationDictionaryFor(language);
  return path.empty() ? nullptr : Hyphenator::Open(path, codePage);
}

// The text typeset in pieces that end every `piece` bytes (all of it at once by default).
// Every time, it checks that the typesetter's pages are those the page cutter finds.
std::string Typeset(const std::string& text, CodePage codePage, const Hyphenator* hyphenator,
                    size_t piece = SIZE_MAX, TypesetCounts* counts = nullptr) {
  const std::unique_ptr<PageLayout> layout = BookLayout(codePage);
  Typesetter typesetter(*layout, codePage, hyphenator);
  std::string out;
  for (size_t at = 0; at < text.size(); at += piece)
    typesetter.Feed(std::string_view(text).substr(at, piece), out);
  typesetter.Finish(out);
  if (counts) *counts = typesetter.Counts();
  std::vector<uint32_t> cut;
  for (const std::string& page : test::PagesOf(out, *layout))
    cut.push_back(static_cast<uint32_t>(page.size()));
  EXPECT_TRUE(typesetter.Pages() && *typesetter.Pages() == cut)
      << "the typesetter's pages are not the cutter's";
  return out;
}

// How many lines in a row at most end with a hyphen that the typesetter put in.
int LongestHyphenRun(const std::vector<test::SurveyedLine>& lines) {
  int run = 0, longest = 0;
  for (const test::SurveyedLine& line : lines) {
    std::string text = line.bytes;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    run = line.endsInLineEnd && text.ends_with("-") ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Real texts of the languages of the dictionaries, and Chinese: the typeset text is the text
// with line ends, spaces and hyphens changed only; no wrapped line starts with a space (nor, in
// GB2312, with a closing mark, nor ends with an opening one) though the text as it is has such
// lines; long words are hyphenated, never more than two lines in a row; and the text typeset in
// small pieces is the same.
TEST(TypesetterTest, RealTexts) {
  const struct {
    const char* language;
    const char* page;
    CodePage codePage;
    bool crLf;
  } cases[] = {
      {"en", "", kLatin1, false},  // Debian's GPL-3
      {"de", "find", kLatin1, true},    {"fr", "bash", kLatin1, false},
      {"ru", "man", kCyrillic, false},  {"uk", "bash", kCyrillic, true},
      {"cs", "bzip2", kLatin2, false},  {"pl", "wget", kLatin2, false},
      {"zh_CN", "bash", kGb2312, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    std::string text = *c.page ? test::ManualParagraphs(c.language, c.page, c.codePage, 200000)
                               : test::ReadFile("/usr/share/common-licenses/GPL-3");
    ASSERT_GT(text.size(), 10000u) << "no text for " << c.language;
    if (c.crLf) text = test::WithCrLf(text);
    const bool chinese = c.codePage == kGb2312;
    EXPECT_EQ(GuessLanguage(text, c.codePage), chinese ? "" : c.language);
    const std::unique_ptr<Hyphenator> hyphenator =
        chinese ? nullptr : DictionaryOf(c.language, c.codePage);
    ASSERT_TRUE(chinese || hyphenator) << "no dictionary (scripts/setup installs hyphen-*)";
    TypesetCounts counts;
    const std::string typeset = Typeset(text, c.codePage, hyphenator.get(), SIZE_MAX, &counts);
    EXPECT_EQ(test::TypesetMismatch(text, typeset), "");

    const std::unique_ptr<PageLayout> layout = BookLayout(c.codePage);
    const auto plainLines = test::LinesOf(test::PagesOf(text, *layout), *layout);
    const auto lines = test::LinesOf(test::PagesOf(typeset, *layout), *layout);
    const test::LineStats before = test::Survey(plainLines, c.codePage);
    const test::LineStats after = test::Survey(lines, c.codePage);
    EXPECT_GT(before.spaceStarts, 0u);
    EXPECT_EQ(after.spaceStarts, 0u);
    EXPECT_EQ(counts.lines, after.lines) << "the typesetter's lines are the handheld's";
    if (chinese) {
      EXPECT_GT(before.markStarts + before.openingEnds, 0u);
      EXPECT_EQ(after.markStarts, 0u);
      EXPECT_EQ(after.openingEnds, 0u);
    } else {
      EXPECT_GT(counts.hyphenated, 0u);
      EXPECT_EQ(after.hyphenEnds, before.hyphenEnds + counts.hyphenated);
      EXPECT_LE(LongestHyphenRun(lines), 2);
    }
    EXPECT_EQ(Typeset(text, c.codePage, hyphenator.get(), 7), typeset) << "in pieces of 7 bytes";
  }
}

const std::string k32 = std::string(32, 'a');  // 160 pixels in the built-in normal font

// Small texts in the built-in normal font (a, b, n, h, e... 5 pixels wide, the space 5, "-"
// 4, the line 160), with Debian's en-US dictionary: what each rule makes of them.
TEST(TypesetterTest, Rules) {
  const std::unique_ptr<Hyphenator> english = DictionaryOf("en", kLatin1);
  ASSERT_TRUE(english) << "no hyph_en_US.dic (scripts/setup installs hyphen-en-us)";
  const std::string a25 = std::string(25, 'a') + " ";  // the pen at 130: 30 pixels left
  const struct {
    const char* what;
    std::string text, typeset;
  } cases[] = {
      {"a wrapped space becomes a line end", k32 + " bb", k32 + "\nbb"},
      {"as the text's own, CR LF", k32 + " bb\r\ncc", k32 + "\r\nbb\r\ncc"},
      {"and a run of spaces, one", k32 + "   bb\ncc", k32 + "\nbb\ncc"},
      {"spaces before a line end go", k32 + "   \r\nbb", k32 + "\r\nbb"},
      {"spaces at the end go", k32 + "  ", k32},
      {"an indent stays", "ab\n  cd " + k32, "ab\n  cd " + k32},
      {"a word is split at its last point that fits", a25 + "hyphenation", a25 + "hy-\nphenation"},
      {"with room for more", std::string(24, 'a') + " hyphenation",
       std::string(24, 'a') + " hyphen-\nation"},
      {"capitals and punctuation around it", a25 + "(Hyphenation),", a25 + "(Hy-\nphenation),"},
      {"after a hyphen of its own, no other", a25 + "well-known", a25 + "well-\nknown"},
      {"not with a digit", a25 + "hyphenation2", a25 + "hyphenation2"},
      {"not a URL", a25 + "http://hyphenation.org", a25 + "http://hyphenation.org"},
      {"not an address", a25 + "hyphenation@example.org", a25 + "hyphenation@example.org"},
      {"not a path", a25 + "/hyphenation", a25 + "/hyphenation"},
      {"not when no point fits", std::string(30, 'a') + " hyphenation",
       std::string(30, 'a') + " hyphenation"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Typeset(c.text, kLatin1, english.get()), c.typeset) << c.what;
  }
  // Without a dictionary, spaces still become line ends and no word is split.
  EXPECT_EQ(Typeset(k32 + " " + a25 + "hyphenation", kLatin1, nullptr),
            k32 + "\n" + a25 + "hyphenation");
  // The text's first line end decides, also when it comes behind the first change; one that
  // holds none in its first 64 KiB gets LF.
  const std::string late = k32 + " bb" + std::string(10000, 'c') + "\r\n";
  EXPECT_EQ(Typeset(late, kLatin1, nullptr, 1000).substr(0, 34), k32 + "\r\n");
  const std::string none = k32 + " bb" + std::string(100000, 'c') + "\r\n";
  EXPECT_EQ(Typeset(none, kLatin1, nullptr, 1000).substr(0, 33), k32 + "\n");
}

// Words of letters where every point is a hyphenation point: the split leaves at least two
// letters before the hyphen and three after it.
TEST(TypesetterTest, SplitsLeaveTwoLettersBeforeAndThreeAfter) {
  test::TempDir dir;
  const std::string path = dir.Write("hyph_xx.dic", "UTF-8\n1b\n1c\n1d\n1e\n1f\n1g\n1h\n");
  const std::unique_ptr<Hyphenator> every = Hyphenator::Open(path, kLatin1);
  ASSERT_TRUE(every);
  const struct {
    int pen;  // letters of 5 pixels ("a") before the word, and a space
    std::string typeset;
  } cases[] = {
      {24, "abcde-\nfgh"},  // 35 pixels: "abcdef-" would fit but leave two
      {28, "ab-\ncdefgh"},  // 15 pixels: "ab-" (14)
      {29, "abcdefgh"},     // 10 pixels: "a-" leaves one letter before
  };
  for (const auto& c : cases) {
    const std::string start = std::string(static_cast<size_t>(c.pen), 'a') + " ";
    EXPECT_EQ(Typeset(start + "abcdefgh", kLatin1, every.get()), start + c.typeset) << c.pen;
  }
}

// One word over and over, each line ending where the word splits: two hyphenated lines in a row
// at most, then one that ends before the word.
TEST(TypesetterTest, NoMoreThanTwoHyphenatedLinesInARow) {
  const std::unique_ptr<Hyphenator> english = DictionaryOf("en", kLatin1);
  ASSERT_TRUE(english);
  std::string text;
  for (int i = 0; i < 200; ++i) text += "hyphenation ";
  TypesetCounts counts;
  const std::string typeset = Typeset(text, kLatin1, english.get(), SIZE_MAX, &counts);
  const std::unique_ptr<PageLayout> layout = BookLayout(kLatin1);
  const auto lines = test::LinesOf(test::PagesOf(typeset, *layout), *layout);
  EXPECT_EQ(LongestHyphenRun(lines), 2);
  EXPECT_GT(counts.hyphenated, lines.size() / 3);
  EXPECT_EQ(test::TypesetMismatch(text, typeset), "");
}

// A dictionary that spells a word otherwise at a break (Hungarian "asszonnyal" as
// "asz-szonnyal") gives no point there.
TEST(TypesetterTest, RespelledPointsAreNoPoints) {
  const std::unique_ptr<Hyphenator> hungarian = DictionaryOf("hu", kLatin2);
  ASSERT_TRUE(hungarian) << "no hyph_hu_HU.dic (scripts/setup installs hyphen-hu)";
  std::vector<bool> points;
  hungarian->Points("asszonnyal", points);
  EXPECT_EQ(std::count(points.begin(), points.end(), true), 0);
  hungarian->Points("elhelyezkedik", points);
  EXPECT_GT(std::count(points.begin(), points.end(), true), 0);
}

// Dictionaries in UTF-8, ISO-8859-1 and KOI8-R: points by letter, whatever the encoding.
TEST(TypesetterTest, DictionaryEncodings) {
  const struct {
    const char* language;
    CodePage codePage;
    const char* charset;
    const char* word;  // UTF-8
    const char* split;
  } cases[] = {
      {"fr", kLatin1, "CP1252", "éléphant", "élé-phant"},
      {"de", kLatin1, "CP1252", "Übersetzung", "Über-set-zung"},
      {"ru", kCyrillic, "CP1251", "программирование", "программи-ро-ва-ние"},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<Hyphenator> dictionary = DictionaryOf(c.language, c.codePage);
    ASSERT_TRUE(dictionary) << c.language;
    const std::string word = test::Recode(c.word, "UTF-8", c.charset);
    std::vector<bool> points;
    dictionary->Points(word, points);
    std::string split;
    for (size_t i = 0; i < word.size(); ++i) {
      split += word[i];
      if (points[i]) split += '-';
    }
    EXPECT_EQ(test::Recode(split, c.charset, "UTF-8"), c.split) << c.language;
  }
}

TEST(TypesetterTest, FindsDictionariesByLanguage) {
  const struct {
    const char* language;
    const char* file;
  } cases[] = {
      {"en", "hyph_en.dic"},
      {"de", "hyph_de.dic"},
      {"ru", "hyph_ru_RU.dic"},
      {"es", "hyph_es_ES.dic"},
      {"no", "hyph_nb_NO.dic"},
      {"pt-PT", "hyph_pt_PT.dic"},
      {"de_CH", "hyph_de_CH.dic"},
      {"xx", ""},
      {"../etc", ""},
      {"en/../x", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string path = HyphenationDictionaryFor(c.language);
    EXPECT_EQ(path.empty() ? "" : std::filesystem::path(path).filename().string(), c.file)
        << c.language;
  }
}

// GB2312 in its 16-pixel glyphs, ten characters a line: a closing mark that would start a line
// takes the last character of the line before with it; an opening mark that would end a line
// moves on with what follows.
TEST(TypesetterTest, ChineseLineRules) {
  auto gb = [](const std::string& utf8) { return test::Recode(utf8, "UTF-8", "GB2312"); };
  const std::string nine = "一二三四五六七八九";
  const struct {
    const char* what;
    std::string text, typeset;
  } cases[] = {
      {"a comma after ten", nine + "十，好", nine + "\n十，好"},
      {"a full stop and a quotation mark", "一二三四五六七八九。」好",
       "一二三四五六七八\n九。」好"},
      {"an opening mark at the end", nine + "“好”", nine + "\n“好”"},
      {"an ASCII comma", nine + "十,好", nine + "\n十,好"},
      {"nothing to do", nine + "十好", nine + "十好"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Typeset(gb(c.text), kGb2312, nullptr), gb(c.typeset)) << c.what;
  }
}

// Random texts of words, spaces, tabs, pixel spaces, line ends and runs of glyphs without
// width (which make a page hold more than the 1280 bytes the layout sees of it), in Latin1 and
// in GB2312 with its marks and a lead byte that ends the text: no wrapped line starts with a
// space, the text keeps its words, and the typesetter's lines and pages are the handheld's.
TEST(TypesetterTest, RandomTexts) {
  const std::unique_ptr<Hyphenator> english = DictionaryOf("en", kLatin1);
  const std::string zeroWidth(700, '\x02');
  const std::vector<std::string> latin = {
      "hyphenation", "the",     "a",    " ",  " ", "  ",         "\t",
      "\x01",        zeroWidth, "\r\n", "\n", "x", "well-known", "supercalifragilistic"};
  auto gb = [](const char* utf8) { return test::Recode(utf8, "UTF-8", "GB2312"); };
  const std::vector<std::string> chinese = {gb("中"), gb("文"), gb("，"), gb("。"),
                                            gb("“"),  gb("”"),  gb("」"), " ",
                                            "\r\n",   "ab",     "\t",     zeroWidth};
  std::mt19937 random(33);
  for (const CodePage codePage : {kLatin1, kGb2312}) {
    const auto& pieces = codePage == kLatin1 ? latin : chinese;
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE("code page " + std::to_string(codePage) + " round " + std::to_string(round));
      std::string text;
      const size_t size = 1 + random() % 20000;
      while (text.size() < size) text += pieces[random() % pieces.size()];
      if (codePage == kGb2312 && round % 2) text += '\xB0';
      TypesetCounts counts;
      const std::string typeset =
          Typeset(text, codePage, codePage == kLatin1 ? english.get() : nullptr,
                  1 + random() % 5000, &counts);
      ASSERT_EQ(test::TypesetMismatch(text, typeset), "");
      const std::unique_ptr<PageLayout> layout = BookLayout(codePage);
      const auto lines = test::LinesOf(test::PagesOf(typeset, *layout), *layout);
      const test::LineStats stats = test::Survey(lines, codePage);
      EXPECT_EQ(stats.spaceStarts, 0u);
      EXPECT_EQ(counts.lines, lines.size());
    }
  }
}

}  // namespace
}  // namespace tavolin
