// tvl build with texts in UTF-8, UTF-16 and legacy encodings: --codepage auto picks the code
// page of each script, --input-encoding reads a legacy text, and stderr says what happened
// in one line each; a text that is not valid fails with exit 1 and leaves no OUTPUT.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "book/book_file.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/recode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tvl_runner.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;

using Outcome = test::TvlOutcome;

// Reads from the source tree by the path compiled in, so the folder the test is started from does
// not matter. The texts are used in pairs: NAME.utf8.txt and NAME.cp.txt, the latter in the code
// page of the book.
std::string Fixture(const std::string& name) {
  return ReadFile(std::string(TAVOLIN_SOURCE_DIR) + "/tests/book/texts/" + name);
}

// tvl in a directory of the test's, whose font/ holds the GB2312 font file.
class TvlTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "font");
    std::ofstream(dir_.path() / "font" / "GB2312X16.fft", std::ios::binary) << test::Gb2312File();
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    return dir_.Write(name, bytes);
  }
  std::string Book() const { return (dir_.path() / "out.tvl").string(); }

  // What tvl ARGS... writes on stdout.
  std::string Output(const std::vector<std::string>& args) const {
    Outcome run = tvl_.Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }

  // tvl build INPUT -o out.tvl ARGS..., in a temporary directory of its own.
  Outcome Build(const std::string& input, const std::vector<std::string>& args) const {
    fs::remove(Book());
    std::vector<std::string> argv = {
        "build",  input,  "-o",         Book(),
        "--name", "Book", "--font-dir", (dir_.path() / "font").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome outcome = tvl_.Run(argv);
    EXPECT_TRUE(tvl_.TmpEntries().empty()) << "temporary files left behind";
    return outcome;
  }

  // The book just built is of `codePage` and is the book that `text`, already in that code
  // page, gives taken raw.
  void ExpectTheBookOf(const std::string& text, int codePage) const {
    std::string error;
    std::optional<CBookFile> book = CBookFile::Open(Book(), &error);
    ASSERT_TRUE(book) << error;
    EXPECT_EQ(book->Info().codePage, codePage);
    const std::string built = ReadFile(Book());
    ASSERT_EQ(Build(Write("same.txt", text),
                    {"--codepage", std::to_string(codePage), "--input-encoding", "raw"})
                  .status,
              0);
    EXPECT_TRUE(built == ReadFile(Book())) << "the book differs from that of the code-page text";
  }

  TempDir dir_;
  test::TvlRunner tvl_{dir_.path(), dir_.path() / "tmp"};
};

