// Reading a finished book file back as tvl info and tvl page do: CBookFile::Open on arbitrary
// bytes, then the text of pages at both ends of the index and the checks of the text's end, and
// the names and the text as they are shown: converted to UTF-8 and as JSON strings, which must
// be valid UTF-8 whatever the bytes were.
//
// Input: the book file. Seeds are complete books that the program's own builder made.
#include <unistd.h>

#include <cstdio>

#include "book/book_builder.h"
#include "book/book_file.h"
#include "font/font_registry.h"
#include "model/progress_reporter.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/tvl/text_convert.h"

using namespace tavolin;
using namespace tavolin::fuzz;
namespace fs = std::filesystem;

namespace {

std::string BookPath() {
  static const std::string path = (FreshDir("books") / "case.tvl").string();
  return path;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n;
  }
  return true;
}

void CheckShown(const std::string& bytes, CodePage codePage) {
  if (!ValidUtf8(tvl::JsonString(bytes))) {
    std::fprintf(stderr, "JsonString gives invalid UTF-8\n");
    std::abort();
  }
  std::string utf8, error;
  if (tvl::ToUtf8(bytes, codePage, utf8, &error) && !ValidUtf8(utf8)) {
    std::fprintf(stderr, "ToUtf8 gives invalid UTF-8\n");
    std::abort();
  }
}

void ReadPage(const CBookFile& book, uint32_t page) {
  std::string text, error;
  if (!book.ReadPage(page, text, &error)) {
    if (error.empty()) {
      std::fprintf(stderr, "page %u failed without a reason\n", page);
      std::abort();
    }
    return;
  }
  CheckShown(text, book.Info().codePage);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    setenv("TMPDIR", FreshDir("seedtmp").c_str(), 1);
    const std::pair<CodePage, std::string> texts[] = {
        {kLatin1, ""},
        {kLatin1, "abc"},
        {kLatin1, std::string(40, 'W') + " words\r\n\tand a tab\n" + std::string(2000, 'x')},
        {kCyrillic, "\xcf\xf0\xe8\xe2\xe5\xf2 " + std::string(800, '\xe0') + "\r\n"},
    };
    for (const auto& [codePage, text] : texts) {
      const fs::path source = ScratchDir() / "source.txt";
      WriteFile(source, text);
      std::string built;
      NullProgressReporter reporter;
      BuildBookFile(source.string(), built, "Seed", codePage, codePage == kLatin1 ? "Rom" : "",
                    "latin2Normal", reporter);
      seed(ReadFile(built));
      ::unlink(built.c_str());
    }
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFile(BookPath(), Bytes(data, data + size));
  std::string error;
  std::optional<CBookFile> book = CBookFile::Open(BookPath(), &error);
  if (!book) {
    if (error.empty()) std::abort();
    return 0;
  }
  const BookFileInfo& info = book->Info();
  for (const std::string* name : {&info.bookName, &info.fontFamily, &info.fontName}) {
    CheckShown(*name, info.codePage);
  }
  // Pages at both ends of the index and one past it; a damaged index can make every page the
  // whole text, and each page opens the file and builds a reader anew,
  // so not all 65535 of them.
  const uint32_t pages = info.pageCount;
  for (uint32_t page = 0; page < std::min<uint32_t>(pages + 1, 6); ++page) ReadPage(*book, page);
  for (uint32_t page = pages > 6 ? pages - 3 : pages; page <= pages + 1; ++page) {
    ReadPage(*book, page);
  }
  book->TextEnd();
  book->PagesHoldWholeText();
  return 0;
}
