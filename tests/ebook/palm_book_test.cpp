// MOBI books, PalmDoc texts, other Palm databases, TXTZ and HTMLZ: one small fixture per rule,
// made by the test, with the whole text it must give or the failure it must fail with.
#include <gtest/gtest.h>

#include <functional>

#include "ebook/ebook_reader.h"
#include "ebook/palmdoc_reader.h"
#include "tests/support/palm_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_fixtures.h"

namespace tavolin {
namespace {

using test::MobiBook;
using test::MobiBytes;
using test::PalmDocBytes;
using test::ZipEntry;

using Maker = std::function<std::string(const test::TempDir&)>;

Maker File(const std::string& name, const std::string& bytes) {
  return [=](const test::TempDir& dir) { return dir.Write(name, bytes); };
}

Maker Zip(const std::string& name, const std::vector<ZipEntry>& entries) {
  return [=](const test::TempDir& dir) {
    const std::string path = (dir.path() / name).string();
    EXPECT_TRUE(test::WriteZip(path, entries));
    return path;
  };
}

MobiBook Mobi(const std::string& body, std::vector<std::pair<uint32_t, std::string>> exth = {
                                           {503, "The Title"}, {100, "Ann Author"}}) {
  MobiBook book;
  book.html = "<html><head><guide></guide></head><body>" + body + "</body></html>";
  book.exth = std::move(exth);
  return book;
}

MobiBook Kf8(const std::string& body, const std::string& css) {
  MobiBook book = Mobi("");
  book.kf8 = true;
  book.html =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/"
      "xhtml\"><head><title>x</title><link href=\"kindle:flow:0001?mime=text/css\" "
      "rel=\"stylesheet\" type=\"text/css\"/></head><body>" +
      body + "</body></html>";
  book.css = css;
  return book;
}

std::string Opf(const std::string& metadata) {
  return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
         "version=\"2.0\">" +
         metadata + "<manifest/><spine/></package>";
}

const char kOebMetadata[] =
    "<metadata><dc-metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:Title>Old Form"
    "</dc:Title><dc:Creator>First Writer</dc:Creator><dc:Creator>Second Writer</dc:Creator>"
    "</dc-metadata></metadata>";

struct Case {
  const char* name;
  Maker make;
  const char* format;     // the id of its row
  std::string text;       // the whole text, when it reads
  std::string failure{};  // a part of the failure, when it fails
  std::string title{};    // the title, when it is to be checked
};

std::vector<Case> Cases() {
  MobiBook cp1252 = Mobi("<p>Caf\xE9 cr\xE8me</p>", {{100, "Zo\xEB"}});
  cp1252.encoding = 1252;
  cp1252.fullName =
      "Full \xC9"
      "dition";
  MobiBook protectedBook = Mobi("<p>secret</p>");
  protectedBook.encryption = 2;
  MobiBook stored = Mobi("<p>Stored text</p>", {});
  stored.compressed = false;
  stored.name = "Stored_Name";
  std::string longText;
  for (int i = 0; i < 3000; ++i) longText += "Paragraph " + std::to_string(i) + " of the book.\n";
  const std::string cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0\r\n";  // CP1251
  std::string corrupt = MobiBytes(Mobi("<p>x</p>"));
  corrupt.replace(78 + 8, 4, "\x7F\xFF\xFF\xFF");  // the second record starts past the end
  std::string huge = MobiBytes(Mobi("<p>x</p>"));
  huge.replace(78 + 8 * 3 + 2 + 4, 4, std::string("\x10\0\0\0", 4));  // 256 MB of text declared
  // PalmDoc's header (compressed, 10 bytes in one record of 4096), then a record whose first
  // step copies from before its start.
  const std::string damaged = test::PalmDatabaseBytes(
      "d", "TEXt", "REAd",
      {std::string("\0\x02\0\0\0\0\0\x0A\0\x01\x10\0\0\0\0\0", 16), "ab\x80\x19"});
  // An index whose one record of entries holds 2 of the 5 it declares: libmobi would read the
  // 3 it never filled.
  MobiBook unsound = Kf8("<p>x</p>", "p{}");
  std::string meta = "INDX" + std::string(52, '\0');
  meta[7] = 56;  // the header's length
  meta[27] = 1;  // one record of entries
  meta[39] = 5;  // 5 entries in all
  std::string entries = "INDX" + std::string(24, '\0');
  entries[23] = 28;  // the offsets of the entries at byte 28
  entries[27] = 2;   // 2 entries
  entries += "IDXT" + std::string(4, '\0');
  unsound.index = {meta, entries};
  std::string palmBook = PalmDocBytes("p", "x");
  palmBook.replace(60, 8, "PNRdPPrs");
  return {
      {"MobiTitleAuthorsAndPageBreaks",
       File("book.mobi",
            MobiBytes(Mobi("<p>One</p><mbp:pagebreak/>Two<mbp:pagebreak/><h2>Three</h2>",
                           {{503, "The Title"}, {100, "Ann Author"}, {100, "Bo Second"}}))),
       "mobi", "The Title\nAnn Author, Bo Second\n\nOne\nTwo\n\nThree\n"},
      {"MobiOfCp1252WithFullNameForTitle", File("book.azw", MobiBytes(cp1252)), "mobi",
       "Full \xC3\x89"
       "dition\nZo\xC3\xAB\n\nCaf\xC3\xA9 cr\xC3\xA8me\n"},
      {"StoredMobiNamedByItsDatabase", File("book.prc", MobiBytes(stored)), "mobi",
       "Stored_Name\n\nStored text\n"},
      {"Kf8WithItsStylesheet",
       File("book.azw3",
            MobiBytes(Kf8("<p>Son of man,<span class=\"n\">20</span>go</p>"
                          "<p class=\"gone\">hidden</p><p>Note.<a epub:type=\"noteref\""
                          " xmlns:epub=\"http://www.idpf.org/2007/ops\">1</a></p>",
                          ".n { float: right } p.gone {display:none}"))),
       "mobi", "The Title\nAnn Author\n\nSon of man, 20 go\nNote.[1]\n"},
      {"Kf8WithAnIndexThatDoesNotAddUpFails", File("book.azw3", MobiBytes(unsound)), "mobi", "",
       "its index of the book's parts does not fit its records"},
      {"MobiWithDrmIsRefused", File("book.mobi", MobiBytes(protectedBook)), "mobi", "",
       "is protected by DRM (encryption type 2)"},
      {"MobiWithARecordOutsideTheFileFails", File("book.mobi", corrupt), "mobi", "",
       "a record lies outside the file"},
      {"MobiNamedFileThatIsNoDatabaseFails", File("book.mobi", "plain words"), "mobi", "",
       "is not a MOBI book"},
      {"PalmDocGivesItsBytes", File("book.pdb", PalmDocBytes("Long_Book", longText)), "palmdoc",
       longText, "", "Long Book"},
      {"StoredPalmDocFoundWithoutItsExtension",
       File("book.bin", PalmDocBytes("\xCA\xED\xE8\xE3\xE0", cyrillic, false)), "palmdoc", cyrillic,
       "", "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0"},
      {"MobiDeclaringTooMuchTextFails", File("book.mobi", huge), "mobi", "",
       "declares more than 64 MB of text"},
      {"DamagedPalmDocFails", File("book.pdb", damaged), "palmdoc", "",
       "is damaged: its text record 1 does not decompress"},
      {"EReaderPdbIsRefusedByName", File("book.pdb", palmBook), "pdb", "",
       "is an eReader PDB, which is not read"},
      {"TxtzGivesItsBytes",
       Zip("book.txtz", {{"index.txt", cyrillic}, {"metadata.opf", Opf(kOebMetadata)}}), "txtz",
       cyrillic, "", "Old Form"},
      {"HtmlzWithOpfAndStylesheet",
       Zip("book.zip",
           {{"index.html",
             "<html><head><title>Page</title><link rel=\"stylesheet\" href=\"style.css\"></head>"
             "<body><p class=\"x\">gone</p><ol start=\"4\"><li>four<li>five</ol></body></html>"},
            {"style.css", ".x{display:none}"},
            {"metadata.opf",
             Opf("<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Zipped"
                 "</dc:title><dc:creator>Z Writer</dc:creator></metadata>")}}),
       "htmlz", "Zipped\nZ Writer\n\n4. four\n5. five\n"},
      {"TxtzWithoutText", Zip("book.txtz", {{"metadata.opf", Opf(kOebMetadata)}}), "txtz", "",
       "the zip holds no text"},
  };
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class PalmAndZipBooks : public ::testing::TestWithParam<Case> {};

TEST_P(PalmAndZipBooks, ReadAsTheRulesSay) {
  const Case& c = GetParam();
  test::TempDir dir;
  const std::string path = c.make(dir);
  const InputFormat& format = SniffInputFormat(path);
  ASSERT_STREQ(format.id, c.format);
  std::string text, failure;
  EbookInfo info;
  const bool ok = ReadEbook(
      path, format, {},
      [&](std::string_view piece) {
        text += piece;
        return true;
      },
      info, &failure);
  if (!c.failure.empty()) {
    EXPECT_FALSE(ok);
    EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
    EXPECT_NE(failure.find(path), std::string::npos) << failure;
    return;
  }
  ASSERT_TRUE(ok) << failure;
  EXPECT_EQ(text, c.text);
  if (!c.title.empty()) {
    EXPECT_EQ(info.title, c.title);
  }
  EbookInfo only;
  ASSERT_TRUE(ReadEbookInfo(path, format, only, &failure)) << failure;
  EXPECT_EQ(only.title, info.title);
  EXPECT_EQ(only.authors, info.authors);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PalmAndZipBooks, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The readers keep to the limits they are given: a file larger than the whole, a text larger
// than an entry, a zip of more entries.
TEST(PalmAndZipBookLimits, AreKept) {
  test::TempDir dir;
  std::string text(3 * 4096, 'x');
  const std::string mobi = dir.Write("book.mobi", MobiBytes(Mobi("<p>" + text + "</p>")));
  const std::string palmDoc = dir.Write("book.pdb", PalmDocBytes("p", text));
  const std::string txtz = (dir.path() / "book.txtz").string();
  ASSERT_TRUE(test::WriteZip(txtz, {{"index.txt", text}, {"metadata.opf", Opf(kOebMetadata)}}));
  const struct {
    const char* name;
    std::string path;
    ZipLimits limits;
    const char* failure;
  } cases[] = {
      {"MOBI file", mobi, {.totalBytes = 1000}, "is larger than"},
      {"MOBI text", mobi, {.entryBytes = 8192}, "declares more than"},
      {"PalmDoc file", palmDoc, {.totalBytes = 100}, "is larger than"},
      {"PalmDoc text", palmDoc, {.entryBytes = 5000}, "declares more than"},
      {"TXTZ entry", txtz, {.entryBytes = 5000}, "book.txtz"},
      {"TXTZ entries", txtz, {.entries = 1}, "book.txtz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EbookReadOptions options;
    options.limits = c.limits;
    EbookInfo info;
    std::string failure;
    EXPECT_FALSE(ReadEbook(
        c.path, SniffInputFormat(c.path), options, [](std::string_view) { return true; }, info,
        &failure));
    EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
  }
}

// PalmDoc's compression of a text decompresses to the text: copies of every length and
// distance, spaces joined to letters, and bytes that need a literal run.
TEST(PalmDocCompression, DecompressesWhatWasCompressed) {
  std::string text;
  for (int i = 0; i < 4096; ++i)
    text += static_cast<char>(i % 7 == 0 ? ' ' : i % 5 == 0 ? 0x80 + i % 100 : 'a' + i % 13);
  text += "the the the the tail \x01\x08 end";
  for (size_t size : {size_t{0}, size_t{1}, size_t{3}, size_t{4096}, text.size()}) {
    SCOPED_TRACE(size);
    const std::string piece = text.substr(0, size);
    std::string out = "before";
    ASSERT_TRUE(InflatePalmDocRecord(test::PalmDocCompressed(piece), 1 << 20, out));
    EXPECT_EQ(out, "before" + piece);
  }
  std::string out;
  EXPECT_FALSE(
      InflatePalmDocRecord("\x05"
                           "abc",
                           1 << 20, out))
      << "a literal run past the end";
  EXPECT_FALSE(InflatePalmDocRecord("a\x80", 1 << 20, out)) << "half a copy";
  EXPECT_FALSE(InflatePalmDocRecord(test::PalmDocCompressed(text), 100, out)) << "past the limit";
}

}  // namespace
}  // namespace tavolin