TEST_F(TvlTexts, CodePageAutoPicksTheScriptOfTheText) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> args;
    int codePage;
    const char* said;        // in the one line about the guess
    std::string sameBookAs;  // a text in the code page that gives the same book
  } cases[] = {
      {"French UTF-8",
       Fixture("latin1.utf8.txt"),
       {},
       0,
       "a UTF-8 text of Latin letters",
       Fixture("latin1.cp.txt")},
      {"Russian UTF-8",
       Fixture("cyrillic.utf8.txt"),
       {},
       1,
       "a UTF-8 text of Cyrillic letters",
       Fixture("cyrillic.cp.txt")},
      {"Czech UTF-8",
       Fixture("latin2.utf8.txt"),
       {},
       3,
       "Latin letters, more of which Latin2 holds",
       Fixture("latin2.cp.txt")},
      {"Chinese UTF-8",
       Fixture("gb2312.utf8.txt"),
       {},
       2,
       "a UTF-8 text of Chinese characters",
       Fixture("gb2312.cp.txt")},
      {"Chinese UTF-16BE",
       test::Recode("\xEF\xBB\xBF" + Fixture("gb2312.utf8.txt"), "UTF-8", "UTF-16BE"),
       {},
       2,
       "a UTF-16BE text of Chinese characters",
       Fixture("gb2312.cp.txt")},
      {"Russian CP1251",
       Fixture("cyrillic.cp.txt"),
       {},
       1,
       "looks like WINDOWS-1251, taken as it is",
       Fixture("cyrillic.cp.txt")},
      {"Russian KOI8-R",
       test::Recode(Fixture("cyrillic.utf8.txt"), "UTF-8", "KOI8-R"),
       {},
       1,
       "looks like KOI8-R, converted from it",
       Fixture("cyrillic.cp.txt")},
      {"Czech ISO-8859-2",
       test::Recode(Fixture("latin2.utf8.txt"), "UTF-8", "ISO-8859-2"),
       {},
       3,
       "looks like ISO-8859-2, converted from it",
       Fixture("latin2.cp.txt")},
      {"Czech CP1250",
       Fixture("latin2.cp.txt"),
       {},
       3,
       "looks like WINDOWS-1250",
       Fixture("latin2.cp.txt")},
      {"French CP1252",
       Fixture("latin1.cp.txt"),
       {},
       0,
       "looks like WINDOWS-1252",
       Fixture("latin1.cp.txt")},
      {"Chinese GB2312",
       Fixture("gb2312.cp.txt"),
       {},
       2,
       "taken as it is",
       Fixture("gb2312.cp.txt")},
      {"ASCII", "Plain words.\n", {}, 0, "an ASCII text", "Plain words.\n"},
      // Named, the text is judged by its letters once read.
      {"KOI8-R named",
       test::Recode(Fixture("cyrillic.utf8.txt"), "UTF-8", "KOI8-R"),
       {"--input-encoding", "koi8-r"},
       1,
       "a koi8-r text of Cyrillic letters",
       Fixture("cyrillic.cp.txt")},
      // Raw: guessed, never converted.
      {"KOI8-R raw",
       test::Recode(Fixture("cyrillic.utf8.txt"), "UTF-8", "KOI8-R"),
       {"--input-encoding", "raw"},
       1,
       "looks like KOI8-R, taken as it is",
       test::Recode(Fixture("cyrillic.utf8.txt"), "UTF-8", "KOI8-R")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--codepage", "auto"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = Build(Write("text.txt", c.text), args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("tvl build: code page "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    ExpectTheBookOf(c.sameBookAs, c.codePage);
  }
}

// Here stderr is compared whole, so an extra line or a changed word fails. In the first case ó
// fits Latin1, while ł, ć and the two Chinese characters do not, which makes 4. Columns count
// characters, not bytes: ł is the fifth character of its line although it starts at the sixth
// byte.
TEST_F(TvlTexts, SaysWhatItReplacedAndWhatARawTextLooksLike) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> args;
    std::string line;  // the one line on stderr, FILE standing for the path; "" for none
  } cases[] = {
      {"replaced",
       "Zaz\xC3\xB3\xC5\x82\xC4\x87\n\xE4\xB8\xAD\xE6\x96\x87\n",
       {"--codepage", "latin1"},
       "tvl build: FILE: 4 characters that Latin1 (CP1252) cannot hold were transliterated "
       "or replaced by \"?\"; the first is at line 1, column 5 (U+0142)\n"},
      {"KOI8-R for a Cyrillic book",
       test::Recode(Fixture("cyrillic.utf8.txt"), "UTF-8", "KOI8-R"),
       {"--codepage", "cyrillic"},
       "tvl build: warning: FILE looks like KOI8-R text, not CP1251 (cyrillic); it is taken "
       "as it is. --input-encoding KOI8-R converts it\n"},
      {"ISO-8859-2 for a Latin2 book",
       test::Recode(Fixture("latin2.utf8.txt"), "UTF-8", "ISO-8859-2"),
       {"--codepage", "latin2"},
       "tvl build: warning: FILE looks like ISO-8859-2 text, not CP1250 (latin2); it is "
       "taken as it is. --input-encoding ISO-8859-2 converts it\n"},
      {"BIG5 for a GB2312 book",
       test::Recode(Fixture("big5.utf8.txt"), "UTF-8", "BIG5"),
       {"--codepage", "gb2312"},
       "tvl build: warning: FILE looks like BIG5 text, not GB2312 (gb2312); it is taken as it "
       "is. --input-encoding BIG5 converts it\n"},
      {"CP1251 for a Cyrillic book", Fixture("cyrillic.cp.txt"), {"--codepage", "cyrillic"}, ""},
      {"GB2312 for a GB2312 book", Fixture("gb2312.cp.txt"), {"--codepage", "gb2312"}, ""},
      {"KOI8-R, said raw",
       test::Recode(Fixture("cyrillic.utf8.txt"), "UTF-8", "KOI8-R"),
       {"--codepage", "cyrillic", "--input-encoding", "raw"},
       ""},
      {"KOI8-R, named",
       test::Recode(Fixture("cyrillic.utf8.txt"), "UTF-8", "KOI8-R"),
       {"--codepage", "cyrillic", "--input-encoding", "KOI8-R"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("text.txt", c.text);
    std::string line = c.line;
    // The path is known only at run time, so it is put into a copy of the expected line. An empty
    // line has no FILE and stays empty, which then demands a silent build.
    if (size_t at = line.find("FILE"); at != std::string::npos) line.replace(at, 4, path);
    const Outcome built = Build(path, c.args);
    // Replaced characters and warnings do not make the build fail.
    EXPECT_EQ(built.status, 0);
    EXPECT_EQ(built.err, line);
  }
}

// The cases keep two exit codes apart: 1 for a text that cannot be read in its encoding, 2 for an
// argument that is not known. Offsets count bytes from 0: in "ok\xFF" the stray byte is at 2. The
// UTF-16 text is FF FE, 6F 00, 6B, so its last unit starts at 4 and lacks its second byte. Its
// length 5 is given because the zero byte would otherwise end the string.
TEST_F(TvlTexts, InvalidTextsAndUnknownEncodingsFail) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> args;
    int status;
    const char* said;
  } cases[] = {
      {"stray byte",
       "ok\xFF",
       {"--input-encoding", "UTF-8"},
       1,
       "is not valid UTF-8: an invalid byte sequence at byte offset 2"},
      {"odd UTF-16",
       std::string("\xFF\xFEo\0k", 5),
       {},
       1,
       "is not valid UTF-16LE: the text ends inside a character at byte offset 4"},
      {"unknown encoding",
       "text",
       {"--input-encoding", "NO-SUCH-CODE"},
       2,
       "unknown input encoding NO-SUCH-CODE"},
      {"unknown code page", "text", {"--codepage", "7"}, 2, "unknown code page 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = Build(Write("text.txt", c.text), c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    // Build removed any earlier book, so a file found here would come from this failed run.
    EXPECT_FALSE(fs::exists(Book()));
  }
}

