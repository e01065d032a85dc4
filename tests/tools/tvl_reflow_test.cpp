// tvl build --reflow: a hard-wrapped text gives the book of the same text with one line per
// paragraph, in each code page and from UTF-8 too; without --reflow the book is the one the
// raw text gives, and stderr names the width a wrapped text looks wrapped at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/font_fixtures.h"
#include "tests/support/recode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tvl_runner.h"
#include "tests/support/wrapped_texts.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

// What one run of tvl build left behind. The status stays -1 until the child has been waited for,
// and book is the whole output file, or empty when there is none, so the status has to be read to
// tell a failed build from a book.
struct Built {
  int status = -1;
  std::string book, err;
};

// tvl in a directory of the test's, whose font/ holds the GB2312 font file.
class TvlReflow : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "font");
    std::ofstream(dir_.path() / "font" / "GB2312X16.fft", std::ios::binary) << test::Gb2312File();
  }
  // tvl build of `text` (as text.txt) into a book named "Book", with ARGS.
  Built Build(const std::string& text, const std::vector<std::string>& args) const {
    const std::string input = dir_.Write("text.txt", text);
    const std::string book = (dir_.path() / "out.tvl").string();
    fs::remove(book);
    std::vector<std::string> argv = {
        "build",  input,  "-o",         book,
        "--name", "Book", "--font-dir", (dir_.path() / "font").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const test::TvlOutcome run = tvl_.Run(argv);
    Built built;
    built.status = run.status;
    built.book = fs::exists(book) ? ReadFile(book) : "";
    built.err = run.err;
    EXPECT_TRUE(tvl_.TmpEntries().empty()) << "temporary files left behind";
    return built;
  }

  // tvl render of `text` (as text.txt) in block characters, with ARGS; its stdout.
  std::string RenderText(const std::string& text, const std::vector<std::string>& args) const {
    const std::string input = dir_.Write("text.txt", text);
    std::vector<std::string> argv = {"render", input, "all", "--text", "--codepage", "latin1"};
    argv.insert(argv.end(), args.begin(), args.end());
    const test::TvlOutcome run = tvl_.Run(argv);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(tvl_.TmpEntries().empty()) << "temporary files left behind";
    return run.out;
  }

  test::TempDir dir_;
  test::TvlRunner tvl_{dir_.path(), dir_.path() / "tmp"};
};

// The unwrapped text's book is the reference; the wrapped text must reach it byte for byte through
// --reflow.
TEST_F(TvlReflow, WrappedTextsGiveTheBookOfTheirParagraphs) {
  const struct {
    const char* language;
    const char* page;
    CodePage codePage;
    const char* charset;
    int width;
  } cases[] = {
      {"fr", "find", kLatin1, "CP1252", 72},
      {"ru", "man", kCyrillic, "CP1251", 64},
      {"cs", "wget", kLatin2, "CP1250", 76},
      {"zh_CN", "bash", kGb2312, "GB2312", 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const std::string unwrapped = test::ManualParagraphs(c.language, c.page, c.codePage, 24 * 1024);
    // Guards against a manual page that yields too little text to prove anything.
    ASSERT_GT(unwrapped.size(), 10000u);
    // Chinese has no spaces between words and GB2312 uses two bytes a character, so it gets its
    // own wrapper.
    const std::string wrapped = c.codePage == kGb2312 ? test::WrapGb2312(unwrapped, c.width)
                                                      : test::Fmt(unwrapped, c.width);
    const std::string codePage = std::to_string(c.codePage);

    const Built paragraphs = Build(unwrapped, {"--codepage", codePage});
    ASSERT_EQ(paragraphs.status, 0) << paragraphs.err;
    EXPECT_EQ(paragraphs.err.find("looks wrapped"), std::string::npos) << paragraphs.err;

    const Built joined = Build(wrapped, {"--codepage", codePage, "--reflow"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    // Equal books show the joining is exact, and the empty stderr below shows that --reflow
    // silences the hint.
    EXPECT_EQ(joined.book, paragraphs.book);
    EXPECT_EQ(joined.err, "");

    // Without --reflow: the book of the raw text, and the hint.
    const Built plain = Build(wrapped, {"--codepage", codePage});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.book, Build(wrapped, {"--codepage", codePage, "--input-encoding", "raw"}).book);
    // Without this, a --reflow that did nothing could go unnoticed.
    EXPECT_NE(plain.book, joined.book);
    const std::string hint = "text.txt looks wrapped at ";
    const size_t at = plain.err.find(hint);
    ASSERT_NE(at, std::string::npos) << plain.err;
    // stoi stops at the first character that is not a digit, so it reads just the number after the
    // hint.
    const int said = std::stoi(plain.err.substr(at + hint.size()));
    // Lines broken between words mostly end short of the limit, so a smaller width is accepted: 60
    // to 72 for a text wrapped at 72, 24 to 36 for one at 36.
    EXPECT_LE(said, c.width);
    EXPECT_GE(said, c.width - 12);
    EXPECT_NE(plain.err.find(" characters a line; --reflow joins its lines into paragraphs\n"),
              std::string::npos);

    // The lines are joined after the conversion: the UTF-8 text, and CR LF line ends.
    const Built fromUtf8 =
        Build(test::Recode(wrapped, c.charset, "UTF-8"), {"--codepage", codePage, "--reflow"});
    ASSERT_EQ(fromUtf8.status, 0) << fromUtf8.err;
    EXPECT_EQ(fromUtf8.book, paragraphs.book);
    // The reference has CR LF too, since a book keeps the line ends of its text.
    const Built crlf = Build(test::WithCrLf(wrapped), {"--codepage", codePage, "--reflow"});
    EXPECT_EQ(crlf.book, Build(test::WithCrLf(unwrapped), {"--codepage", codePage}).book);
  }
}

// A text previewed with --reflow shows the pages its --reflow book has.
TEST_F(TvlReflow, RenderOfATextJoinsItsLinesToo) {
  const std::string wrapped =
      "Pages of a text that was wrapped\nat a narrow width, so that each of\nits lines ends "
      "early.\n\nA second paragraph, wrapped\nin the same way.\n";
  const std::string joined = RenderText(wrapped, {"--reflow"});
  EXPECT_EQ(joined, RenderText("Pages of a text that was wrapped at a narrow width, so that each "
                               "of its lines ends early.\n\nA second paragraph, wrapped in the "
                               "same way.\n",
                               {}));
  // Shows that the line breaks do change the pages, so the equality above means something.
  EXPECT_NE(joined, RenderText(wrapped, {}));
}

TEST_F(TvlReflow, BlankAndIndentedLinesStay) {
  // A line break becomes one space, but none after a hyphen: "wrapped-" and "up." give
  // "wrapped-up.". A line that starts with spaces or a tab begins a new paragraph, empty lines and
  // the one of three spaces stay as they are, and the last line joins without gaining a line end.
  const std::string text =
      "  An indented first line\nand its second line.\n\n\n  Another one,\nwrapped-\nup.\n"
      "\tA tab\nindents too.\n   \nlast line\nwithout end";
  const Built joined = Build(text, {"--reflow"});
  ASSERT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(joined.book,
            Build("  An indented first line and its second line.\n\n\n  Another one, wrapped-up.\n"
                  "\tA tab indents too.\n   \nlast line without end",
                  {})
                .book);
}

}  // namespace
}  // namespace tavolin
