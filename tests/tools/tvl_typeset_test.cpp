// tvl build --typeset on real texts (every book the runner makes also has its page index
// checked against its text laid out again): the book's text is the plain book's with only line
// ends, spaces and hyphens changed, no wrapped line starts with a space (nor, in GB2312, with a
// closing mark), and tvl text --typeset writes that text; and the options' usage errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "book/book_file.h"
#include "book/book_font.h"
#include "font/font_registry.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/line_survey.h"
#include "tests/support/recode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tvl_runner.h"
#include "tests/support/wrapped_texts.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;

struct Built {
  int status = -1;
  std::string text;  // the book's text, page after page
  std::string err;
};

class TvlTypeset : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "font");
    std::ofstream(dir_.path() / "font" / "GB2312X16.fft", std::ios::binary) << test::Gb2312File();
  }
  std::string FontDir() const { return (dir_.path() / "font").string(); }

  // tvl build of INPUT with ARGS; the text of the book it made.
  Built Build(const std::string& input, const std::vector<std::string>& args) const {
    const std::string book = (dir_.path() / "out.tvl").string();
    fs::remove(book);
    std::vector<std::string> argv = {"build", input, "-o", book, "--font-dir", FontDir()};
    argv.insert(argv.end(), args.begin(), args.end());
    const test::TvlOutcome run = tvl_.Run(argv);
    Built built{run.status, "", run.err};
    EXPECT_TRUE(tvl_.TmpEntries().empty()) << "temporary files left behind";
    const std::optional<CBookFile> file = CBookFile::Open(book);
    for (uint32_t page = 0; file && page < file->Info().pageCount; ++page) {
      std::string text;
      EXPECT_TRUE(file->ReadPage(page, text));
      built.text += text;
    }
    return built;
  }

  test::TempDir dir_;
  test::TvlRunner tvl_{dir_.path(), dir_.path() / "tmp"};
};

TEST_F(TvlTypeset, RealTexts) {
  const struct {
    const char* what;
    std::string text;  // the file's bytes
    CodePage codePage;
    std::vector<std::string> args;
  } cases[] = {
      {"Debian's GPL-3, its paragraphs joined",
       test::ReadFile("/usr/share/common-licenses/GPL-3"),
       kLatin1,
       {"--reflow"}},
      {"a German manual page in CP1252 with CR LF",
       test::WithCrLf(test::ManualParagraphs("de", "find", kLatin1, 100000)),
       kLatin1,
       {}},
      {"a Russian manual page in UTF-8",
       test::Recode(test::ManualParagraphs("ru", "man", kCyrillic, 100000), "CP1251", "UTF-8"),
       kCyrillic,
       {}},
      {"a Chinese manual page in UTF-8",
       test::Recode(test::ManualParagraphs("zh_CN", "bash", kGb2312, 100000), "GB2312", "UTF-8"),
       kGb2312,
       {}},
  };
  SetFontDirectory(FontDir());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.text.size(), 10000u);
    const std::string input = dir_.Write("text.txt", c.text);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--codepage", std::to_string(c.codePage)});
    const Built plain = Build(input, args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    args.push_back("--typeset");
    const Built typeset = Build(input, args);
    ASSERT_EQ(typeset.status, 0) << typeset.err;
    EXPECT_NE(typeset.err.find("tvl build: typeset " + input + ": "), std::string::npos)
        << typeset.err;
    EXPECT_EQ(test::TypesetMismatch(plain.text, typeset.text), "");

    std::unique_ptr<PageLayout> layout = PageLayout::Create();
    layout->SetRect(0, 0, 160, 160);
    layout->SetFont(CachedDefaultFont(c.codePage));
    const test::LineStats before =
        test::Survey(test::LinesOf(test::PagesOf(plain.text, *layout), *layout), c.codePage);
    const test::LineStats after =
        test::Survey(test::LinesOf(test::PagesOf(typeset.text, *layout), *layout), c.codePage);
    EXPECT_GT(before.spaceStarts + before.markStarts, 0u);
    EXPECT_EQ(after.spaceStarts, 0u);
    EXPECT_EQ(after.markStarts, 0u);
    EXPECT_EQ(after.openingEnds, 0u);
    if (c.codePage != kGb2312) {
      EXPECT_GT(after.hyphenEnds, before.hyphenEnds);
    }

    // tvl text --typeset: the text the book holds, in UTF-8.
    std::vector<std::string> text = {"text", input};
    text.insert(text.end(), args.begin(), args.end());
    const test::TvlOutcome written = tvl_.Run(text);
    ASSERT_EQ(written.status, 0) << written.err;
    const char* charset = c.codePage == kGb2312     ? "GB2312"
                          : c.codePage == kCyrillic ? "CP1251"
                                                    : "CP1252";
    EXPECT_EQ(written.out, test::Recode(typeset.text, charset, "UTF-8"));
  }
}

// A word is hyphenated in the language named, not in the one its text's words give.
TEST_F(TvlTypeset, LanguageNamed) {
  const std::string input =
      dir_.Write("text.txt", test::ReadFile("/usr/share/common-licenses/GPL-3"));
  const Built english = Build(input, {"--typeset"});
  const Built german = Build(input, {"--typeset", "--language", "de"});
  ASSERT_EQ(german.status, 0) << german.err;
  EXPECT_NE(english.err.find("(en, found from its words)"), std::string::npos) << english.err;
  EXPECT_NE(german.err.find("(de)"), std::string::npos) << german.err;
  EXPECT_NE(german.text, english.text);
  const Built none = Build(input, {"--typeset", "--language", "xx"});
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_NE(none.err.find("warning: no hyphenation dictionary for xx in /usr/share/hyphen"),
            std::string::npos)
      << none.err;
}

TEST_F(TvlTypeset, UsageErrors) {
  const std::string input = dir_.Write("text.txt", "Some text.\n");
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"build", input, "-o", "a.tvl", "--language", "de"}, "give --typeset too"},
      {{"build", input, "-o", "a.tvl", "--typeset", "--language", "../de"},
       "--language takes a language tag"},
      {{"build", input, "-o", "a.tvl", "--typeset", "--language", "de", "--language", "fr"},
       "more than one --language given"},
      {{"text", input, "--typeset"}, "give --codepage"},
      {{"render", "book.tvl", "--typeset", "--text"}, "not for a book file"},
  };
  for (const auto& c : cases) {
    const test::TvlOutcome run = tvl_.Run(c.args);
    EXPECT_EQ(run.status, 2) << c.said;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tavolin
