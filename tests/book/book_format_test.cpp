#include "book/book_format.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "book/page_builder.h"
#include "platform/binary_file.h"
#include "tests/book/reference_pages.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::TempDir;
using Status = BookHead::Status;

BookHead ReadHeadOf(const TempDir& dir, const std::string& bytes) {
  int error = 0;
  UniqueFd fd = OpenFile(dir.Write("head.tvl", bytes), O_RDONLY, error);
  EXPECT_TRUE(fd.IsOpen()) << error;
  return ReadBookHead(fd.Get());
}

TEST(ReadBookHead, ReadsTheHeadsThatWriteBookHeadWrites) {
  TempDir dir;
  const struct {
    std::string family, font;
    uint8_t version;
    // The font names of a version 2 head push the section back by their lengths: 40 + 10 for
    // QZExternal + 5 for x.fnt = 55. A family without a font gives a version 1 head, from which
    // neither name comes back.
    uint32_t sectionOffset;
  } cases[] = {
      {"", "", 1, kVersion1SectionOffset},
      {"QZExternal", "x.fnt", 2, 40 + 10 + 5},
      {"Rom", "", 1, kVersion1SectionOffset},  // both names or none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    // Only 13 bytes follow the head although it announces 1234, so a head is accepted without its
    // section being complete.
    const BookHead head =
        ReadHeadOf(dir, BookHeadBytes("Name", c.family, c.font, 1234) + "section bytes");
    ASSERT_EQ(head.status, Status::kOk);
    EXPECT_EQ(head.version, c.version);
    EXPECT_EQ(head.fontFamily, c.version == 2 ? c.family : "");
    EXPECT_EQ(head.fontName, c.version == 2 ? c.font : "");
    EXPECT_EQ(head.bookName, "Name");
    EXPECT_EQ(head.sectionOffset, c.sectionOffset);
    EXPECT_EQ(head.sectionLength, 1234u);
  }
}

TEST(ReadBookHead, TellsAShortHeaderACutHeadAndAMissingMagicApart) {
  TempDir dir;
  const std::string head = BookHeadBytes("Name", "QZExternal", "x.fnt", 10);
  for (size_t length = 0; length < head.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(ReadHeadOf(dir, head.substr(0, length)).status,
              length < kBookHeaderSize ? Status::kHeaderShort : Status::kCutShort);
  }
  std::string badMagic = head;
  // This is the last of the eight magic bytes, so comparing fewer of them would miss the change.
  badMagic[7] = '_';
  EXPECT_EQ(ReadHeadOf(dir, badMagic).status, Status::kNotBook);
}

// The page builder reads the head the same way: one without the magic is refused before
// anything is written to the file.
TEST(ReadBookHead, ThePageBuilderRefusesAHeadWithoutTheMagic) {
  TempDir dir;
  std::string bytes = BookHeadBytes("Name", "", "", 0);
  bytes[0] = 'X';
  const std::string path = dir.Write("book.tvl", bytes);
  NullProgressReporter reporter;
  std::string failure;
  EXPECT_FALSE(test::BuildPages(path, kLatin1, "", "", reporter, &failure));
  EXPECT_EQ(failure, "the head of the book file " + path + " is damaged");
  EXPECT_EQ(test::ReadFile(path), bytes);
}

}  // namespace
}  // namespace tavolin
