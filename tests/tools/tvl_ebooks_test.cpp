// tvl text, build and render on e-books: tvl text writes the text that tvl build builds (the
// two books are the same, byte for byte), the book is named after the title, raw keeps the
// bytes, and a book that cannot be read fails with one line and leaves nothing.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "book/book_builder.h"
#include "book/book_file.h"
#include "model/progress_reporter.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/palm_fixtures.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/recode.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tvl_runner.h"
#include "tests/support/zip_fixtures.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

using Outcome = test::TvlOutcome;

const char kChapterOne[] =
    "<h1>One</h1><p>Caf\xC3\xA9 au lait,\n  twice.</p><p>Second<br/>line.</p>";
const char kChapterTwo[] = "<h1>Two</h1><ul><li>first</li><li>second</li></ul>";

std::vector<test::ZipEntry> Novel(const std::string& title) {
  return test::EpubEntries(
      test::Opf("<dc:title>" + title + "</dc:title><dc:creator>A. Writer</dc:creator>",
                "<item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
                "<item id=\"b\" href=\"b.xhtml\" media-type=\"application/xhtml+xml\"/>",
                "<itemref idref=\"a\"/><itemref idref=\"b\"/>"),
      {{"OEBPS/b.xhtml", test::Xhtml(kChapterTwo)}, {"OEBPS/a.xhtml", test::Xhtml(kChapterOne)}});
}

class TvlEbooks : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Write("font/GB2312X16.fft", test::Gb2312File()); }
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    return dir_.Write(name, bytes);
  }
  std::string Epub(const std::string& name, const std::string& title) const {
    EXPECT_TRUE(test::WriteZip(Path(name), Novel(title)));
    return Path(name);
  }
  std::string BookName(const std::string& book) const {
    std::string error;
    auto file = CBookFile::Open(Path(book), &error);
    return file ? file->Info().bookName : "(" + error + ")";
  }

  // Runs tvl ARGS... in the directory, with its fonts.
  Outcome Tool(std::vector<std::string> args) const {
    if (args[0] == "build" || args[0] == "render") args.push_back("--font-dir=" + Path("font"));
    const Outcome outcome = tvl_.Run(args);
    EXPECT_TRUE(tvl_.TmpEntries().empty()) << "temporary files left behind";
    return outcome;
  }

  test::TempDir dir_;
  test::TvlRunner tvl_{dir_.path(), dir_.path() / "tmp"};
};

