// Book files whose head came from the fuzzer (tests/fuzz/page_builder_fuzz.cpp), kept as
// regression cases of faults it found.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "book/book_format.h"
#include "book/page_builder.h"
#include "tests/book/reference_pages.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::TempDir;

struct DamagedHead {
  const char* what;
  std::string bytes;
};

std::string VersionOneHead(uint32_t sectionLength) {
  std::string head = std::string(kBookMagic, 8) + "\x01.00" + std::string(1, '\0');
  std::string nameField(kNameFieldSize, '\0');
  nameField.replace(0, 4, "Book");
  PutLe32(reinterpret_cast<uint8_t*>(nameField.data()) + kBookNameField, sectionLength);
  return head + nameField;
}

// A section length far beyond the end of the file used to make the failed build write its
// block at T + C: the 38-byte head the fuzzer found (C = 0x51000A00) grew to 1.3 GB of sparse
// hole, and a length near 4 GiB to 4 GiB.
TEST(BookFuzzRegression, SectionLengthBeyondAnyBookDoesNotStretchTheFile) {
  const DamagedHead cases[] = {
      {"the fuzzer's input",
       std::string("\x54\x2e\x30\x30\x00\x06\x04\x00\x00\x00\x00\x00\x01\x00\x02\x00\x05\x00\x06"
                   "\xfb\xff\xff\xff\xff\xff\xff\xff\x47\x42\x32\x00\x09\x00\x69\x00\x0a\x00\x51",
                   38)},
      {"C near 4 GiB", VersionOneHead(0xFFFFFF00) + "table"},
      {"C just at 16 MiB", VersionOneHead(uint32_t{1} << 24)},
  };
  TempDir dir;
  for (const DamagedHead& head : cases) {
    SCOPED_TRACE(head.what);
    const std::string path = dir.Write("book.tvl", head.bytes);
    NullProgressReporter reporter;
    std::string failure;
    EXPECT_FALSE(test::BuildPages(path, kLatin1, "", "", reporter, &failure));
    EXPECT_FALSE(failure.empty());
    EXPECT_LE(std::filesystem::file_size(path), head.bytes.size());
  }
}

// A file cut short before its block still gets the failed block at T + C, as long as that
// place lies within what a book file may be.
TEST(BookFuzzRegression, ShortSectionStillGetsTheFailedBlock) {
  TempDir dir;
  const std::string head = VersionOneHead(2000);
  const std::string path = dir.Write("book.tvl", head + std::string(100, '\0'));
  NullProgressReporter reporter;
  EXPECT_FALSE(test::BuildPages(path, kLatin1, "", "", reporter));
  const std::string bytes = test::ReadFile(path);
  ASSERT_EQ(bytes.size(), head.size() + 2000 + kBookmarkBlockSize);
  const auto* block = reinterpret_cast<const uint8_t*>(bytes.data()) + head.size() + 2000;
  EXPECT_EQ(GetLe16(block + 2), kStatusFailed);
}

}  // namespace
}  // namespace tavolin
