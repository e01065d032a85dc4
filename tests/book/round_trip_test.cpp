// Every page that a built book's index names, read back through the compressed text reader,
// gives the text in order; each page holds exactly what the layout engine puts on a page
// starting at that byte of the source; and the whole index equals the one computed from the
// source text and the code lengths alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "book/book_file.h"
#include "book/book_font.h"
#include "font/font_registry.h"
#include "font/page_layout.h"
#include "tests/book/book_test_support.h"
#include "tests/support/font_dir_environment.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::TempDir;

// Fonts of the two file families in the font directory: the GB2312 default glyph file, and a
// Cyrillic "QZF0" font whose glyph widths vary with the code.
void FillFonts(const std::filesystem::path& font) {
  std::ofstream(font / "GB2312X16.fft", std::ios::binary) << test::Gb2312File();
  std::string qzf0 = test::Qzf0File(1, 36, 0, 12);
  for (int code = 0x20; code < 256; ++code) test::SetQzf0Glyph(qzf0, code, 3 + code % 9, 12);
  std::ofstream(font / "cyr.qzf", std::ios::binary) << qzf0;
}
const auto* const kEnvironment = test::AddFontDirEnvironment(FillFonts);

std::string Range(int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(c);
  return s;
}

struct Book {
  const char* name;
  CodePage codePage;
  std::string family, font;
  std::string text;
};

std::vector<Book> Books() {
  const std::string latin =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ" + Range(0xC0, 0xFF);
  const std::string cyrillic = Range(0xC0, 0xFF) + Range(0xA8, 0xA8) + Range(0xB8, 0xB8);
  const std::string latin2 = "aeiouyz" + Range(0x8A, 0x8F) + Range(0x9A, 0x9F) + Range(0xC0, 0xFF);
  std::string noise;
  for (int i = 0; i < 30000; ++i) noise += static_cast<char>((i * 7919 + i / 13) & 0xFF);
  std::vector<Book> books = {
      {"latin1 normal", 0, "", "", test::WordText(60000, latin, 1)},
      {"latin1 bold", 0, "QZInternal", "bold", test::WordText(30000, latin, 2)},
      {"latin1 small", 0, "QZInternal", "small", test::WordText(30000, latin, 3)},
      {"latin1 title", 0, "QZInternal", "title", test::WordText(30000, latin, 4)},
      {"latin1 fix", 0, "QZInternal", "fix", test::WordText(30000, latin, 5)},
      {"latin1 one long line", 0, "", "", std::string(20000, 'W')},
      {"latin1 line ends only", 0, "", "", std::string(3000, '\r') + "\r\n\r\n\n\n\r"},
      {"latin1 every byte", 0, "", "", noise},
      {"cyrillic", 1, "Rom", "cyrillicNormal", test::WordText(50000, cyrillic, 6)},
      {"cyrillic default", 1, "", "", test::WordText(20000, cyrillic, 7)},
      {"cyrillic file font", 1, "QZExternal", "cyr.qzf", test::WordText(40000, cyrillic, 8)},
      {"gb2312", 2, "GB2312X16", "GB2312X16.fft", test::Gb2312Text(60000, 9)},
      {"gb2312 default", 2, "", "", test::Gb2312Text(20001, 10)},
      {"latin2", 3, "Rom", "latin2Normal", test::WordText(50000, latin2, 11)},
      {"latin2 every byte", 3, "", "", noise},
  };
  return books;
}

