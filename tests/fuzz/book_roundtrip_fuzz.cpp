// A text file of arbitrary bytes built into a book (encoder, page builder, page layout) and
// read back page by page: the pages, in order, must give the text again (all of it when the
// pages hold the whole text, else a beginning of it), and the build must succeed. The page
// index, laid out while the text was encoded, must be the one that laying the decoded text out
// again gives.
//
// Input: code page byte, font byte (default font, "QZInternal"/"small", "Rom"/"cyrillicNormal",
// the GB2312 glyph file, a "QZF0" file with narrow glyphs, or one whose glyphs are taller than
// the screen), then the text.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "book/book_builder.h"
#include "book/book_file.h"
#include "book/file_region_stream.h"
#include "book/huffman_reader.h"
#include "font/font_registry.h"
#include "font/gb2312_font.h"
#include "model/progress_reporter.h"
#include "platform/binary_file.h"
#include "tests/book/decoded_pages.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tavolin;
using namespace tavolin::fuzz;
namespace fs = std::filesystem;

namespace {

struct FontChoice {
  const char* family;
  const char* name;
};
constexpr FontChoice kFonts[] = {
    {"", ""},
    {"QZInternal", "small"},
    {"Rom", "cyrillicNormal"},
    {"GB2312X16", "GB2312X16.fft"},
    {"QZExternal", "narrow.fnt"},
    {"QZExternal", "tall.fnt"},
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

Bytes Qzf0(uint8_t height, int widthModulus) {
  Bytes file = ToBytes(std::string("QZF0\0\0\0\0", 8));
  AppendLe16(file, 4);
  for (int code = 0; code < 256; ++code) {
    Append(file, {static_cast<uint8_t>(code % widthModulus), 0, height, 0});
  }
  return file;
}

fs::path g_source;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    const std::string texts[] = {
        "",
        "abc",
        "Two lines\r\nof text\n\tand a tab, then " + std::string(200, 'W'),
        "\xb0\xa1\xb0\xa2 GB2312 \xa1\xa1\xff\xfe\xb0",
        std::string(3000, '\n'),
    };
    uint8_t font = 0;
    for (const std::string& text : texts) {
      Bytes input = {static_cast<uint8_t>(font % 4), font};
      Append(input, ToBytes(text));
      seed(input);
      ++font;
    }
  });
  const fs::path fonts = FreshDir("font");
  WriteFile(fonts / "GB2312X16.fft", Bytes{});
  if (::truncate((fonts / "GB2312X16.fft").c_str(), kGb2312GlyphFileSize) != 0) std::abort();
  WriteFile(fonts / "narrow.fnt", Qzf0(9, 5));  // widths 0..4, some glyphs with no width
  WriteFile(fonts / "tall.fnt", Qzf0(200, 7));
  SetFontDirectory(fonts.string());
  if (::chdir(FreshDir("cwd").c_str()) != 0) std::abort();
  setenv("TMPDIR", FreshDir("tmp").c_str(), 1);
  g_source = ScratchDir() / "source.txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  const CodePage codePage = in.U8() % 4;
  const FontChoice font = kFonts[in.U8() % std::size(kFonts)];
  const Bytes bytes = in.Rest();
  const std::string text(bytes.begin(), bytes.end());
  WriteFile(g_source, text);

  std::string built, failure;
  NullProgressReporter reporter;
  const bool ok = BuildBookFile(g_source.string(), built, "Round trip", codePage, font.family,
                                font.name, reporter, &failure);
  if (!ok) Fail("the build failed: " + failure);
  // The pages laid out while the text was encoded are those of the text decoded back.
  const Bytes builtBytes = ReadFile(built);
  const std::string mismatch =
      test::DecodedPagesMismatch(std::string(builtBytes.begin(), builtBytes.end()));
  if (!mismatch.empty()) Fail(mismatch);
  std::string error;
  std::optional<CBookFile> book = CBookFile::Open(built, &error);
  if (!book) Fail("the built book does not open: " + error);
  const BookFileInfo& info = book->Info();
  if (info.status != kStatusComplete || info.pageIndex.size() != info.pageCount + 1u) {
    Fail("the built book is not complete");
  }
  if (info.pageIndex[0] != MakePagePosition(8, info.sectionOffset + kCodeTableSize)) {
    Fail("the first page does not start at the stream");
  }
  // The pages through one reader, each ending exactly where the next entry of the index
  // says; ReadPage, which opens the book afresh for every page, for a few of them.
  int err = 0;
  UniqueFd fd = OpenFile(built, O_RDONLY, err);
  auto region = CFileRegionStream::Create(fd.Get(), info.sectionOffset, info.sectionLength);
  auto reader = region ? CHuffmanReader::Create(*region) : nullptr;
  if (!reader || reader->Seek(info.pageIndex[0]) != kSeekOk) Fail("the text does not read");
  std::string pages;
  for (uint32_t page = 0; page < info.pageCount; ++page) {
    const PagePosition end = info.pageIndex[page + 1];
    const size_t start = pages.size();
    uint8_t byte;
    while (reader->Compare(reader->Tell(), end) < 0 && reader->Read(&byte, 1) == 1) {
      pages += static_cast<char>(byte);
    }
    if (pages.size() == start) Fail("an empty page " + std::to_string(page));
    if (reader->Compare(reader->Tell(), end) != 0) {
      Fail("page " + std::to_string(page) + " does not end where the next begins");
    }
    if (page < 2 || page + 2 >= info.pageCount) {
      std::string part;
      if (!book->ReadPage(page, part, &error)) Fail("page does not read back: " + error);
      if (part != pages.substr(start)) Fail("ReadPage gives another page " + std::to_string(page));
    }
  }
  const bool whole = book->PagesHoldWholeText();
  if (whole ? pages != text : text.compare(0, pages.size(), pages) != 0) {
    Fail("the pages give " + std::to_string(pages.size()) + " bytes other than the text's " +
         std::to_string(text.size()));
  }
  ::unlink(built.c_str());
  return 0;
}