TEST_F(TvlEbooks, TextIsWhatTheBuildBuilds) {
  Epub("novel.epub", "A Novel");
  const Outcome text = Tool({"text", "novel.epub"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.err, "");
  EXPECT_EQ(text.out,
            "A Novel\nA. Writer\n\nOne\nCaf\xC3\xA9 au lait, twice.\nSecond\nline.\n\nTwo\n"
            "- first\n- second\n");
  ASSERT_EQ(Tool({"text", "novel.epub", "-o", "novel.txt"}).status, 0);
  EXPECT_EQ(ReadFile(Path("novel.txt")), text.out);

  for (const char* codePage : {"latin1", "cyrillic", "gb2312"}) {
    SCOPED_TRACE(codePage);
    const Outcome fromEpub =
        Tool({"build", "novel.epub", "-o", "a.tvl", "--name", "N", "--codepage", codePage});
    ASSERT_EQ(fromEpub.status, 0) << fromEpub.err;
    const Outcome fromText =
        Tool({"build", "novel.txt", "-o", "b.tvl", "--name", "N", "--codepage", codePage});
    ASSERT_EQ(fromText.status, 0) << fromText.err;
    EXPECT_EQ(ReadFile(Path("a.tvl")), ReadFile(Path("b.tvl")));
  }
  // --reflow leaves the lines of an e-book as they are.
  ASSERT_EQ(Tool({"build", "novel.epub", "-o", "a.tvl", "--name", "N", "--reflow"}).status, 0);
  ASSERT_EQ(Tool({"build", "novel.txt", "-o", "b.tvl", "--name", "N"}).status, 0);
  EXPECT_EQ(ReadFile(Path("a.tvl")), ReadFile(Path("b.tvl")));
}

TEST_F(TvlEbooks, TheBookIsNamedAfterItsTitle) {
  const test::ScopedEnv env = test::NameLocale("ru_RU.UTF-8");
  Epub("novel.epub", "Short");
  Epub("slash.epub", "Either/Or");
  Epub("marks.epub", "What? A \\ B: &lt;C&gt; | *D*");
  Epub("long.epub", "Война и мир, том первый");
  Epub("sherlock.epub", "The Adventures of Sherlock Holmes");
  Epub("oneword.epub", "A Supercalifragilisticexpialidocious");
  Write("untitled.fb2", "<FictionBook><body><p>Text</p></body></FictionBook>");
  ASSERT_TRUE(test::WriteZip(Path("zipped.fb2.zip"),
                             {{"z.fb2", "<FictionBook><body><p>Text</p></body></FictionBook>"}}));
  const struct {
    const char* input;
    std::string name;
  } cases[] = {
      {"novel.epub", "Short"},
      {"slash.epub", "Either-Or"},         // the handheld refuses a file name with "/"
      {"marks.epub", "What- A - B- -C-"},  // nor is it known to take these

      // Cut to 18 bytes of the name charset (CP1251 for Russian) at the last space, which
      // leaves 12 bytes or more; never ending in a space ("The Adventures of .tvl").
      {"long.epub", test::Recode("Война и мир, том", "UTF-8", "CP1251")},
      {"sherlock.epub", "The Adventures of"},
      // A space that would leave less is no place to cut: at a character then.
      {"oneword.epub", "A Supercalifragili"},
      {"untitled.fb2", "untitled"},
      {"zipped.fb2.zip", "zipped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Outcome build = Tool({"build", c.input, "-o", "out.tvl"});
    ASSERT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(BookName("out.tvl"), c.name);
  }
  ASSERT_EQ(Tool({"build", "novel.epub", "-o", "out.tvl", "--name", "Mine"}).status, 0);
  EXPECT_EQ(BookName("out.tvl"), "Mine");

  // In GB2312 the next character would end at byte 19: the name stops before it.
  const test::ScopedEnv zh = test::NameLocale("zh_CN.UTF-8");
  Epub("zh.epub", "a一二三四五六七八九");
  ASSERT_EQ(Tool({"build", "zh.epub", "-o", "out.tvl"}).status, 0);
  EXPECT_EQ(BookName("out.tvl"),
            "a\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB");
}

TEST_F(TvlEbooks, UnreadableBooksFailWithOneLineAndWriteNothing) {
  const std::string good = ReadFile(Epub("good.epub", "T"));
  Write("cut.epub", good.substr(0, good.size() / 2));
  ASSERT_TRUE(test::WriteZip(Path("empty.epub"),
                             test::EpubEntries(test::Opf("<dc:title>T</dc:title>", "", ""), {})));
  test::MobiBook locked;
  locked.html = "<p>secret</p>";
  locked.encryption = 1;
  Write("drm.azw", test::MobiBytes(locked));
  std::string reader = test::PalmDocBytes("R", "text");
  reader.replace(60, 8, "PNRdPPrs");
  Write("reader.pdb", reader);
  test::PdfFixture pdf;
  pdf.pages = {test::PdfLinesFrom(100, {"secret"})};
  pdf.locked = true;
  Write("locked.pdf", test::MakePdf(pdf));
  pdf.pages = {{}};
  pdf.locked = false;
  Write("scan.pdf", test::MakePdf(pdf));
  const struct {
    const char* input;
    const char* cause;
  } cases[] = {
      {"cut.epub", "cut.epub is not a readable zip archive: "},
      {"empty.epub", "empty.epub: the EPUB's spine names no document to read\n"},
      {"drm.azw", "drm.azw is protected by DRM (encryption type 1), which cannot be read"},
      {"reader.pdb", "reader.pdb is an eReader PDB, which is not read"},
      {"locked.pdf", "locked.pdf is protected by a password; it cannot be read\n"},
      {"scan.pdf", "scan.pdf holds no text (a scanned PDF would need OCR)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    for (const char* command : {"build", "text"}) {
      fs::remove(Path("out"));
      const Outcome run = Tool({command, c.input, "-o", "out"});
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err.rfind(std::string("tvl ") + command + ": ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_FALSE(fs::exists(Path("out")));
    }
  }
}

TEST_F(TvlEbooks, APdfIsReadIntoParagraphsAndNamedAfterItsTitle) {
  test::PdfFixture pdf;
  pdf.title = "Notes";
  pdf.pages = {test::PdfLinesFrom(
                   100, {"A line that fills the page's text from left to right", "and its end.",
                         "    Another paragraph, which runs on across the page"}),
               test::PdfLinesFrom(100, {"break, where it ends."})};
  pdf.pages[0].push_back({300, 750, 10, "1"});
  pdf.pages[1].push_back({300, 750, 10, "2"});
  Write("notes.pdf", test::MakePdf(pdf));
  const Outcome text = Tool({"text", "notes.pdf"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out,
            "Notes\n\nA line that fills the page's text from left to right and its end.\n"
            "Another paragraph, which runs on across the page break, where it ends.\n");
  const Outcome build = Tool({"build", "notes.pdf", "-o", "notes.tvl"});
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_EQ(BookName("notes.tvl"), "Notes");
}

TEST_F(TvlEbooks, WarningsCodePageGuessAndRender) {
  Write("book.fb2",
        test::Recode("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<FictionBook><description>"
                     "<title-info><book-title>Книга</book-title></title-info></description>\n"
                     "<body><p><a href=\"x?a=1&b=2\">Текст</a> книги</p></body></FictionBook>",
                     "UTF-8", "CP1251"));
  const Outcome build =
      Tool({"build", "book.fb2", "-o", "out.tvl", "--name", "B", "--codepage", "auto"});
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_NE(
      build.err.find("tvl build: code page cyrillic for book.fb2: an e-book (FB2) of Cyrillic "
                     "letters\n"),
      std::string::npos)
      << build.err;
  EXPECT_NE(build.err.find("tvl build: warning: book.fb2 is not well-formed XML (first at line 3"),
            std::string::npos)
      << build.err;
  // Without --codepage render chooses as build does, and draws the pages of the same book.
  const Outcome render = Tool({"render", "book.fb2", "--text"});
  ASSERT_EQ(render.status, 0) << render.err;
  EXPECT_GT(render.out.size(), 160u) << "a page drawn in text";
  EXPECT_NE(render.err.find("tvl render: code page cyrillic for book.fb2: "), std::string::npos)
      << render.err;
  EXPECT_EQ(render.out, Tool({"render", "out.tvl", "--text"}).out);
}

// A PalmDoc's and a TXTZ's text are a text's bytes: found, guessed and built as the text file
// of those bytes is, reflow included; a MOBI book's text is what its build builds.
TEST_F(TvlEbooks, PalmAndZipBooksBuildAsTheirTexts) {
  const std::string gbk = test::Recode("中文的书，第一行\n第二行。\n", "UTF-8", "GBK");
  const std::string cp1251 = test::Recode("Русский текст,\nвторая строка.\n", "UTF-8", "CP1251");
  Write("shu.pdb", test::PalmDocBytes("shu", gbk));
  Write("shu.txt", gbk);
  ASSERT_TRUE(test::WriteZip(Path("kniga.txtz"),
                             {{"index.txt", cp1251}, {"metadata.opf", test::Opf("", "", "")}}));
  Write("kniga.txt", cp1251);
  for (const auto& [book, text] : {std::pair{"shu.pdb", "shu.txt"}, {"kniga.txtz", "kniga.txt"}}) {
    SCOPED_TRACE(book);
    const Outcome fromBook = Tool({"text", book, "--codepage", "auto"});
    ASSERT_EQ(fromBook.status, 0) << fromBook.err;
    EXPECT_EQ(fromBook.out, Tool({"text", text, "--codepage", "auto"}).out);
    for (const char* reflow : {"--codepage=auto", "--reflow"}) {
      const Outcome a =
          Tool({"build", book, "-o", "a.tvl", "--name", "N", "--codepage", "auto", reflow});
      ASSERT_EQ(a.status, 0) << a.err;
      ASSERT_EQ(
          Tool({"build", text, "-o", "b.tvl", "--name", "N", "--codepage", "auto", reflow}).status,
          0);
      EXPECT_EQ(ReadFile(Path("a.tvl")), ReadFile(Path("b.tvl")));
    }
  }
  EXPECT_NE(Tool({"build", "shu.pdb", "-o", "a.tvl", "--codepage", "auto"}).err.find("gb2312"),
            std::string::npos);

  test::MobiBook mobi;
  mobi.exth = {{503, "Mobi Book"}, {100, "M. Writer"}};
  mobi.html = "<html><body><p>First</p><mbp:pagebreak/><p>Second</p></body></html>";
  Write("book.mobi", test::MobiBytes(mobi));
  const Outcome text = Tool({"text", "book.mobi", "-o", "mobi.txt"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(ReadFile(Path("mobi.txt")), "Mobi Book\nM. Writer\n\nFirst\nSecond\n");
  ASSERT_EQ(Tool({"build", "book.mobi", "-o", "a.tvl"}).status, 0);
  EXPECT_EQ(BookName("a.tvl"), "Mobi Book");
  ASSERT_EQ(Tool({"build", "mobi.txt", "-o", "b.tvl", "--name", "Mobi Book"}).status, 0);
  EXPECT_EQ(ReadFile(Path("a.tvl")), ReadFile(Path("b.tvl")));
}

TEST_F(TvlEbooks, RawTakesAnyFileAsItsBytes) {
  const std::string page = "<html><body><p>Markup &amp; text</p></body></html>\n";
  const std::string source = Write("page.html", page);
  ASSERT_EQ(Tool({"text", "page.html"}).out, "Markup & text\n");
  ASSERT_EQ(Tool({"text", "page.html", "--input-encoding", "raw"}).out, page);
  ASSERT_EQ(
      Tool({"build", "page.html", "-o", "a.tvl", "--name", "P", "--input-encoding", "raw"}).status,
      0);
  // The book of the bytes as they are, as the builder makes it of any file.
  NullProgressReporter quiet;
  std::string built;
  ASSERT_TRUE(BuildBookFile(source, built, "P", 0, "QZInternal", "normal", quiet));
  EXPECT_EQ(ReadFile(Path("a.tvl")), ReadFile(built));
  fs::remove(built);
}

// Without --codepage a text that is not Unicode is read in the code page the build would choose,
// which one line on stderr says; a Unicode text needs none and gets no line.
TEST_F(TvlEbooks, TextDecodesPlainTextsAsTheBuildDoes) {
  const std::string winter = "Зимняя станция стоит у самого леса, и поезда здесь бывают редко.\n";
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> args;
    std::string text;
    std::string said = "";
  } cases[] = {
      {"UTF-16 with a mark", "\xFF\xFE" + test::Recode("Zoë\n", "UTF-8", "UTF-16LE"), {}, "Zoë\n"},
      {"UTF-8 with a mark", "\xEF\xBB\xBFZoë\n", {}, "Zoë\n"},
      {"raw in its code page",
       test::Recode("Мир\n", "UTF-8", "CP1251"),
       {"--codepage", "cyrillic"},
       "Мир\n"},
      {"raw Latin1", "caf\xE9\n", {}, "café\n", "tvl text: code page latin1 for in.txt: "},
      {"raw CP1251 without a code page",
       test::Recode(winter, "UTF-8", "CP1251"),
       {},
       winter,
       "tvl text: code page cyrillic for in.txt: "},
      {"named encoding",
       test::Recode("Мир\n", "UTF-8", "KOI8-R"),
       {"--input-encoding", "KOI8-R"},
       "Мир\n"},
      {"reflowed", "one\ntwo\n\nthree\n", {"--reflow"}, "one two\n\nthree\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("in.txt", c.bytes);
    std::vector<std::string> args = {"text", "in.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = Tool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.text);
    if (c.args.empty()) {
      EXPECT_EQ(run.err.substr(0, c.said.size()), c.said);
      if (c.said.empty()) {
        EXPECT_EQ(run.err, "");
      }
    }
  }
  Write("bad.txt", "caf\xE9\n");
  const Outcome bad = Tool({"text", "bad.txt", "--input-encoding", "UTF-8", "-o", "out.txt"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err,
            "tvl text: bad.txt is not valid UTF-8: an invalid byte sequence at byte "
            "offset 3\n");
  EXPECT_FALSE(fs::exists(Path("out.txt")));
  // The offset counts from the start of the file, its byte-order mark included, as the build's.
  Write("marked.txt",
        "\xEF\xBB\xBF"
        "caf\xC3\xA9\n"
        "\xFF\n");
  const Outcome marked = Tool({"text", "marked.txt"});
  EXPECT_EQ(marked.status, 1);
  EXPECT_EQ(marked.err,
            "tvl text: marked.txt is not valid UTF-8: an invalid byte sequence at byte "
            "offset 9\n");
  const Outcome built = Tool({"build", "marked.txt", "-o", "m.tvl"});
  EXPECT_NE(built.err.find("at byte offset 9"), std::string::npos) << built.err;
}

// With --codepage, tvl text prints what the book of that code page holds: what `tvl page
// --utf8` shows of the book that tvl build makes with the same options, stand-ins put in before
// the joiner decides. Each text here fits one page.
TEST_F(TvlEbooks, TextWithACodePageIsWhatTheBookHolds) {
  ASSERT_TRUE(test::WriteZip(
      Path("book.epub"),
      test::EpubEntries(test::Opf("<dc:title>Rom\xC3\xA2n</dc:title>",
                                  "<item id=\"a\" href=\"a.xhtml\" "
                                  "media-type=\"application/xhtml+xml\"/>",
                                  "<itemref idref=\"a\"/>"),
                        {{"OEBPS/a.xhtml", test::Xhtml("<p>Pe\xC8\x99te \xC5\x91 \xE2\x80\x93 "
                                                       "\xC4\x8D</p>")}})));
  const struct {
    const char* name;
    std::string file;  // written unless it is the e-book
    std::string bytes;
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      // ά is no GB2312 character; its stand-in α is one, so the lines join without a space.
      {"a stand-in the joiner takes for a GB2312 character",
       "ga.txt",
       "\u4E2D\u6587\u03AC\n\u4E2D\u6587\n",
       {"--codepage", "gb2312", "--reflow"},
       "\u4E2D\u6587\u03B1\u4E2D\u6587\n"},
      {"a stand-in of one byte beside double-byte characters",
       "zh.txt",
       "\u3000\u3000第一段的文字，\n接着写下去。\nWord\n中文\u3000\n\u0142\n末尾\n\n\u3000\u3000第"
       "二段\nend.\n",
       {"--codepage", "gb2312", "--reflow"},
       "\u3000\u3000第一段的文字，接着写下去。 Word 中文\u3000 l 末尾\n\n\u3000\u3000第二段 "
       "end.\n"},
      {"traditional made simplified", "tw.txt", "說明書\n", {"--codepage", "gb2312"}, "说明书\n"},
      {"traditional kept with never",
       "tw.txt",
       "說明書\n",
       {"--codepage", "gb2312", "--simplified", "never"},
       "?明?\n"},
      {"a named legacy encoding into Cyrillic",
       "koi.txt",
       test::Recode("Мир і ґанок\n", "UTF-8", "KOI8-U"),
       {"--codepage", "cyrillic", "--input-encoding", "KOI8-U"},
       "Мир і ґанок\n"},
      {"Cyrillic with a letter CP1251 lacks",
       "ru.txt",
       "Привет, ł и ő\n",
       {"--codepage", "1"},
       "Привет, l и o\n"},
      {"an e-book into Latin2",
       "book.epub",
       "",
       {"--codepage", "latin2"},
       "Rom\xC3\xA2n\n\nPe\xC5\x9Fte \xC5\x91 \xE2\x80\x93 \xC4\x8D\n"},
      {"the code page guessed",
       "auto.txt",
       "Привет, мир\n",
       {"--codepage", "auto"},
       "Привет, мир\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.empty()) Write(c.file, c.bytes);
    std::vector<std::string> text = {"text", c.file};
    std::vector<std::string> build = {"build", c.file, "-o", "tap.tvl", "--name", "T"};
    text.insert(text.end(), c.args.begin(), c.args.end());
    build.insert(build.end(), c.args.begin(), c.args.end());
    const Outcome tapped = Tool(text);
    ASSERT_EQ(tapped.status, 0) << tapped.err;
    EXPECT_EQ(tapped.out, c.text);
    ASSERT_EQ(Tool(build).status, 0);
    ASSERT_EQ(Tool({"info", "tap.tvl"}).out.find("page count:     1\n") != std::string::npos, true);
    EXPECT_EQ(Tool({"page", "tap.tvl", "1", "--utf8"}).out, tapped.out);
  }
}

// The names made directly in a folder, as inotify reports them: no polling, and a generous
// timeout only as a safety net.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) : fd_(inotify_init1(IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  }
  ~FolderWatch() { close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // The next name made, or "" after `seconds` without one.
  std::string Next(int seconds = 60) {
    while (names_.empty()) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, seconds * 1000) != 1) return "";
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = event->len > 0 ? event->name : "";
        // The ThreadSanitizer runtime of a sanitized tvl makes (and removes) a file of its own.
        if (name.rfind("tsan.", 0) != 0) names_.push_back(name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    std::string name = names_.front();
    names_.erase(names_.begin());
    return name;
  }
  // Every name made so far that was not taken yet.
  std::vector<std::string> Rest() {
    std::vector<std::string> rest;
    for (std::string name = Next(0); !name.empty(); name = Next(0)) rest.push_back(name);
    return rest;
  }

 private:
  int fd_;
  std::vector<std::string> names_;
};

// A stop the moment tvl makes its first temporary file leaves TMPDIR empty, and nothing of an
// e-book's text is written there: the examination reads the start of the text into memory for
// the guess, the converted text of a book this size is held in memory, and a whole build or send
// makes one temporary file, the book.
TEST_F(TvlEbooks, AStopAsTheEbookIsReadLeavesNoTemporaryFile) {
  std::string chapter = "<h1>Chapter</h1>";
  for (int i = 0; i < 2000; ++i)
    chapter += "<p>Words of a long book, line " + std::to_string(i) + ", Привет.</p>";
  std::vector<test::ZipEntry> documents;
  std::string manifest, spine;
  for (int i = 0; i < 40; ++i) {
    const std::string id = "c" + std::to_string(i);
    documents.push_back({"OEBPS/" + id + ".xhtml", test::Xhtml(chapter)});
    manifest +=
        "<item id=\"" + id + "\" href=\"" + id + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
    spine += "<itemref idref=\"" + id + "\"/>";
  }
  ASSERT_TRUE(test::WriteZip(
      Path("big.epub"),
      test::EpubEntries(test::Opf("<dc:title>Big</dc:title>", manifest, spine), documents)));
  const std::string fontDir = "--font-dir=" + Path("font");
  // A stopped build writes into a fifo that nobody reads: it waits there with its book made,
  // however fast it was, so the stop always comes before the build is done.
  ASSERT_EQ(mkfifo(Path("out.fifo").c_str(), 0600), 0);
  const std::vector<std::string> runs[] = {
      {"build", "big.epub", "-o", "OUT", fontDir},
      {"build", "big.epub", "-o", "OUT", "--codepage", "auto", fontDir},
      {"send", "--connect-timeout", "1", fontDir, "/nonexistent/port", "big.epub", "auto"},
  };
  for (const std::vector<std::string>& declared : runs) {
    SCOPED_TRACE(declared[0] + " " + declared[declared.size() - 1]);
    for (bool stop : {true, false}) {
      std::vector<std::string> args = declared;
      for (std::string& arg : args)
        if (arg == "OUT") arg = stop ? "out.fifo" : "out.tvl";
      FolderWatch watch(tvl_.Tmp());
      const pid_t pid = tvl_.Start(args);
      const std::string first = watch.Next();
      if (stop) kill(pid, SIGTERM);
      const Outcome run = tvl_.Wait(pid);
      EXPECT_EQ(first.rfind("TAV", 0), 0u) << first;
      if (!stop) {
        EXPECT_EQ(watch.Rest(), std::vector<std::string>{}) << "more than the book";
      }
      EXPECT_TRUE(tvl_.TmpEntries().empty());
      if (stop) {
        EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
        EXPECT_TRUE(fs::is_fifo(Path("out.fifo")));
      }
      fs::remove(Path("out.tvl"));
    }
  }
}

}  // namespace
}  // namespace tavolin