TEST(RoundTrip, PagesConcatenateToTheTextInEveryCodePage) {
  TempDir dir;
  for (const Book& b : Books()) {
    SCOPED_TRACE(b.name);
    test::BuiltBook built = test::BuildFromText(dir, b.text, b.codePage, "rt", b.family, b.font);
    ASSERT_TRUE(built.ok) << built.failure;
    std::string path = dir.Write("book.tvl", built.bytes);
    std::string error;
    auto book = CBookFile::Open(path, &error);
    ASSERT_TRUE(book) << error;
    const BookFileInfo& info = book->Info();
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.codePage, b.codePage);
    EXPECT_EQ(info.textLength, b.text.size());
    ASSERT_EQ(info.pageIndex.size(), info.pageCount + 1u);
    EXPECT_EQ(info.fontFamily, b.family);

    // The font the builder laid the book out with, for the independent check below.
    FontHandle opened;
    const GlyphFont* font = nullptr;
    if (const FontFamily* family = FindFamily(b.family); family && !b.font.empty())
      opened = family->fontClass->OpenFont(b.font);
    font = opened ? opened.get() : CachedDefaultFont(b.codePage);
    ASSERT_TRUE(font);
    auto layout = PageLayout::Create();
    layout->SetRect(0, 0, 160, 160);
    layout->SetFont(font);

    // The index as it must be, from the source alone: page starts where the layout engine
    // ends each page, and each start as a bit position given by the codes' lengths.
    std::array<int, 256> lengths = test::CodeLengths(test::ReferenceSection(b.text));
    std::vector<uint64_t> bitsBefore{0};
    for (unsigned char c : b.text) bitsBefore.push_back(bitsBefore.back() + lengths[c]);
    const uint64_t streamBytes = std::max<uint64_t>(1, (bitsBefore.back() + 7) / 8);
    auto positionOf = [&](size_t offset) -> PagePosition {
      uint64_t bits = bitsBefore[offset];
      if (bits / 8 == streamBytes) return kNoPosition;
      return MakePagePosition(8 - bits % 8,
                              static_cast<uint32_t>(info.sectionOffset + 1029 + bits / 8));
    };
    std::vector<PagePosition> expectedIndex{positionOf(0)};
    for (size_t offset = 0;;) {
      std::string window = b.text.substr(offset, 1280);
      uint32_t fits = layout->LayOutPage(reinterpret_cast<const uint8_t*>(window.c_str()),
                                         static_cast<uint32_t>(window.size()));
      if (fits == 0) break;
      offset += fits;
      expectedIndex.push_back(positionOf(offset));
    }
    EXPECT_EQ(info.pageIndex, expectedIndex);

    std::string joined;
    for (uint32_t k = 0; k < info.pageCount; ++k) {
      std::string page;
      ASSERT_TRUE(book->ReadPage(k, page, &error)) << error;
      ASSERT_FALSE(page.empty()) << k;
      std::string window = b.text.substr(joined.size(), 1280);
      uint32_t fits = layout->LayOutPage(reinterpret_cast<const uint8_t*>(window.c_str()),
                                         static_cast<uint32_t>(window.size()));
      ASSERT_EQ(page.size(), fits) << "page " << k;
      joined += page;
    }
    ASSERT_LE(joined.size(), b.text.size());
    EXPECT_EQ(joined, b.text.substr(0, joined.size()));
    EXPECT_EQ(book->PagesHoldWholeText(), joined.size() == b.text.size());
    if (joined.size() < b.text.size()) {
      // Only a rest that nothing of fits on a page goes without one.
      std::string rest = b.text.substr(joined.size(), 1280);
      EXPECT_EQ(layout->LayOutPage(reinterpret_cast<const uint8_t*>(rest.c_str()),
                                   static_cast<uint32_t>(rest.size())),
                0u);
    } else if (info.validBits == 8) {
      EXPECT_EQ(info.pageIndex.back(), kNoPosition);
    }
  }
}

TEST(RoundTrip, ARestThatFitsNoPageGetsNone) {
  // With the built-in "normal" font no glyph is wider than a line, but a QZF0 glyph of 200
  // pixels is: the text from that character on gets no page.
  TempDir dir;
  std::string qzf0 = test::Qzf0File(0, 240, 5, 9);  // records big enough for the wide glyph
  test::SetQzf0Glyph(qzf0, 'X', 200, 9);
  std::ofstream(test::FontDirEnvironment::FontPath() / "wide.qzf", std::ios::binary) << qzf0;
  std::string text = test::WordText(3000, "abc", 12) + "X" + test::WordText(500, "abc", 13);
  test::BuiltBook built = test::BuildFromText(dir, text, 0, "wide", "QZExternal", "wide.qzf");
  ASSERT_TRUE(built.ok) << built.failure;
  std::string error;
  auto book = CBookFile::Open(dir.Write("wide.tvl", built.bytes), &error);
  ASSERT_TRUE(book);
  std::string joined, page;
  for (uint32_t k = 0; k < book->Info().pageCount; ++k) {
    ASSERT_TRUE(book->ReadPage(k, page, &error));
    joined += page;
  }
  EXPECT_EQ(joined, text.substr(0, 3000));
  EXPECT_NE(book->Info().pageIndex.back(), kNoPosition);
  EXPECT_FALSE(book->PagesHoldWholeText());
}

}  // namespace
}  // namespace tavolin
