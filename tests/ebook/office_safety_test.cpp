// Word-processor documents found by their content whatever their names; old binary Word
// documents and password-protected ones refused with what to do; and what a DOCX, an ODT or
// an RTF may not do: bring a local file in through an entity, or pass a zip limit.
#include <gtest/gtest.h>

#include "ebook/ebook_reader.h"
#include "tests/support/office_fixtures.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

struct Read {
  bool ok = false;
  std::string text;
  std::string failure;
};

Read ReadAs(const std::string& path, const std::string& format, const ZipLimits& limits = {}) {
  Read read;
  EbookInfo info;
  EbookReadOptions options;
  options.limits = limits;
  read.ok = ReadEbook(
      path, *FindInputFormat(format), options,
      [&](std::string_view piece) {
        read.text += piece;
        return true;
      },
      info, &read.failure);
  return read;
}

std::string Paragraph(const std::string& text) {
  return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

class OfficeSafety : public ::testing::Test {
 protected:
  std::string Zip(const std::string& name, const std::vector<test::ZipEntry>& entries) const {
    const std::string path = (dir_.path() / name).string();
    EXPECT_TRUE(test::WriteZip(path, entries));
    return path;
  }
  test::TempDir dir_;
};

TEST_F(OfficeSafety, FoundByContentNotByName) {
  const std::string docx = Zip("report.zip", test::DocxEntries(Paragraph("x")));
  const std::string odt = Zip("novel.bin", test::OdtEntries("<text:p>x</text:p>"));
  std::vector<test::ZipEntry> otherOdf = test::OdtEntries("<text:p>x</text:p>");
  otherOdf[0].bytes = "application/vnd.oasis.opendocument.spreadsheet";
  const struct {
    std::string path;
    std::string format;
  } cases[] = {
      {docx, "docx"},
      {odt, "odt"},
      {Zip("sheet.ods", otherOdf), "text"},
      {dir_.Write("letter.txt", "{\\rtf1\\ansi text}"), "rtf"},
      {dir_.Write("old.dat", test::OleFile({"WordDocument"})), "doc"},
      {dir_.Write("notes.rtf", "Notes about {\\rtf1 written as text."), "text"},
      // Named as a zip of its kind but no zip: its reading says why.
      {dir_.Write("cut.docx", "PK\x03\x04 cut short"), "docx"},
      {dir_.Write("plain.odt", "some text"), "odt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SniffInputFormat(c.path).id, c.format);
  }
  for (const char* name : {"cut.docx", "plain.odt"}) {
    const std::string path = (dir_.path() / name).string();
    const Read read = ReadAs(path, SniffInputFormat(path).id);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.failure.rfind(path + " is not a readable zip archive: ", 0), 0u) << read.failure;
  }
}

TEST_F(OfficeSafety, CompoundFilesRefusedWithWhatToDo) {
  // Enough entries that the directory takes three sectors, the wanted one in the last.
  const std::vector<std::string> before = {"\x05SummaryInformation",
                                           "1Table",
                                           "Data",
                                           "ObjectPool",
                                           "\x01"
                                           "CompObj",
                                           "Macros",
                                           "VBA",
                                           "Extra",
                                           "More"};
  auto with = [&](const std::string& name) {
    std::vector<std::string> streams = before;
    streams.push_back(name);
    return test::OleFile(streams);
  };
  std::string damaged = test::OleFile({"WordDocument"});
  damaged.resize(600);  // the directory's sector is cut off
  const struct {
    const char* name;
    std::string bytes;
    const char* cause;
  } cases[] = {
      {"old.doc", with("WordDocument"),
       " is an old binary Word document (.doc), which is not read: open it in your word "
       "processor and save it as .docx"},
      {"locked.docx", with("EncryptedPackage"),
       " is protected by a password, and its text cannot be read: open it in your word "
       "processor, remove the password and save it as .docx"},
      {"sheet.xls", with("Workbook"),
       " is an old binary office document (an OLE compound file), which is not read: save it "
       "as .docx, .odt or .rtf"},
      {"damaged.doc", damaged, " is an old binary office document (an OLE compound file)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Write(c.name, c.bytes);
    // Named .docx, the file is claimed as one: its reader refuses it as the others are.
    const InputFormat& format = SniffInputFormat(path);
    ASSERT_STREQ(format.id, std::string(c.name).ends_with(".docx") ? "docx" : "doc");
    const Read read = ReadAs(path, format.id);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.failure.rfind(path + c.cause, 0), 0u) << read.failure;
    EbookInfo info;
    EXPECT_FALSE(ReadEbookInfo(path, format, info, nullptr));
  }
}

TEST_F(OfficeSafety, ExternalEntitiesNeverBringALocalFileIn) {
  const std::string secret = dir_.Write("secret.txt", "TOPSECRET");
  const std::string doctype = "<!DOCTYPE x [<!ENTITY secret SYSTEM \"file://" + secret + "\">]>";
  const std::string word =
      "<?xml version=\"1.0\"?>" + doctype +
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body><w:p><w:r><w:t>before &secret; after</w:t></w:r></w:p></w:body></w:document>";
  std::vector<test::ZipEntry> odt = test::OdtEntries("");
  odt[2].bytes =
      "<?xml version=\"1.0\"?>" + doctype +
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:"
      "1.0\" xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
      "<office:text><text:p>before &secret; after</text:p></office:text></office:body>"
      "</office:document-content>";
  const struct {
    std::string path;
    std::string format;
  } cases[] = {
      {Zip("book.docx", {{"word/document.xml", word}}), "docx"},
      {Zip("book.odt", odt), "odt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Read read = ReadAs(c.path, c.format);
    ASSERT_TRUE(read.ok) << read.failure;
    EXPECT_EQ(read.text, "before after\n");
  }
}

// The entities a document defines are its text, within libxml2's limits: a bomb is refused.
TEST_F(OfficeSafety, EntitiesTheDocumentDefinesAreExpandedAndABombRefused) {
  std::string bomb = "<!ENTITY a0 \"lol lol lol lol lol lol lol lol lol lol\">";
  for (int i = 1; i <= 9; ++i) {
    std::string ten;
    for (int k = 0; k < 10; ++k) ten += "&a" + std::to_string(i - 1) + ";";
    bomb += "<!ENTITY a" + std::to_string(i) + " \"" + ten + "\">";
  }
  auto word = [](const std::string& entities, const std::string& text) {
    return "<?xml version=\"1.0\"?><!DOCTYPE x [" + entities +
           "]><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
           "main\"><w:body><w:p><w:r><w:t>" +
           text + "</w:t></w:r></w:p></w:body></w:document>";
  };
  auto odt = [](const std::string& entities, const std::string& text) {
    std::vector<test::ZipEntry> entries = test::OdtEntries("");
    entries[2].bytes =
        "<?xml version=\"1.0\"?><!DOCTYPE x [" + entities +
        "]><office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:"
        "office:1.0\" xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
        "<office:body><office:text><text:p>" +
        text + "</text:p></office:text></office:body></office:document-content>";
    return entries;
  };
  const std::string hero = "<!ENTITY hero \"Ulysses\">";
  const struct {
    std::string path;
    std::string format;
    bool bomb;
  } cases[] = {
      {Zip("hero.docx", {{"word/document.xml", word(hero, "&hero; came home")}}), "docx", false},
      {Zip("hero.odt", odt(hero, "&hero; came home")), "odt", false},
      {Zip("bomb.docx", {{"word/document.xml", word(bomb, "x &a9; y")}}), "docx", true},
      {Zip("bomb.odt", odt(bomb, "x &a9; y")), "odt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Read read = ReadAs(c.path, c.format);
    if (!c.bomb) {
      ASSERT_TRUE(read.ok) << read.failure;
      EXPECT_EQ(read.text, "Ulysses came home\n");
      continue;
    }
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.failure.find(" cannot be read whole: its entities expand to more than the "
                                "parser allows (an entity bomb)"),
              std::string::npos)
        << read.failure;
    EXPECT_EQ(read.failure.rfind(c.path, 0), 0u) << read.failure;
  }
}

TEST_F(OfficeSafety, ZipLimitsHold) {
  std::string body;
  for (int i = 0; i < 20000; ++i) body += Paragraph("A paragraph of a long document.");
  const std::string docx = Zip("long.docx", test::DocxEntries(body));
  ZipLimits limits;
  limits.entryBytes = 1 << 20;
  const Read read = ReadAs(docx, "docx", limits);
  EXPECT_FALSE(read.ok);
  EXPECT_NE(
      read.failure.find("long.docx: the zip entry word/document.xml inflates to more than 1 MB"),
      std::string::npos)
      << read.failure;
  EXPECT_TRUE(ReadAs(docx, "docx").ok) << "within the default limits";

  std::vector<test::ZipEntry> many = test::OdtEntries("<text:p>x</text:p>");
  for (int i = 0; i < 20; ++i) many.push_back({"Pictures/" + std::to_string(i) + ".png", "x"});
  limits = ZipLimits();
  limits.entries = 10;
  const Read odt = ReadAs(Zip("many.odt", many), "odt", limits);
  EXPECT_FALSE(odt.ok);
  EXPECT_NE(odt.failure.find("zip entries, more than the"), std::string::npos) << odt.failure;
}

}  // namespace
}  // namespace tavolin
