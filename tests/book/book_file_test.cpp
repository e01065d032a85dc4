#include "book/book_file.h"

#include <gtest/gtest.h>

#include "tests/book/book_test_support.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::TempDir;

TEST(BookFile, ReadsTheFieldsOfABook) {
  TempDir dir;
  test::BuiltBook built = test::BuildFromText(dir, "abc", 3, "Book", "Rom", "latin2Normal");
  ASSERT_TRUE(built.ok);
  std::string error;
  auto book = CBookFile::Open(dir.Write("b.tvl", built.bytes), &error);
  ASSERT_TRUE(book) << error;
  const BookFileInfo& info = book->Info();
  EXPECT_EQ(info.version, 2);
  EXPECT_EQ(info.fontFamily, "Rom");
  EXPECT_EQ(info.fontName, "latin2Normal");
  EXPECT_EQ(info.bookName, "Book");
  EXPECT_EQ(info.sectionOffset, 55u);
  EXPECT_EQ(info.sectionLength, 1030u);
  EXPECT_EQ(info.textLength, 3u);
  EXPECT_EQ(info.validBits, 6);
  EXPECT_EQ(info.codePage, 3);
  EXPECT_EQ(info.pageCount, 1);
  EXPECT_EQ(info.pageIndex, (std::vector<PagePosition>{0x0800043C, 0x0200043C}));
  EXPECT_EQ(book->TextEnd(), 0x0200043Cu);
  EXPECT_TRUE(book->PagesHoldWholeText());
  std::string page;
  ASSERT_TRUE(book->ReadPage(0, page, &error));
  EXPECT_EQ(page, "abc");
  EXPECT_FALSE(book->ReadPage(1, page, &error));
  EXPECT_EQ(error, "the book has no page 2 (it has 1)");
}

// Every cut of a book file, and a few damaged ones, give an error or a consistent reading,
// never a read outside the file.
TEST(BookFile, CutOrDamagedFilesAreRefusedOrReadSafely) {
  TempDir dir;
  test::BuiltBook built = test::BuildFromText(dir, test::WordText(3000, "abc", 1));
  ASSERT_TRUE(built.ok);
  const size_t block = 36 + 1030;  // not exact for this text; only a bound for the checks
  for (size_t length = 0; length <= built.bytes.size(); ++length) {
    std::string error;
    auto book = CBookFile::Open(dir.Write("cut.tvl", built.bytes.substr(0, length)), &error);
    if (!book) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_GE(length, block + 267);
    const BookFileInfo& info = book->Info();
    EXPECT_LE(info.pageIndex.size(), info.pageCount + 1u);
    std::string page;
    for (uint32_t k = 0; k < info.pageCount; ++k) book->ReadPage(k, page, &error);
  }
  std::string badMagic = built.bytes;
  badMagic[3] = 'X';
  std::string error;
  EXPECT_FALSE(CBookFile::Open(dir.Write("magic.tvl", badMagic), &error));
  EXPECT_NE(error.find("is not a book file"), std::string::npos);
  std::string hugeName = built.bytes;
  hugeName[8] = 2;  // version 2 without the names: the lengths read from the name field
  EXPECT_FALSE(CBookFile::Open(dir.Write("names.tvl", hugeName), &error));
  EXPECT_FALSE(CBookFile::Open((dir.path() / "missing.tvl").string(), &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace tavolin
