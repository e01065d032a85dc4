// PDF reading on arbitrary input: the input as a PDF file read through the PDF library, and the
// input as pages of positioned words made into lines, furniture dropped and paragraphs joined
// without the library. Every read must return; a text it gives must be valid UTF-8, with no
// two empty lines in a row, no line with a space at either end and no empty line at its end.
//
// Input: the mode byte (even: a PDF file; odd: boxes), then the PDF's bytes, or boxes (x0, top,
// width, height as u16 in tenths of a point, the font size as u8 in tenths of a point plus 1, a
// flags byte whose bit 0 is a space after and whose bits 1-3, all set, start a new page, then
// the text: a u16 count, modulo 9, and that many bytes).
#include <cstdlib>
#include <string>

#include "ebook/ebook_reader.h"
#include "ebook/pdf_furniture.h"
#include "ebook/pdf_paragraphs.h"
#include "platform/text_codec.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/pdf_fixtures.h"

using namespace tavolin;
using namespace tavolin::fuzz;
namespace fs = std::filesystem;

namespace {

void CheckText(const std::string& text) {
  if (!IsValidUtf8(text)) std::abort();
  if (text.find("\n\n\n") != std::string::npos || text.find(" \n") != std::string::npos ||
      text.find("\n ") != std::string::npos || text.rfind(" ", 0) == 0)
    std::abort();
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0) std::abort();
}

std::vector<PdfPage> Boxes(InputReader& in) {
  std::vector<PdfPage> pages(1);
  pages.back().width = 612;
  pages.back().height = 792;
  while (in.Left() > 0 && pages.size() < 64) {
    PdfBox box;
    box.x0 = in.U16() / 10.0;
    box.top = in.U16() / 10.0;
    box.x1 = box.x0 + in.U16() / 10.0;
    box.bottom = box.top + in.U16() / 10.0;
    box.size = in.U8() / 10.0 + 1;
    const uint8_t flags = in.U8();
    box.spaceAfter = (flags & 1) != 0;
    const Bytes text = in.Chunk(8);
    box.text.assign(text.begin(), text.end());
    if ((flags & 0x0E) == 0x0E) {
      pages.push_back(pages.back());
      pages.back().boxes.clear();
    }
    pages.back().boxes.push_back(std::move(box));
  }
  return pages;
}

void ReadBoxes(InputReader& in) {
  std::vector<PdfLine> lines;
  const std::vector<PdfPage> pages = Boxes(in);
  for (size_t i = 0; i < pages.size(); ++i) {
    std::vector<PdfLine> more = PageLines(pages[i], static_cast<int>(i));
    lines.insert(lines.end(), more.begin(), more.end());
  }
  DropPageFurniture(lines);
  std::string text;
  CTextWriter writer([&](std::string_view piece) {
    text += piece;
    return true;
  });
  WriteParagraphs(lines, writer);
  writer.Finish();
  CheckText(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    test::PdfFixture book;
    book.title = "T";
    book.pages = {
        test::PdfLinesFrom(100, {"A line of the text that fills it to the right", "end."}),
        test::PdfLinesFrom(100, {"high-", "power \xAD"})};
    book.pages[1].push_back({72, 40, 9, "Head"});
    book.pages[1].push_back({300, 750, 9, "- 2 -"});
    Bytes bytes = {0};
    Append(bytes, ToBytes(test::MakePdf(book)));
    seed(bytes);
    Bytes boxes = {1};
    for (int i = 0; i < 6; ++i) {
      for (const int value : {720, 1000 + 120 * i, 200, 90}) AppendLe16(boxes, value);
      Append(boxes, {90, 1});
      AppendLe16(boxes, 4);
      Append(boxes, ToBytes("word"));
    }
    seed(boxes);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  if (in.U8() % 2 == 1) {
    ReadBoxes(in);
    return 0;
  }
  const fs::path path = FreshDir("pdf") / "book.pdf";
  WriteFile(path, in.Rest());
  std::string text;
  EbookInfo info;
  const bool ok = ReadEbook(
      path.string(), *FindInputFormat("pdf"), {},
      [&](std::string_view piece) {
        text += piece;
        return true;
      },
      info, nullptr);
  if (ok) CheckText(text);
  return 0;
}
