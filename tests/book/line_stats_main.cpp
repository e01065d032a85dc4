// tavolin-line-stats BOOK [FONT_DIR]: the lines of BOOK's pages as the handheld shows them, and
// how many of them start or end badly: "pages P lines L space-starts S mark-starts M
// opening-ends O hyphen-ends H" (see tests/support/line_survey.h), for bench/typeset.
#include <cstdio>
#include <string>
#include <vector>

#include "book/book_file.h"
#include "book/book_font.h"
#include "font/font_registry.h"
#include "tests/support/line_survey.h"

int main(int argc, char** argv) {
  using namespace tavolin;
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: tavolin-line-stats BOOK [FONT_DIR]\n");
    return 2;
  }
  if (argc == 3) SetFontDirectory(argv[2]);
  std::string why;
  const std::optional<CBookFile> book = CBookFile::Open(argv[1], &why);
  if (!book) {
    std::fprintf(stderr, "%s: %s\n", argv[1], why.c_str());
    return 1;
  }
  const BookFileInfo& info = book->Info();
  std::vector<std::string> pages(info.pageCount);
  for (uint32_t page = 0; page < info.pageCount; ++page) {
    if (!book->ReadPage(page, pages[page], &why)) {
      std::fprintf(stderr, "%s: %s\n", argv[1], why.c_str());
      return 1;
    }
  }
  const BookFont font = OpenBookFont(info.fontFamily, info.fontName, info.codePage);
  if (!font.font) {
    std::fprintf(stderr, "%s: %s\n", argv[1], NoFontReason(info.codePage).c_str());
    return 1;
  }
  const std::unique_ptr<PageLayout> layout = PageLayout::Create();
  layout->SetRect(0, 0, 160, 160);
  layout->SetFont(font.font);
  const test::LineStats stats = test::Survey(test::LinesOf(pages, *layout), info.codePage);
  std::printf(
      "pages %u lines %llu space-starts %llu mark-starts %llu opening-ends %llu "
      "hyphen-ends %llu\n",
      info.pageCount, static_cast<unsigned long long>(stats.lines),
      static_cast<unsigned long long>(stats.spaceStarts),
      static_cast<unsigned long long>(stats.markStarts),
      static_cast<unsigned long long>(stats.openingEnds),
      static_cast<unsigned long long>(stats.hyphenEnds));
  return 0;
}