// Without --codepage every text gets auto and the line that says what it chose; a text already
// in the chosen code page is taken byte for byte, so its book is the one --codepage names.
TEST_F(TvlTexts, WithoutCodePageEveryTextGetsAuto) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> args;
    int codePage;
    std::string sameBookAs;  // a text in the code page that gives the same book
    const char* why;         // on stderr, after "code page WORD for FILE: "
  } cases[] = {
      {"Chinese UTF-8", Fixture("gb2312.utf8.txt"), {}, 2, Fixture("gb2312.cp.txt"), "UTF-8"},
      {"Russian UTF-16 without BOM",
       test::Recode(Fixture("cyrillic.utf8.txt"), "UTF-8", "UTF-16LE"),
       {},
       1,
       Fixture("cyrillic.cp.txt"),
       "UTF-16"},
      {"KOI8-R named",
       test::Recode(Fixture("cyrillic.utf8.txt"), "UTF-8", "KOI8-R"),
       {"--input-encoding", "KOI8-R"},
       1,
       Fixture("cyrillic.cp.txt"),
       ""},
      {"KOI8-R found",
       test::Recode(Fixture("cyrillic.utf8.txt"), "UTF-8", "KOI8-R"),
       {},
       1,
       Fixture("cyrillic.cp.txt"),
       "KOI8-R"},
      {"CP1251 raw, byte for byte",
       Fixture("cyrillic.cp.txt"),
       {},
       1,
       Fixture("cyrillic.cp.txt"),
       "the text looks like WINDOWS-1251, taken as it is"},
      {"CP1250 raw, byte for byte",
       Fixture("latin2.cp.txt"),
       {},
       3,
       Fixture("latin2.cp.txt"),
       "taken as it is"},
      {"GB2312 raw, byte for byte",
       Fixture("gb2312.cp.txt"),
       {},
       2,
       Fixture("gb2312.cp.txt"),
       "taken as it is"},
      {"CP1252 raw, byte for byte",
       Fixture("latin1.cp.txt"),
       {},
       0,
       Fixture("latin1.cp.txt"),
       "taken as it is"},
      {"ASCII", "Plain words.\n", {}, 0, "Plain words.\n", "an ASCII text"},
  };
  const char* const words[] = {"latin1", "cyrillic", "gb2312", "latin2"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("text.txt", c.text);
    const Outcome run = Build(path, c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string line =
        "tvl build: code page " + std::string(words[c.codePage]) + " for " + path + ": ";
    EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.why, line.size()), std::string::npos) << run.err;
    ExpectTheBookOf(c.sameBookAs, c.codePage);
  }
}

