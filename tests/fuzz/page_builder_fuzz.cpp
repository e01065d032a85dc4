// The reference BuildPages (tests/book/reference_pages.h) on a book file whose head is arbitrary
// bytes: header, font names, name field, section length, code table and bit stream.
//
// Input: code page byte, font byte, repair flags, then the book file as it lies on disk. The
// repairs let the fuzzer get past the checks it could hardly guess: flag bit 0 sets the
// NameField's C to the bytes that follow it, bit 1 sets the CodeTable's C to the same, bit 2
// turns every child number into one below its node (a well-formed tree), bit 3 writes the magic.
// Font byte: 0 the default font of the code page, 1 a "QZF0" file, 2 the GB2312 glyph file,
// 3 "QZInternal"/"bold", 4 "Rom"/"latin2Normal", 5 a family that does not exist.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "book/book_format.h"
#include "book/page_builder.h"
#include "font/font_registry.h"
#include "font/gb2312_font.h"
#include "tests/book/reference_pages.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tavolin;
using namespace tavolin::fuzz;
namespace fs = std::filesystem;

namespace {

// T as the page builder finds it, when the head is long enough to tell.
std::optional<size_t> SectionOffset(const Bytes& book) {
  if (book.size() < kBookHeaderSize) return std::nullopt;
  size_t position = kBookHeaderSize;
  if (static_cast<int8_t>(book[8]) >= 2) {
    for (int i = 0; i < 2; ++i) {
      if (book.size() < position + 2) return std::nullopt;
      position += 2 + GetLe16(&book[position]);
    }
  }
  position += kNameFieldSize;
  if (book.size() < position) return std::nullopt;
  return position;
}

void Repair(Bytes& book, uint8_t flags) {
  if ((flags & 8) && book.size() >= 8) std::memcpy(book.data(), kBookMagic, 8);
  const std::optional<size_t> t = SectionOffset(book);
  if (!t) return;
  const uint32_t c = static_cast<uint32_t>(book.size() - *t);
  if (flags & 1) PutLe32(&book[*t - 4], c);
  if (book.size() < *t + kCodeTableSize) return;
  uint8_t* table = &book[*t];
  if (flags & 2) PutLe32(table + 4, c);
  if (flags & 4) {
    for (int n = kLeafCount; n < kNodeCount; ++n) {
      for (int side = 0; side < 2; ++side) {
        uint8_t* child = table + kNodeRecordsOffset + 4 * (n - kLeafCount) + 2 * side;
        PutLe16(child, static_cast<uint16_t>(GetLe16(child) % n));
      }
    }
  }
}

struct FontChoice {
  const char* family;
  const char* name;
};
constexpr FontChoice kFonts[] = {
    {"", ""},
    {"QZExternal", "odd.fnt"},
    {"GB2312X16", "GB2312X16.fft"},
    {"QZInternal", "bold"},
    {"Rom", "latin2Normal"},
    {"NoSuchFamily", "none"},
};

std::string BookPath() {
  static const std::string path = (FreshDir("books") / "case.tvl").string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    // Books made by the program's own writer from a few texts.
    setenv("TMPDIR", FreshDir("seedtmp").c_str(), 1);
    const std::pair<CodePage, std::string> texts[] = {
        {kLatin1, ""},
        {kLatin1, "abc"},
        {kLatin1, "The quick brown fox\r\njumps over\tthe lazy dog.\n\n\x01\x01 end"},
        {kGb2312, "\xb0\xa1\xb0\xa2 GB2312 \xa1\xa1\xff\xfe text\r\n"},
        {kCyrillic, std::string(3000, 'w') + " " + std::string(100, '\xe0')},
        {kLatin2, "a\tb\tc\td " + std::string(500, ' ') + "x"},
    };
    uint8_t font = 0;
    for (const auto& [codePage, text] : texts) {
      const fs::path source = ScratchDir() / "source.txt";
      WriteFile(source, text);
      std::string built;
      const FontChoice choice = kFonts[font % 5];
      WriteBookHead(source.string(), built, "Seed", choice.family, choice.name);
      Bytes bytes = {static_cast<uint8_t>(codePage), font, 0};
      Append(bytes, ReadFile(built));
      seed(bytes);
      ::unlink(built.c_str());
      ++font;
    }
  });
  // Fonts for the book to name: a "QZF0" file with narrow glyphs and the GB2312 glyph file.
  const fs::path fontDir = FreshDir("font");
  Bytes qzf0 = ToBytes(std::string("QZF0\0\0\0\0", 8));
  AppendLe16(qzf0, 4);
  for (int code = 0; code < 256; ++code) Append(qzf0, {static_cast<uint8_t>(code % 9), 0, 7, 0});
  WriteFile(fontDir / "odd.fnt", qzf0);
  WriteFile(fontDir / "GB2312X16.fft", Bytes{});
  if (::truncate((fontDir / "GB2312X16.fft").c_str(), kGb2312GlyphFileSize) != 0) std::abort();
  if (::chdir(FreshDir("cwd").c_str()) != 0) std::abort();
  SetFontDirectory(fontDir.string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  const uint8_t codePageByte = in.U8();
  const CodePage codePage = codePageByte < 0xF0 ? codePageByte % 4 : codePageByte;
  const FontChoice font = kFonts[in.U8() % std::size(kFonts)];
  const uint8_t flags = in.U8();
  Bytes book = in.Rest();
  Repair(book, flags);
  WriteFile(BookPath(), book);

  NullProgressReporter reporter;
  std::string failure;
  const bool ok =
      test::BuildPages(BookPath(), codePage, font.family, font.name, reporter, &failure);
  // A failure always says why.
  if (!ok && failure.empty()) std::abort();
  // Whatever the head says, the builder never makes a file larger than a book file can be.
  const uintmax_t grown = fs::file_size(BookPath());
  if (grown > book.size() && grown > kBookFileSizeLimit) {
    std::fprintf(stderr, "the book file grew from %zu to %ju bytes\n", book.size(), grown);
    std::abort();
  }
  ::unlink(BookPath().c_str());
  return 0;
}
