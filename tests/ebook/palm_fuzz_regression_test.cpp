// Books from the fuzzer of the Palm-database readers (tests/fuzz/palm_book_fuzz.cpp), kept as
// regression cases of faults it found.
#include <gtest/gtest.h>

#include <string>

#include "ebook/ebook_reader.h"
#include "tests/support/palm_fixtures.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

// A database whose first record is empty (the second starts where it does): the MOBI reader
// looked for the MOBI header at byte 16 of it and threw, ending the program. It fails with
// the cause now, as the PalmDoc reader did.
TEST(PalmBookFuzzRegression, AnEmptyFirstRecordFailsWithTheCause) {
  test::TempDir dir;
  const std::string path = dir.Write(
      "book.pdb", test::PalmDatabaseBytes("Text", "TEXt", "REAd", {"", "Some text, or."}));
  for (const char* id : {"mobi", "palmdoc"}) {
    SCOPED_TRACE(id);
    EbookInfo info;
    std::string failure;
    EXPECT_FALSE(ReadEbook(
        path, *FindInputFormat(id), {}, [](std::string_view) { return true; }, info, &failure));
    EXPECT_NE(failure.find(path), std::string::npos) << failure;
    EXPECT_NE(failure.find("first record"), std::string::npos) << failure;
  }
}

}  // namespace
}  // namespace tavolin