TEST_F(TvlTexts, TraditionalChineseIsMadeSimplifiedUnlessAskedNotTo) {
  const std::string path = Write("tw.txt", Fixture("big5.utf8.txt"));
  Outcome run = Build(path, {});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("code page gb2312"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(path + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("traditional Chinese characters were made simplified (OpenCC t2s)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("cannot hold"), std::string::npos) << run.err;
  const std::string simplified = ReadFile(Book());

  // The same text in BIG5 under --codepage auto gives the same book.
  run = Build(Write("big5.txt", test::Recode(Fixture("big5.utf8.txt"), "UTF-8", "BIG5")),
              {"--codepage", "auto"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("looks like BIG5, converted from it"), std::string::npos) << run.err;
  EXPECT_TRUE(ReadFile(Book()) == simplified);

  run = Build(path, {"--simplified", "never"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("made simplified"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cannot hold"), std::string::npos) << run.err;

  run = Build(path, {"--simplified", "sometimes"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--simplified is auto, always or never"), std::string::npos) << run.err;
}

TEST_F(TvlTexts, ChineseDashesAndDotsKeepTheirGb2312Places) {
  // "他说——好·" in UTF-8: the em dashes and the middle dot of Chinese texts, which iconv's
  // own GB2312 table would not give A1 AA and A1 A4.
  const std::string text = "\xE4\xBB\x96\xE8\xAF\xB4\xE2\x80\x94\xE2\x80\x94\xE5\xA5\xBD\xC2\xB7";
  // ASSERT, as the two page commands below need the book.
  ASSERT_EQ(Build(Write("dash.txt", text), {"--codepage", "gb2312"}).status, 0);
  // Without --utf8 the page comes out in the bytes of the code page: six characters, two bytes
  // each, with A1 AA twice for the dashes and A1 A4 for the dot.
  EXPECT_EQ(Output({"page", Book(), "1"}), "\xCB\xFB\xCB\xB5\xA1\xAA\xA1\xAA\xBA\xC3\xA1\xA4");
  // The way back must give the same characters again, not look-alikes from another mapping table.
  EXPECT_EQ(Output({"page", Book(), "1", "--utf8"}), text);
}

// A program renamed .txt, a picture, a megabyte of NUL bytes: when the code page is chosen for
// the text (no --codepage, or auto) they are refused, exit 1 and no OUTPUT; with a code page
// named, or --input-encoding raw, their bytes are built as before, with a warning.
TEST_F(TvlTexts, FilesThatAreNoTextAreRefusedWhenTheCodePageIsChosen) {
  // The head of an ELF program, then every byte value in turn: the same bytes in every build
  // (tvl's own head differs between the plain and the sanitizer builds, and in some of them the
  // detector takes it for broken UTF-8, which adds a warning).
  std::string program = std::string(
                            "\x7F"
                            "ELF\x02\x01\x01",
                            7) +
                        std::string(9, '\0');
  for (int i = 0; program.size() < (1 << 16); ++i) program += static_cast<char>(i % 256);
  const struct {
    const char* name;
    std::string bytes;
    const char* looks;
  } files[] = {
      {"ls.txt", program, "looks like ELF"},
      {"picture.txt", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10", 20), "looks like PNG"},
      {"zeros.txt", std::string(1 << 20, '\0'),
       "looks binary: 100% of its first 65536 bytes are NUL bytes"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = Write(f.name, f.bytes);
    const std::string notText = path + " is not a text (" + f.looks + ")";
    const std::string refused =
        notText +
        "; name a code page (--codepage latin1) or --input-encoding raw to take its "
        "bytes as they are\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--codepage", "auto"}}) {
      const Outcome run = Build(path, args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "tvl build: " + refused);
      EXPECT_FALSE(fs::exists(Book()));
    }
    const Outcome text = tvl_.Run({"text", path, "-o", Book()});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.err, "tvl text: " + refused);
    EXPECT_FALSE(fs::exists(Book()));
    const Outcome render = tvl_.Run({"render", path, "1", "--text", "--codepage", "auto",
                                     "--font-dir", (dir_.path() / "font").string()});
    EXPECT_EQ(render.status, 1);
    EXPECT_EQ(render.err, "tvl render: " + refused);
    // Asked for, the bytes are built as the handheld's format allows; raw, the guess says so.
    const Outcome named = Build(path, {"--codepage", "latin1"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.err, "tvl build: warning: " + notText + "; its bytes are built as they are\n");
    ExpectTheBookOf(f.bytes, 0);
    const Outcome raw = Build(path, {"--input-encoding", "raw"});
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(raw.err, "tvl build: warning: code page latin1 for " + path + ": not a text (" +
                           f.looks + "), taken as it is\n");
    ExpectTheBookOf(f.bytes, 0);
  }
}

// Texts that auto used to take wrongly: UTF-16 with few zero bytes, a broken surrogate, a
// byte-order mark in front of UTF-8, Japanese made "simplified".
TEST_F(TvlTexts, WideChineseLyingMarksAndJapaneseAreReadAsWhatTheyAre) {
  std::string chinese;  // 中华人民共和国。 on lines of their own
  for (int i = 0; i < 40; ++i)
    chinese +=
        "\xE4\xB8\xAD\xE5\x8D\x8E\xE4\xBA\xBA\xE6\xB0\x91\xE5\x85\xB1\xE5\x92\x8C\xE5\x9B\xBD\xE3"
        "\x80\x82\n";
  ASSERT_EQ(Build(Write("wide.txt", test::Recode(chinese, "UTF-8", "UTF-16LE")), {}).status, 0);
  ExpectTheBookOf(test::Recode(chinese, "UTF-8", "GB2312"), 2);

  const std::string russian = test::Recode(Fixture("cyrillic.utf8.txt"), "UTF-8", "UTF-16LE");
  std::string broken = russian;
  broken.insert(600, std::string("\x01\xD8", 2));
  const Outcome surrogate = Build(Write("broken.txt", broken), {});
  EXPECT_EQ(surrogate.status, 1);
  EXPECT_NE(surrogate.err.find("broken.txt is not valid UTF-16LE: an invalid byte sequence at byte "
                               "offset 600"),
            std::string::npos)
      << surrogate.err;
  EXPECT_FALSE(fs::exists(Book()));

  const std::string marked = Write("marked.txt", "\xFF\xFE" + Fixture("cyrillic.utf8.txt"));
  const Outcome mark = Build(marked, {"--codepage", "auto"});
  EXPECT_EQ(mark.status, 0) << mark.err;
  EXPECT_EQ(mark.err, "tvl build: code page cyrillic for " + marked +
                          ": a UTF-8 text of Cyrillic letters\ntvl build: warning: " + marked +
                          " starts with a UTF-16LE byte-order mark, but what follows it is UTF-8: "
                          "the mark is left out\n");
  ExpectTheBookOf(Fixture("cyrillic.cp.txt"), 1);

  // 話をしよう in Shift_JIS: 話 stays a kanji GB2312 lacks (a stand-in), never 话.
  const std::string japanese = Fixture("japanese.utf8.txt") +
                               "\xE8\xA9\xB1\xE3\x82\x92\xE3\x81\x97\xE3\x82\x88\xE3\x81\x86\n";
  const Outcome sjis = Build(Write("sjis.txt", test::Recode(japanese, "UTF-8", "SHIFT_JIS")),
                             {"--codepage", "auto"});
  EXPECT_EQ(sjis.status, 0) << sjis.err;
  EXPECT_EQ(sjis.err.find("made simplified"), std::string::npos) << sjis.err;
  const std::string built = ReadFile(Book());
  ASSERT_EQ(
      Build(Write("utf8.txt", japanese), {"--codepage", "gb2312", "--simplified", "never"}).status,
      0);
  EXPECT_TRUE(built == ReadFile(Book())) << "the kanji were changed";
}

}  // namespace
}  // namespace tavolin
