// The encoding of a markup document: what it declares, unless that is unknown or does not fit
// its bytes (then the detector's guess, with a warning), and what the user names above all.
#include "ebook/markup_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "ebook/ebook_reader.h"
#include "tests/support/recode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_fixtures.h"

namespace tavolin {
namespace {

const char kRussian[] =
    "Все счастливые семьи похожи друг на друга, каждая несчастливая семья несчастлива "
    "по-своему. Всё смешалось в доме Облонских.";

std::string Fb2(const std::string& declaration) {
  return declaration +
         "<FictionBook><description><title-info><book-title>Книга</book-title></title-info>"
         "</description><body><section><p>" +
         kRussian + "</p></section></body></FictionBook>";
}

std::string Declared(const char* encoding) {
  return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n";
}

std::string Cp1251(const std::string& text) {
  return test::Recode(text, "UTF-8", "CP1251");
}

struct Case {
  const char* name;
  std::string file;  // its name tells the format
  std::string bytes;
  std::string named;    // the user's --input-encoding
  std::string warning;  // a part of the one warning expected; empty: none
};

TEST(MarkupEncoding, ADeclarationThatDoesNotFitGivesWayToTheDetector) {
  const std::string book = std::string("Книга\n\n") + kRussian + "\n";
  const std::string page = std::string("<html><head><meta charset=\"utf-8\"><title>Книга</title>") +
                           "</head><body><p>" + kRussian + "</p></body></html>";
  const Case cases[] = {
      {"declared UTF-8, written in CP1251", "a.fb2", Cp1251(Fb2(Declared("UTF-8"))), "",
       "a.fb2: its declared encoding utf-8 does not fit its bytes (108 of its 108 bytes above 127 "
       "are no character of utf-8); it was read as WINDOWS-1251, the character-set detector's "
       "guess"},
      {"no declaration, CP1251", "a.fb2", Cp1251(Fb2("")), "",
       "it declares no encoding and is not UTF-8"},
      {"win-1251 for windows-1251", "a.fb2", Cp1251(Fb2(Declared("win-1251"))), "", ""},
      {"unicode, in one byte a character", "a.fb2", Cp1251(Fb2(Declared("unicode"))), "",
       "its declared encoding unicode does not fit its bytes"},
      {"ASCII with CP1251 bytes", "a.fb2", Cp1251(Fb2(Declared("ASCII"))), "",
       "its declared encoding ascii does not fit its bytes"},
      {"an encoding nobody knows", "a.fb2", Cp1251(Fb2(Declared("x-cyr-old"))), "",
       "its declared encoding x-cyr-old is unknown; it was read as WINDOWS-1251"},
      {"the user's encoding over the declaration", "a.fb2",
       test::Recode(Fb2(Declared("windows-1251")), "UTF-8", "KOI8-R"), "KOI8-R", ""},
      {"a page whose meta charset lies", "a.html", Cp1251(page), "",
       "a.html: its declared encoding utf-8 does not fit its bytes"},
      {"the user's encoding over the page's", "a.html", test::Recode(page, "UTF-8", "KOI8-R"),
       "KOI8-R", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir.Write(c.file, c.bytes);
    std::string text, failure;
    EbookInfo info;
    EbookReadOptions options;
    options.encoding = c.named;
    ASSERT_TRUE(ReadEbook(
        path, SniffInputFormat(path), options,
        [&](std::string_view piece) {
          text += piece;
          return true;
        },
        info, &failure))
        << failure;
    EXPECT_EQ(text, book);
    if (c.warning.empty()) {
      EXPECT_TRUE(info.warnings.empty()) << info.warnings[0];
    } else {
      ASSERT_EQ(info.warnings.size(), 1u);
      EXPECT_NE(info.warnings[0].find(c.warning), std::string::npos) << info.warnings[0];
      EXPECT_EQ(info.warnings[0].rfind(path, 0), 0u) << info.warnings[0];
    }
  }
}

// One broken character in a book of the declared encoding is that character only.
TEST(MarkupEncoding, AFewBadBytesKeepTheDeclaredEncoding) {
  const DecodedMarkup decoded =
      DecodeMarkup(Declared("UTF-8") + "<p>" + kRussian + "\xD0</p><p>" + kRussian + "</p>", "",
                   MarkupKind::kXml);
  EXPECT_EQ(decoded.encoding, "utf-8");  // as declared
  EXPECT_EQ(decoded.warning, "");
  EXPECT_NE(decoded.text.find(std::string(kRussian) + "\uFFFD</p>"), std::string::npos);
}

// Markup of two or four bytes a character shows itself by its zero bytes, without a mark.
TEST(MarkupEncoding, WideEncodingsAreFoundWithoutAByteOrderMark) {
  const std::string xml = Declared("UTF-16") + "<p>Ünïcödé &amp; more</p>";
  for (const char* encoding : {"UTF-16BE", "UTF-16LE", "UTF-32BE", "UTF-32LE"}) {
    SCOPED_TRACE(encoding);
    const DecodedMarkup decoded =
        DecodeMarkup(test::Recode(xml, "UTF-8", encoding), "", MarkupKind::kXml);
    EXPECT_EQ(decoded.encoding, encoding);
    EXPECT_EQ(decoded.text, xml);
  }
}

// The detector reads a sample of the parts that hold letters beyond ASCII, wherever they are:
// here past a megabyte of plain markup.
TEST(MarkupEncoding, TheDetectorsSampleFindsTheLettersFarIntoTheDocument) {
  std::string page = "<html><body>";
  for (int i = 0; i < 60'000; ++i) page += "<p>plain words</p>\n";
  for (int i = 0; i < 50; ++i) page += std::string("<p>") + kRussian + "</p>\n";
  page += "</body></html>";
  ASSERT_GT(page.size(), 1u << 20);
  EXPECT_EQ(HtmlEncoding(Cp1251(page)), "WINDOWS-1251");
}

// A chapter that neither parser read vanished from the book without a word: UTF-16 without a
// mark is found by its zero bytes (here with a raw "&", which only the HTML parser takes), and
// a chapter that holds nothing readable is named.
TEST(MarkupEncoding, EveryChapterIsReadOrNamed) {
  test::TempDir dir;
  const std::string chapter = test::Xhtml("<p>Tom & Jerry</p>");
  std::string manifest, spine;
  for (const char* id : {"a", "b", "c", "d"}) {
    manifest += std::string("<item id=\"") + id + "\" href=\"" + id +
                ".xhtml\" media-type=\"application/xhtml+xml\"/>";
    spine += std::string("<itemref idref=\"") + id + "\"/>";
  }
  const std::string path = (dir.path() / "book.epub").string();
  ASSERT_TRUE(test::WriteZip(
      path, test::EpubEntries(test::Opf("<dc:title>T</dc:title>", manifest, spine),
                              {{"OEBPS/a.xhtml", test::Recode(chapter, "UTF-8", "UTF-16BE")},
                               {"OEBPS/b.xhtml", test::Recode(chapter, "UTF-8", "UTF-32LE")},
                               {"OEBPS/c.xhtml", " \n "},
                               {"OEBPS/d.xhtml", chapter}})));
  std::string text, failure;
  EbookInfo info;
  ASSERT_TRUE(ReadEbook(
      path, *FindInputFormat("epub"), {},
      [&](std::string_view piece) {
        text += piece;
        return true;
      },
      info, &failure))
      << failure;
  EXPECT_EQ(text, "T\n\nTom & Jerry\nTom & Jerry\nTom & Jerry\n");
  ASSERT_EQ(info.warnings.size(), 1u);
  EXPECT_EQ(info.warnings[0], path +
                                  ": the spine's document OEBPS/c.xhtml holds nothing that reads "
                                  "as XHTML or HTML and is skipped");
}

}  // namespace
}  // namespace tavolin
