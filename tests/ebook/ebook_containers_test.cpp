// The containers of e-books: an EPUB's container and package file found however the book was
// packed, its spine's items by their media types, an FB2 zip of several books, entries that a
// Macintosh archiver adds, and zip entries that cannot be inflated here.
#include <gtest/gtest.h>
#include <zip.h>

#include <string>

#include "ebook/ebook_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_fixtures.h"

namespace tavolin {
namespace {

using test::Opf;
using test::Xhtml;
using test::ZipEntry;

struct Read {
  bool ok = false;
  std::string text;
  std::string failure;
  std::vector<std::string> warnings;
};

Read ReadZip(const test::TempDir& dir, const char* name, const std::vector<ZipEntry>& entries,
             const char* format) {
  const std::string path = (dir.path() / name).string();
  EXPECT_TRUE(test::WriteZip(path, entries));
  Read read;
  EbookInfo info;
  read.ok = ReadEbook(
      path, *FindInputFormat(format), {},
      [&](std::string_view piece) {
        read.text += piece;
        return true;
      },
      info, &read.failure);
  read.warnings = info.warnings;
  return read;
}

std::string Item(const std::string& id, const std::string& href, const std::string& type) {
  return "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"" + type + "\"/>";
}

std::string Container(const std::string& rootfiles) {
  return "<?xml version=\"1.0\"?><container version=\"1.0\" "
         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>" +
         rootfiles + "</rootfiles></container>";
}

std::string Rootfile(const std::string& path) {
  return "<rootfile full-path=\"" + path + "\" media-type=\"application/oebps-package+xml\"/>";
}

const std::string kPackage =
    Opf("<dc:title>T</dc:title>", Item("c", "c.xhtml", "application/xhtml+xml"),
        "<itemref idref=\"c\"/>");

// Media types are compared without letter case, parameters and spaces, the XML and OEB kinds
// are documents too, and every item that is skipped is named.
TEST(EbookContainers, SpineItemsAreReadByTheirMediaTypes) {
  const char* readTypes[] = {"Application/XHTML+XML",
                             "application/xhtml+xml; charset=utf-8",
                             " application/xhtml+xml",
                             "text/xml",
                             "application/xml",
                             "text/x-oeb1-document",
                             "TEXT/HTML"};
  std::string manifest, spine, text = "T\n\n";
  std::vector<ZipEntry> files;
  for (size_t i = 0; i < std::size(readTypes); ++i) {
    const std::string id = "c" + std::to_string(i);
    manifest += Item(id, id + ".xhtml", readTypes[i]);
    spine += "<itemref idref=\" " + id + "\n\"/>";  // ids are trimmed
    files.push_back({"OEBPS/" + id + ".xhtml", Xhtml("<p>" + id + "</p>")});
    text += id + "\n";
  }
  manifest += Item("colon", "ch:1.xhtml", "application/xhtml+xml") +
              Item("png", "i.png", "image/png") + Item("css", "s.css", "text/css");
  spine +=
      "<itemref idref=\"colon\"/><itemref idref=\"png\"/><itemref idref=\"gone\"/>"
      "<itemref idref=\"css\"/>";
  files.push_back({"OEBPS/ch:1.xhtml", Xhtml("<p>a name with a colon</p>")});
  test::TempDir dir;
  const Read read =
      ReadZip(dir, "book.epub",
              test::EpubEntries(Opf("<dc:title>T</dc:title>", manifest, spine), files), "epub");
  ASSERT_TRUE(read.ok) << read.failure;
  EXPECT_EQ(read.text, text + "a name with a colon\n");
  const std::string path = (dir.path() / "book.epub").string();
  EXPECT_EQ(read.warnings,
            (std::vector<std::string>{
                path + ": the spine's item i.png (image/png) is not a document and is skipped "
                       "(and 1 more like it)",
                path + ": the spine's item \"gone\" is no item of the manifest and is skipped"}));
}

// 600,000 missing documents were 600,000 warning lines (and a minute of looking each up).
TEST(EbookContainers, RepeatedWarningsAreOneLineWithACount) {
  std::string manifest = Item("c", "c.xhtml", "application/xhtml+xml"),
              spine = "<itemref idref=\"c\"/>";
  for (int i = 0; i < 3000; ++i) {
    const std::string id = "m" + std::to_string(i);
    manifest += Item(id, id + ".xhtml", "application/xhtml+xml");
    spine += "<itemref idref=\"" + id + "\"/>";
  }
  test::TempDir dir;
  const Read read = ReadZip(dir, "book.epub",
                            test::EpubEntries(Opf("<dc:title>T</dc:title>", manifest, spine),
                                              {{"OEBPS/c.xhtml", Xhtml("<p>kept</p>")}}),
                            "epub");
  ASSERT_TRUE(read.ok) << read.failure;
  EXPECT_EQ(read.text, "T\n\nkept\n");
  ASSERT_EQ(read.warnings.size(), 1u);
  EXPECT_EQ(read.warnings[0], (dir.path() / "book.epub").string() +
                                  ": the spine's document OEBPS/m0.xhtml is not in the book and "
                                  "is skipped (and 2999 more like it)");
}

TEST(EbookContainers, ThePackageFileIsFoundHoweverTheBookWasPacked) {
  const ZipEntry mimetype = {"mimetype", "application/epub+zip", true};
  const ZipEntry chapter = {"OEBPS/c.xhtml", Xhtml("<p>Text</p>")};
  const struct {
    const char* name;
    std::vector<ZipEntry> entries;
    std::string warningOrFailure;  // a part of the one warning, or of the failure
    bool reads;
  } cases[] = {
      {"a second rootfile when the first is missing",
       {mimetype,
        {"META-INF/container.xml",
         Container(Rootfile("gone/content.opf") + Rootfile("OEBPS/content.opf"))},
        {"OEBPS/content.opf", kPackage},
        chapter},
       "the package file gone/content.opf that its container names is missing; "
       "OEBPS/content.opf is read",
       true},
      {"the book zipped with its folder, as Debian's manuals are",
       {{"epub/mimetype", "application/epub+zip"},
        {"epub/META-INF/container.xml", Container(Rootfile("OEBPS/content.opf"))},
        {"epub/OEBPS/content.opf", kPackage},
        {"epub/OEBPS/c.xhtml", Xhtml("<p>Text</p>")}},
       "its META-INF/container.xml is missing; the book is read from "
       "epub/META-INF/container.xml",
       true},
      {"no container at all",
       {mimetype, {"OEBPS/content.opf", kPackage}, chapter},
       "the zip holds no META-INF/container.xml; the package file OEBPS/content.opf is read",
       true},
      {"a package path with ..",
       {mimetype,
        {"META-INF/container.xml", Container(Rootfile("../content.opf"))},
        {"content.opf", kPackage},
        chapter},
       ": META-INF/container.xml names the package file ../content.opf, which lies outside the "
       "book",
       false},
      {"an absolute package path",
       {mimetype,
        {"META-INF/container.xml", Container(Rootfile("/OEBPS/content.opf"))},
        {"OEBPS/content.opf", kPackage},
        chapter},
       "names the package file /OEBPS/content.opf, which lies outside the book",
       false},
      {"nothing to read",
       {mimetype, chapter},
       ": the zip entry META-INF/container.xml is missing, and no package file (.opf) is in the "
       "zip",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const Read read = ReadZip(dir, "book.epub", c.entries, "epub");
    if (!c.reads) {
      EXPECT_FALSE(read.ok);
      EXPECT_NE(read.failure.find(c.warningOrFailure), std::string::npos) << read.failure;
      EXPECT_EQ(read.text, "");
      continue;
    }
    ASSERT_TRUE(read.ok) << read.failure;
    EXPECT_EQ(read.text, "T\n\nText\n");
    ASSERT_EQ(read.warnings.size(), 1u);
    EXPECT_NE(read.warnings[0].find(c.warningOrFailure), std::string::npos) << read.warnings[0];
  }
}

std::string Fb2(const std::string& title, const std::string& text) {
  return "<?xml version=\"1.0\"?><FictionBook><description><title-info><book-title>" + title +
         "</book-title><author><first-name>A</first-name><last-name>" + title +
         "</last-name></author></title-info></description><body><section><p>" + text +
         "</p></section></body></FictionBook>";
}

// Only the first book of a zip of three was read, and a Macintosh archiver's "._" companion
// listed first failed the whole.
TEST(EbookContainers, AnFb2ZipGivesAllItsBooksInOrder) {
  test::TempDir dir;
  const std::vector<ZipEntry> entries = {{"__MACOSX/._one.fb2", std::string("\0\5\26\7", 4)},
                                         {"one.fb2", Fb2("One", "first")},
                                         {"._two.fb2", "junk"},
                                         {"two.fb2", Fb2("Two", "second")},
                                         {"notes.txt", "not a book"},
                                         {"three.fb2", Fb2("Three", "third")}};
  const std::string path = (dir.path() / "three.fb2.zip").string();
  ASSERT_TRUE(test::WriteZip(path, entries));
  EXPECT_EQ(SniffInputFormat(path).id, std::string("fb2-zip"));
  const Read read = ReadZip(dir, "three.fb2.zip", entries, "fb2-zip");
  ASSERT_TRUE(read.ok) << read.failure;
  EXPECT_EQ(read.text, "One\nA One\n\nfirst\n\nTwo\nA Two\nsecond\n\nThree\nA Three\nthird\n");
  EXPECT_EQ(read.warnings, std::vector<std::string>{});

  const std::string companions = (dir.path() / "mac.zip").string();
  ASSERT_TRUE(test::WriteZip(companions, {{"__MACOSX/._a.fb2", "x"}, {"b/._c.fb2", "y"}}));
  EXPECT_EQ(SniffInputFormat(companions).id, std::string("text"));
}

// An entry compressed by a method this libzip lacks failed as "Compression method not
// supported"; the message now says which and what to do. (Where libzip has LZMA, it reads.)
TEST(EbookContainers, AnEntryOfAMethodLibzipLacksIsNamed) {
  if (zip_compression_method_supported(ZIP_CM_LZMA, 0)) GTEST_SKIP() << "this libzip inflates LZMA";
  test::TempDir dir;
  const std::string path = (dir.path() / "book.fb2.zip").string();
  ASSERT_TRUE(test::WriteZip(path, {{"book.fb2", Fb2("B", "text"), true}}));
  // The method field of the local header (at 8) and of the central directory entry (at 10).
  std::string bytes = test::ReadFile(path);
  const size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  bytes[8] = bytes[central + 10] = ZIP_CM_LZMA;
  dir.Write("book.fb2.zip", bytes);
  const Read read = [&] {
    Read r;
    EbookInfo info;
    r.ok = ReadEbook(
        path, *FindInputFormat("fb2-zip"), {}, [](std::string_view) { return true; }, info,
        &r.failure);
    return r;
  }();
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.failure, path +
                              ": the zip entry book.fb2 is compressed with LZMA, which this "
                              "system's libzip cannot inflate; pack the book again with Deflate");
}

}  // namespace
}  // namespace tavolin
