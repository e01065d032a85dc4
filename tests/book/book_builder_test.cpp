#include "book/book_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "book/book_file.h"
#include "model/progress_reporter.h"
#include "tests/book/decoded_pages.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::ReadFile;
using test::TempDir;

// The book BuildBook makes of `entry`, its file removed again.
std::string BookOf(const CBookEntry& entry, bool* ok = nullptr) {
  NullProgressReporter quiet;
  std::string builtPath;
  const bool built = BuildBook(entry, builtPath, quiet);
  if (ok) *ok = built;
  std::string bytes = builtPath.empty() ? "" : ReadFile(builtPath);
  if (!builtPath.empty()) std::filesystem::remove(builtPath);
  if (built) {
    EXPECT_EQ(test::DecodedPagesMismatch(bytes), "");
  }
  return bytes;
}

CBookEntry Entry(const TempDir& dir, const std::string& file, const std::string& text) {
  CBookEntry entry;
  entry.sourcePath = dir.Write(file, text);
  entry.bookName = "Book";
  entry.fontFamily = "QZInternal";
  entry.fontName = "normal";
  return entry;
}

TEST(BuildBook, JoinsTheLinesOnlyOfABookThatAsksForIt) {
  TempDir dir;
  const std::string wrapped = "One paragraph\nof two lines.\n\nAnother\nof two.\n";
  CBookEntry asked = Entry(dir, "wrapped.txt", wrapped);
  asked.reflow = true;
  const CBookEntry paragraphs =
      Entry(dir, "paragraphs.txt", "One paragraph of two lines.\n\nAnother of two.\n");
  EXPECT_EQ(BookOf(asked), BookOf(paragraphs));

  // Off, the book is the one the builder makes of the text as it is.
  const CBookEntry plain = Entry(dir, "plain.txt", wrapped);
  NullProgressReporter quiet;
  std::string builtPath;
  ASSERT_TRUE(
      BuildBookFile(plain.sourcePath, builtPath, "Book", kLatin1, "QZInternal", "normal", quiet));
  EXPECT_EQ(BookOf(plain), ReadFile(builtPath));
  std::filesystem::remove(builtPath);
}

TEST(BuildBook, ABookWhoseTextFailedKeepsItsNameInTheNameCharset) {
  const test::ScopedEnv env = test::NameLocale("zh_CN.UTF-8");
  TempDir dir;
  // The byte 0xFF occurs in no valid UTF-8 text, so reading this source as UTF-8 has to fail.
  CBookEntry entry = Entry(dir, "bad.txt", "not UTF-8: \xFF");
  entry.inputEncoding = "UTF-8";
  entry.bookName = "第1章";
  bool ok = true;
  const std::string bytes = BookOf(entry, &ok);
  EXPECT_FALSE(ok);
  std::string error;
  std::optional<CBookFile> book = CBookFile::Open(dir.Write("failed.tvl", bytes), &error);
  ASSERT_TRUE(book) << error;
  EXPECT_EQ(book->Info().status, kStatusFailed);
  // The two Chinese characters are B5 DA and D5 C2 in GB2312. The literal is split because the
  // escape \xDA would take the digit 1 after it as a further hex digit.
  EXPECT_EQ(book->Info().bookName,
            "\xB5\xDA"
            "1\xD5\xC2");
}

}  // namespace
}  // namespace tavolin
