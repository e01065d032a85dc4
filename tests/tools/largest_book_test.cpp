// The largest book the format admits: tvl build on the longest text whose book file stays below
// 16777216 bytes writes a complete book that reads back; one byte more of text is refused,
// saying which limit was passed, and leaves nothing behind. The longest text is found by a
// search over prefixes of one text, so the test follows the book format wherever it moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;

constexpr uint64_t kFileLimit = uint64_t{1} << 24;  // a book file stays below this

// Printable ASCII at random (Park-Miller, seed 1), in blocks of 64 KiB: many bytes fit a page
// and the text compresses little, so the file size is the limit that binds, not the page
// count. bench/load-500-books makes the same text.
std::string LongText(size_t bytes) {
  std::string block(65536, ' ');
  uint64_t x = 1;
  for (char& c : block) {
    x = (x * 16807) % 2147483647;
    c = static_cast<char>(33 + x % 94);
  }
  std::string text;
  text.reserve(bytes);
  while (text.size() < bytes) text.append(block, 0, std::min(block.size(), bytes - text.size()));
  return text;
}

struct Built {
  int status = -1;
  uint64_t size = 0;  // of the output, 0 when there is none
  std::string out, err;
};

class LargestBook : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp());
    text_ = LongText(24'000'000);
  }
  fs::path tmp() const { return dir_.path() / "tmp"; }
  fs::path book() const { return dir_.path() / "book.tvl"; }

  // tvl ARGS with TMPDIR in the test's directory and the output in files.
  Built Tool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {test::BinPath("tvl")};
    argv.insert(argv.end(), args.begin(), args.end());
    test::ChildOptions options;
    options.out = dir_.path() / "out";
    options.err = dir_.path() / "err";
    options.env = {{"TMPDIR", tmp().string()}};
    Built run;
    run.status = test::WaitChild(test::StartChild(argv, options));
    run.out = ReadFile((dir_.path() / "out").string());
    run.err = ReadFile((dir_.path() / "err").string());
    std::error_code ec;
    run.size = fs::exists(book()) ? fs::file_size(book(), ec) : 0;
    return run;
  }

  // Builds the book of the text's first `length` bytes.
  Built Build(size_t length) {
    fs::remove(book());
    dir_.Write("text.txt", text_.substr(0, length));
    return Tool({"build", (dir_.path() / "text.txt").string(), "-o", book().string()});
  }

  TempDir dir_;
  std::string text_;
};

TEST_F(LargestBook, LongestTextBuildsAndOneByteMoreIsRefused) {
  // Search: a book grows by a little less than a byte per byte of text, so from a book that
  // fits, the bytes still free give the next length to try; past the shortest refusal known,
  // the gap is halved instead.
  size_t fits = 16'000'000;
  Built first = Build(fits);
  ASSERT_EQ(first.status, 0) << first.err;
  uint64_t fitsSize = first.size;
  const double growth = static_cast<double>(first.size) / static_cast<double>(fits);
  size_t refused = text_.size();
  ASSERT_NE(Build(refused).status, 0) << "the whole text fits in one book";
  for (int step = 0; refused - fits > 1 && step < 40; ++step) {
    // At least one byte on: several lengths of text can give the same book size.
    const double room = static_cast<double>(kFileLimit - 1 - fitsSize);
    size_t next = fits + std::max<size_t>(1, static_cast<size_t>(room / growth));
    if (next >= refused) next = fits + (refused - fits) / 2;
    Built run = Build(next);
    if (run.status == 0) {
      fits = next;
      fitsSize = run.size;
    } else {
      refused = next;
    }
  }
  ASSERT_EQ(refused, fits + 1) << "the search did not converge";

  // The longest text: a book just under the limit, complete, that reads back.
  Built largest = Build(fits);
  ASSERT_EQ(largest.status, 0) << largest.err;
  EXPECT_LT(largest.size, kFileLimit);
  EXPECT_GE(largest.size, kFileLimit - 16) << "not just under the limit";
  Built info = Tool({"info", book().string()});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("status:         0x0000"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("text length:    " + std::to_string(fits) + "\n"), std::string::npos)
      << info.out;
  const size_t at = info.out.find("page count:");
  ASSERT_NE(at, std::string::npos) << info.out;
  const std::string pages = std::to_string(std::atol(info.out.c_str() + at + 11));
  // The last page decodes to the end of the text.
  Built last = Tool({"page", book().string(), pages});
  ASSERT_EQ(last.status, 0) << last.err;
  ASSERT_FALSE(last.out.empty());
  ASSERT_LE(last.out.size(), fits);
  EXPECT_EQ(last.out, text_.substr(fits - last.out.size(), last.out.size()));

  // One byte more: refused with the limit named, no output, no temporary left.
  Built over = Build(fits + 1);
  EXPECT_EQ(over.status, 1);
  EXPECT_NE(over.err.find("a book file must stay below 16777216 bytes"), std::string::npos)
      << over.err;
  EXPECT_FALSE(fs::exists(book()));
  EXPECT_TRUE(fs::is_empty(tmp()));
}

}  // namespace
}  // namespace tavolin
