// PDFs read through the PDF library, end to end, on small PDFs that the test writes: the text
// of a book with running heads and page numbers, where the title comes from, the failures, and
// how a PDF is told from other files.
#include "ebook/pdf_reader.h"

#include <gtest/gtest.h>

#include "ebook/ebook_reader.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::PdfFixture;
using test::PdfLinesFrom;
using test::PdfPageLines;

struct Read {
  bool ok = false;
  std::string text;
  std::string failure;
  EbookInfo info;
};

const InputFormat& Pdf() {
  return *FindInputFormat("pdf");
}

Read ReadPath(const std::string& path, const InputFormat* format = nullptr) {
  Read read;
  read.ok = ReadEbook(
      path, format ? *format : SniffInputFormat(path), {},
      [&](std::string_view piece) {
        read.text += piece;
        return true;
      },
      read.info, &read.failure);
  return read;
}

std::string OnePage() {
  PdfFixture pdf;
  pdf.pages = {PdfLinesFrom(100, {"text"})};
  return test::MakePdf(pdf);
}

class PdfReader : public ::testing::Test {
 protected:
  Read ReadPdf(const PdfFixture& fixture, const std::string& name = "book.pdf") {
    return ReadPath(dir_.Write(name, test::MakePdf(fixture)));
  }
  test::TempDir dir_;
};

// A page with a running head and a page number at the foot.
PdfPageLines WithFurniture(PdfPageLines lines, int number) {
  lines.push_back({72, 40, 9, "The Short Book"});
  lines.push_back({290, 750, 9, "- " + std::to_string(number) + " -"});
  return lines;
}

const char kFull1[] = "It was a dark and stormy night, and the rain fell in torrents";
const char kFull2[] = "except at occasional intervals, when it was checked by a violent";

TEST_F(PdfReader, ABookWithRunningHeadsAndPageNumbers) {
  PdfFixture book;
  book.title = "The Short Book";
  book.author = "A. Writer; B. Writer";
  PdfPageLines first = {{72, 100, 16, "Chapter One"}};
  for (const test::PdfTextLine& line : PdfLinesFrom(130, {kFull1, kFull2, kFull1}))
    first.push_back(line);
  book.pages = {WithFurniture(first, 1),
                WithFurniture(PdfLinesFrom(100, {kFull2, "gust of wind.", "    The end."}), 2),
                WithFurniture(PdfLinesFrom(100, {"    Afterwards."}), 3)};
  const Read read = ReadPdf(book);
  ASSERT_TRUE(read.ok) << read.failure;
  EXPECT_EQ(read.text, "The Short Book\nA. Writer, B. Writer\n\nChapter One\n" +
                           std::string(kFull1) + " " + kFull2 + " " + kFull1 + " " + kFull2 +
                           " gust of wind.\nThe end.\nAfterwards.\n");
  EXPECT_EQ(read.info.title, "The Short Book");
  EXPECT_EQ(read.info.authors, (std::vector<std::string>{"A. Writer", "B. Writer"}));
}

TEST_F(PdfReader, TheTitleIsTheDocumentsElseTheLargestTextElseTheFileName) {
  PdfFixture book;
  book.pages = {{{72, 100, 10, "small print"}, {72, 130, 20, "Big Title"}, {72, 160, 10, "text"}}};
  EXPECT_EQ(ReadPdf(book).text, "Big Title\n\nsmall print\n\nBig Title\ntext\n");
  book.pages.insert(book.pages.begin(), PdfPageLines());
  EXPECT_EQ(ReadPdf(book, "My Notes.PDF").info.title, "My Notes");
  EbookInfo info;
  std::string failure;
  book.title = "Named";
  ASSERT_TRUE(ReadEbookInfo(dir_.Write("info.pdf", test::MakePdf(book)), Pdf(), info, &failure))
      << failure;
  EXPECT_EQ(info.title, "Named");
}

TEST_F(PdfReader, WhatCannotBeReadFailsWithOneLineAndWritesNothing) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string failure;
  };
  PdfFixture locked;
  locked.pages = {PdfLinesFrom(100, {"secret"})};
  locked.locked = true;
  PdfFixture scanned;
  scanned.pages = {{}, {}};
  PdfFixture long_;
  long_.pages.resize(kPdfMostPages + 1);
  const std::string good = OnePage();
  const Case cases[] = {
      {"a password", test::MakePdf(locked), " is protected by a password; it cannot be read"},
      {"no text", test::MakePdf(scanned), " holds no text (a scanned PDF would need OCR)"},
      {"too many pages", test::MakePdf(long_),
       " has 10001 pages, more than the 10000 that a book is read from"},
      {"damaged", "%PDF-1.4\n1 0 obj << /Type /Catalog", " is not a PDF that can be read"},
      {"cut short", good.substr(0, good.size() / 3), " is not a PDF that can be read"},
      {"a text named .pdf", "Just some notes.\n", " is not a PDF that can be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.Write("bad.pdf", c.bytes);
    const Read read = ReadPath(path);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.text, "");
    EXPECT_EQ(read.failure.rfind(path + c.failure, 0), 0u) << read.failure;
    EXPECT_EQ(read.failure.find('\n'), std::string::npos);
  }
  const Read missing = ReadPath((dir_.path() / "missing.pdf").string(), &Pdf());
  EXPECT_EQ(missing.failure.rfind("cannot read ", 0), 0u) << missing.failure;
}

TEST_F(PdfReader, APdfIsFoundByItsHeadOrItsName) {
  EXPECT_EQ(SniffInputFormat(dir_.Write("document.bin", OnePage())).id, std::string("pdf"));
  EXPECT_EQ(SniffInputFormat(dir_.Write("notes.PDF", "notes")).id, std::string("pdf"))
      << "a damaged PDF fails as one";
  EXPECT_EQ(&SniffInputFormat(dir_.Write("notes.txt", "About the %PDF-1.4 header")), &TextFormat());
  EXPECT_EQ(&SniffInputFormat(dir_.Write("notes2.txt", "%PDF-x")), &TextFormat());
}

}  // namespace
}  // namespace tavolin
