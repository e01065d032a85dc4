// What an e-book may not do: bring a local file in through an entity, blow up as it inflates,
// hold more entries than the limit, or pass for a book when its zip is damaged; and how the
// format of a file is found from its content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ebook/ebook_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_fixtures.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;
using test::EpubEntries;
using test::Opf;
using test::Xhtml;
using test::ZipEntry;

struct Read {
  bool ok = false;
  std::string text;
  std::string failure;
};

Read ReadAs(const std::string& path, const char* format, const ZipLimits& limits = {}) {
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

std::string Spine(int documents) {
  std::string manifest, spine;
  for (int i = 0; i < documents; ++i) {
    manifest += "<item id=\"c" + std::to_string(i) + "\" href=\"c" + std::to_string(i) +
                ".xhtml\" media-type=\"application/xhtml+xml\"/>";
    spine += "<itemref idref=\"c" + std::to_string(i) + "\"/>";
  }
  return Opf("<dc:title>T</dc:title>", manifest, spine);
}

class EbookSafety : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  test::TempDir dir_;
};

TEST_F(EbookSafety, ExternalEntitiesNeverBringALocalFileIn) {
  const std::string secret = dir_.Write("secret.txt", "TOPSECRET");
  dir_.Write("secret.dtd", "<!ENTITY leak \"TOPSECRET\">");
  const std::string doctype = "<!DOCTYPE html [<!ENTITY secret SYSTEM \"file://" + secret +
                              "\"><!ENTITY % dtd SYSTEM \"file://" + Path("secret.dtd") +
                              "\"> %dtd;]>\n";
  const std::string body = "<p>before &secret; after &leak;</p>";
  const std::string xhtml = "<?xml version=\"1.0\"?>\n" + doctype +
                            "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + body +
                            "</body></html>";
  const std::string fb2 =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE FictionBook [<!ENTITY secret "
      "SYSTEM \"file://" +
      secret +
      "\">]>\n<FictionBook><description>"
      "<title-info><book-title>B &secret;</book-title></title-info>"
      "</description><body><section>" +
      body +
      "</section></body>"
      "</FictionBook>";
  const struct {
    const char* name;
    std::string path;
    std::string format;  // the id of its row
  } cases[] = {
      {"XHTML", dir_.Write("page.xhtml", xhtml), "xhtml"},
      {"HTML", dir_.Write("page.html", doctype + "<html><body>" + body + "</body></html>"), "html"},
      {"FB2", dir_.Write("book.fb2", fb2), "fb2"},
  };
  ASSERT_TRUE(
      test::WriteZip(Path("book.epub"), EpubEntries(Spine(1), {{"OEBPS/c0.xhtml", xhtml}})));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = ReadAs(c.path, c.format.c_str());
    ASSERT_TRUE(read.ok) << read.failure;
    EXPECT_EQ(read.text.find("TOPSECRET"), std::string::npos) << read.text;
    EXPECT_NE(read.text.find("before"), std::string::npos) << read.text;
  }
  const Read epub = ReadAs(Path("book.epub"), "epub");
  ASSERT_TRUE(epub.ok) << epub.failure;
  EXPECT_EQ(epub.text.find("TOPSECRET"), std::string::npos) << epub.text;
}

// Entities that the document defines are expanded, within libxml2's limits: a bomb is
// refused, never printed (in part) as text.
TEST_F(EbookSafety, AnEntityBombIsRefused) {
  std::string entities = "<!ENTITY a0 \"lol lol lol lol lol lol lol lol lol lol\">";
  for (int i = 1; i <= 9; ++i) {
    std::string ten;
    for (int k = 0; k < 10; ++k) ten += "&a" + std::to_string(i - 1) + ";";
    entities += "<!ENTITY a" + std::to_string(i) + " \"" + ten + "\">";
  }
  const struct {
    const char* name;
    const char* format;
    std::string bytes;
  } cases[] = {
      {"bomb.xhtml", "xhtml",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE html [" + entities +
           "]>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>x &a9; y</p>"
           "</body></html>"},
      {"bomb.fb2", "fb2",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE FictionBook [" + entities +
           "]>\n<FictionBook><description><title-info><book-title>B</book-title></title-info>"
           "</description><body><section><p>x &a9; y</p></section></body></FictionBook>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Write(c.name, c.bytes);
    const Read read = ReadAs(path, c.format);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.failure, path +
                                " cannot be read whole: its entities expand to more than the "
                                "parser allows (an entity bomb)");
    EXPECT_EQ(read.text, "");
  }
}

TEST_F(EbookSafety, AnEntryThatInflatesPastItsLimitFailsThere) {
  const std::string path = Path("bomb.epub");
  ASSERT_TRUE(test::WriteZip(
      path, EpubEntries(Spine(1), {{"OEBPS/c0.xhtml", std::string((64u << 20) + 1, ' ')}})));
  ASSERT_LT(fs::file_size(path), 1u << 20) << "the bomb is small as a file";
  const Read read = ReadAs(path, "epub");
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.failure, path + ": the zip entry OEBPS/c0.xhtml inflates to more than 64 MB");
  EXPECT_EQ(read.text, "");
}

TEST_F(EbookSafety, TheWholeArchiveHasALimitToo) {
  const std::string chapter = Xhtml("<p>" + std::string(400 << 10, 'x') + "</p>");
  const std::string path = Path("long.epub");
  ASSERT_TRUE(test::WriteZip(path, EpubEntries(Spine(3), {{"OEBPS/c0.xhtml", chapter},
                                                          {"OEBPS/c1.xhtml", chapter},
                                                          {"OEBPS/c2.xhtml", chapter}})));
  ZipLimits limits;
  limits.totalBytes = 1 << 20;
  const Read read = ReadAs(path, "epub", limits);
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.failure, path +
                              " inflates to more than 1 MB in all (at the zip entry "
                              "OEBPS/c2.xhtml)");
  EXPECT_TRUE(ReadAs(path, "epub").ok) << "within the default limits";
}

