// tvl text and build on word-processor documents: tvl text writes the text that tvl build
// builds (the two books are the same, byte for byte), the book is named after the document's
// title, and a document that cannot be read (an old binary one, a protected one, a damaged
// one) fails with one line that says why and leaves nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "book/book_file.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/office_fixtures.h"
#include "tests/support/recode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tvl_runner.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using Outcome = test::TvlOutcome;

const char kText[] = "Записки\nAnn A\n\nГлава\nПервая строка.\n- пункт\nа | б\n";

std::string DocxBody() {
  return "<w:p><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:r><w:t>Глава</w:t></w:r></w:p>"
         "<w:p><w:r><w:t>Первая строка.</w:t></w:r></w:p><w:p><w:pPr><w:numPr><w:ilvl "
         "w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>пункт</w:t></w:r>"
         "</w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>а</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r>"
         "<w:t>б</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
}

std::string Numbering() {
  return test::WordPart("w:numbering",
                        "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt "
                        "w:val=\"bullet\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\">"
                        "<w:abstractNumId w:val=\"0\"/></w:num>");
}

std::string OdtText() {
  return "<text:h text:outline-level=\"1\">Глава</text:h><text:p>Первая строка.</text:p>"
         "<text:list text:style-name=\"L\"><text:list-item><text:p>пункт</text:p>"
         "</text:list-item></text:list><table:table><table:table-row><table:table-cell>"
         "<text:p>а</text:p></table:table-cell><table:table-cell><text:p>б</text:p>"
         "</table:table-cell></table:table-row></table:table>";
}

// The same document in CP1251 bytes and in Unicode with a fallback.
std::string Rtf() {
  return "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Times;}}{\\info{\\title "
         "\\'c7\\'e0\\'ef\\'e8\\'f1\\'ea\\'e8}{\\author Ann A}}\\pard\\outlinelevel0 "
         "\\'c3\\'eb\\'e0\\'e2\\'e0\\par\\pard\\uc1\\u1055?\\u1077?\\u1088?\\u1074?\\u1072?"
         "\\u1103? \\'f1\\'f2\\'f0\\'ee\\'ea\\'e0.\\par{\\listtext\\'95\\tab}\\'ef\\'f3\\'ed"
         "\\'ea\\'f2\\par\\trowd\\pard\\intbl\\'e0\\cell\\'e1\\cell\\row}";
}

class TvlOffice : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("font/GB2312X16.fft", test::Gb2312File());
    EXPECT_TRUE(test::WriteZip(
        Path("notes.docx"),
        test::DocxEntries(DocxBody(),
                          {{"word/numbering.xml", Numbering()},
                           {"docProps/core.xml", test::CoreProperties("Записки", "Ann A")}})));
    EXPECT_TRUE(test::WriteZip(
        Path("notes.odt"),
        test::OdtEntries(OdtText(),
                         "<text:list-style style:name=\"L\"><text:list-level-style-bullet "
                         "text:level=\"1\" text:bullet-char=\"•\"/></text:list-style>",
                         "",
                         "<dc:title>Записки</dc:title><meta:initial-creator>Ann A"
                         "</meta:initial-creator>")));
    dir_.Write("notes.rtf", Rtf());
  }
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  std::string BookName(const std::string& book) const {
    std::string error;
    auto file = CBookFile::Open(Path(book), &error);
    return file ? file->Info().bookName : "(" + error + ")";
  }
  Outcome Tool(std::vector<std::string> args) const {
    if (args[0] == "build") args.push_back("--font-dir=" + Path("font"));
    const Outcome outcome = tvl_.Run(args);
    EXPECT_TRUE(tvl_.TmpEntries().empty()) << "temporary files left behind";
    return outcome;
  }

  test::TempDir dir_;
  test::TvlRunner tvl_{dir_.path(), dir_.path() / "tmp"};
};

TEST_F(TvlOffice, TextIsWhatTheBuildBuildsAndTheTitleNamesTheBook) {
  for (const char* input : {"notes.docx", "notes.odt", "notes.rtf"}) {
    SCOPED_TRACE(input);
    const Outcome text = Tool({"text", input, "-o", "notes.txt"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(ReadFile(Path("notes.txt")), kText);
    const Outcome fromDocument =
        Tool({"build", input, "-o", "a.tvl", "--name", "N", "--codepage", "cyrillic"});
    ASSERT_EQ(fromDocument.status, 0) << fromDocument.err;
    ASSERT_EQ(
        Tool({"build", "notes.txt", "-o", "b.tvl", "--name", "N", "--codepage", "cyrillic"}).status,
        0);
    EXPECT_EQ(ReadFile(Path("a.tvl")), ReadFile(Path("b.tvl")));
    // Found to be Cyrillic by its letters, and named after its title in the book's charset.
    const Outcome named = Tool({"build", input, "-o", "c.tvl", "--codepage", "auto"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(BookName("c.tvl"), test::Recode("Записки", "UTF-8", "CP1251"));
  }
}

TEST_F(TvlOffice, UnreadableDocumentsFailWithOneLineAndWriteNothing) {
  dir_.Write("old.doc", test::OleFile({"WordDocument", "1Table"}));
  dir_.Write("locked.docx", test::OleFile({"EncryptionInfo", "EncryptedPackage"}));
  const std::string good = ReadFile(Path("notes.docx"));
  dir_.Write("cut.docx", good.substr(0, good.size() / 2));
  dir_.Write("deep.rtf", "{\\rtf1" + std::string(20000, '{') + "x");
  const struct {
    const char* input;
    const char* cause;
  } cases[] = {
      {"old.doc",
       "old.doc is an old binary Word document (.doc), which is not read: open it in "
       "your word processor and save it as .docx\n"},
      {"locked.docx", "locked.docx is protected by a password, and its text cannot be read"},
      {"cut.docx", "cut.docx is not a readable zip archive: "},
      {"deep.rtf", "deep.rtf: its groups nest deeper than 10000 (at byte 10006)"},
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

}  // namespace
}  // namespace tavolin