TEST_F(EbookSafety, TooManyEntriesFailBeforeAnyIsRead) {
  std::vector<ZipEntry> files;
  for (int i = 0; i < 10000; ++i) files.push_back({"OEBPS/f" + std::to_string(i), "x"});
  const std::string path = Path("many.epub");
  ASSERT_TRUE(test::WriteZip(path, EpubEntries(Spine(0), files)));
  const Read read = ReadAs(path, "epub");
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.failure, path +
                              " holds 10003 zip entries, more than the 10000 an e-book may "
                              "have");
}

TEST_F(EbookSafety, DamagedOrCutOffZipsFail) {
  const std::string good = Path("good.epub");
  const std::string text = Xhtml("<p>" + std::string(20000, 'y') + "z</p>");
  ASSERT_TRUE(test::WriteZip(good, EpubEntries(Spine(1), {{"OEBPS/c0.xhtml", text}})));
  ASSERT_TRUE(ReadAs(good, "epub").ok);
  const std::string bytes = test::ReadFile(good);

  std::string flipped = bytes;
  const size_t at = flipped.find("c0.xhtml") + 8 + 40;  // inside the deflated document
  flipped[at] = static_cast<char>(flipped[at] ^ 0x55);
  const struct {
    const char* name;
    std::string bytes;
    const char* cause;
  } cases[] = {
      {"cut off", bytes.substr(0, bytes.size() / 2), "is not a readable zip archive"},
      {"no central directory", bytes.substr(0, bytes.size() - 30), "is not a readable zip"},
      {"a changed byte", flipped, "the zip entry OEBPS/c0.xhtml"},
      {"not a zip at all", "plain text", "is not a readable zip archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Write("bad.epub", c.bytes);
    const Read read = ReadAs(path, "epub");
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.failure.rfind(path, 0), 0u) << read.failure;
    EXPECT_NE(read.failure.find(c.cause), std::string::npos) << read.failure;
  }
}

TEST_F(EbookSafety, TheFormatComesFromTheContent) {
  ASSERT_TRUE(test::WriteZip(Path("epub.zip"), EpubEntries(Spine(0), {})));
  ASSERT_TRUE(test::WriteZip(Path("zipped.zip"), {{"a/book.FB2", "<FictionBook/>"}}));
  ASSERT_TRUE(test::WriteZip(Path("other.zip"), {{"readme.txt", "hello"}}));
  const struct {
    const char* name;
    std::string bytes;   // empty: the zip of that name made above
    std::string format;  // the id of its row
  } cases[] = {
      {"epub.zip", "", "epub"},
      {"zipped.zip", "", "fb2-zip"},
      {"other.zip", "", "text"},
      {"book.txt", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<FictionBook>", "fb2"},
      {"subset.txt",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE FictionBook [ <!ENTITY nbsp \"&#160;\"> <!-- ]> -->\n"
       "  <!ENTITY q '>'> ]>\n<FictionBook>",
       "fb2"},
      {"page.txt", "  <!-- saved -->\n<!DOCTYPE HTML PUBLIC \"x\">\n<HTML>", "html"},
      {"page.dat", "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">", "xhtml"},
      {"page.xhtml", "<html><body/></html>", "xhtml"},
      {"utf16.htm", std::string("\xFF\xFE<\0h\0t\0m\0l\0>\0", 14), "html"},
      {"notes.html", "Some notes that mention <html> later on.", "text"},
      {"saved.htm", "\n<HEAD><TITLE>t</TITLE></HEAD><BODY>text", "html"},
      {"saved.txt", "<HEAD><TITLE>t</TITLE></HEAD><BODY>text", "text"},
      {"less.html", "< not a tag", "text"},
      {"markup.txt", "<htmlish>", "text"},
      {"broken.epub", "not a zip", "epub"},
      {"broken.fbz", "PK\x03\x04 cut", "fb2-zip"},
      {"cut.zip", "PK\x03\x04 cut", "text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.bytes.empty() ? Path(c.name) : dir_.Write(c.name, c.bytes);
    EXPECT_EQ(SniffInputFormat(path).id, c.format);
  }
  EXPECT_EQ(SniffInputFormat(Path("missing.epub")).id, std::string("text"));  // "cannot read" it
  EXPECT_EQ(SniffInputFormat(dir_.Write("empty.epub", "")).id, std::string("epub"));
  EXPECT_EQ(SniffInputFormat(Path("missing.txt")).id, std::string("text"));
}

}  // namespace
}  // namespace tavolin
