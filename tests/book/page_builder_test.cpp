#include "book/page_builder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "book/book_builder.h"
#include "book/book_file.h"
#include "font/font_registry.h"
#include "tests/book/book_test_support.h"
#include "tests/support/font_dir_environment.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::BuildFromText;
using test::BuiltBook;
using test::TempDir;

// The font directory of this program: empty at first, so that the GB2312 default font is
// missing until a test puts a glyph file there.
const auto* const kEnvironment = test::AddFontDirEnvironment();

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

std::string UnusedBookmarks() {
  std::string marks;
  for (int i = 0; i < 9; ++i)
    marks += Bytes({0xFF, 0xFF}) + "Unused book mark" + std::string(11, '\0');
  return marks;
}

BookFileInfo InfoOf(const std::string& bytes) {
  TempDir dir;
  std::string error;
  auto book = CBookFile::Open(dir.Write("book.tvl", bytes), &error);
  EXPECT_TRUE(book) << error;
  return book ? book->Info() : BookFileInfo{};
}

TEST(PageBuilder, AbcBookIsExactToTheByte) {
  TempDir dir;
  BuiltBook book = BuildFromText(dir, "abc");
  ASSERT_TRUE(book.ok) << book.failure;
  std::string expected = std::string("TVL VER ") + Bytes({1}) + ".00" + Bytes({0});
  expected += "Book" + std::string(15, '\0') + Bytes({0x06, 0x04, 0, 0});
  expected += test::ReferenceSection("abc");
  ASSERT_EQ(expected.size(), 1066u);
  expected += Bytes({0, 0, 0, 0, 1, 0}) + UnusedBookmarks();
  ASSERT_EQ(expected.size(), 1333u);
  expected += Bytes({0x29, 0x04, 0x00, 0x08, 0x29, 0x04, 0x00, 0x02});
  EXPECT_EQ(book.bytes.size(), 1341u);
  EXPECT_EQ(book.bytes, expected);
  EXPECT_EQ(static_cast<uint8_t>(book.bytes[36 + 1029]), 0x6C);
}

TEST(PageBuilder, EmptyTextHasNoPageAndOneIndexEntry) {
  TempDir dir;
  BuiltBook book = BuildFromText(dir, "");
  ASSERT_TRUE(book.ok) << book.failure;
  ASSERT_EQ(book.bytes.size(), 36u + 1030 + 267 + 4);
  EXPECT_EQ(book.bytes.substr(36, 1030), test::ReferenceSection(""));
  EXPECT_EQ(book.bytes.substr(1066),
            Bytes({0, 0, 0, 0, 0, 0}) + UnusedBookmarks() + Bytes({0x29, 0x04, 0x00, 0x08}));
}

TEST(PageBuilder, AFullLastByteEndsTheIndexWithNoPosition) {
  // Every byte value once: 8-bit codes, so the last code ends on the stream's last bit.
  std::string text;
  for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
  TempDir dir;
  BuiltBook book = BuildFromText(dir, text);
  ASSERT_TRUE(book.ok) << book.failure;
  BookFileInfo info = InfoOf(book.bytes);
  EXPECT_EQ(info.validBits, 8);
  ASSERT_GE(info.pageIndex.size(), 2u);
  EXPECT_EQ(info.pageIndex.back(), kNoPosition);
}

TEST(PageBuilder, HeadCarriesTheNamesAsGiven) {
  struct Case {
    const char* bookName;
    const char* family;
    const char* font;
    std::string head;  // up to the end of the NameField, without C
  };
  const std::string magic = "TVL VER ";
  const Case cases[] = {
      {"", "", "", magic + Bytes({1}) + ".00" + Bytes({0}) + "Book" + std::string(15, '\0')},
      {"exactly18bytes....", "Rom", "",
       magic + Bytes({1}) + ".00" + Bytes({0}) + "exactly18bytes...." + Bytes({0})},
      {"a name longer than eighteen", "", "normal",
       magic + Bytes({1}) + ".00" + Bytes({0}) + "a name longer than" + Bytes({0})},
      {"Book", "Rom", "latin2Normal",
       magic + Bytes({2}) + ".00" + Bytes({0}) + Bytes({3, 0}) + "Rom" + Bytes({12, 0}) +
           "latin2Normal" + "Book" + std::string(15, '\0')},
      // A family the registry does not know is kept as given; the text is laid out in the
      // default font.
      {"Book", "NoSuchFamily", "nofont",
       magic + Bytes({2}) + ".00" + Bytes({0}) + Bytes({12, 0}) + "NoSuchFamily" + Bytes({6, 0}) +
           "nofont" + "Book" + std::string(15, '\0')},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bookName);
    BuiltBook book = BuildFromText(dir, "abc", 3, c.bookName, c.family, c.font);
    ASSERT_TRUE(book.ok) << book.failure;
    EXPECT_EQ(book.bytes.substr(0, c.head.size()), c.head);
    const size_t t = c.head.size() + 4;
    EXPECT_EQ(book.bytes.size(), t + 1030 + 267 + 8);
    // The first index entry names the stream's first bit: 0x08000000 + T + 1029.
    uint32_t first = GetLe32(reinterpret_cast<const uint8_t*>(book.bytes.data()) + t + 1030 + 267);
    EXPECT_EQ(first, 0x08000000u + t + 1029);
  }
  EXPECT_EQ(BuildFromText(dir, "x", 3, "Book", "Rom", "latin2Normal").bytes.substr(51, 4),
            Bytes({0x06, 0x04, 0, 0}));  // T = 55
}

// Lines of one short word: 14 fit a page of the built-in "normal" font, the 14th line end
// ending the page.
std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "a\r\n";
  return text;
}

TEST(PageBuilder, IndexBlocksOf768EntriesFormOneIndex) {
  const std::pair<int, int> cases[] = {{1, 1}, {767, 767}, {768, 768}, {1536, 1536}};
  TempDir dir;
  for (auto [pages, expected] : cases) {
    SCOPED_TRACE(pages);
    std::string text = Lines(14 * pages);
    BuiltBook book = BuildFromText(dir, text);
    ASSERT_TRUE(book.ok) << book.failure;
    BookFileInfo info = InfoOf(book.bytes);
    EXPECT_EQ(info.pageCount, expected);
    ASSERT_EQ(info.pageIndex.size(), static_cast<size_t>(expected) + 1);
    EXPECT_EQ(book.bytes.size(),
              info.sectionOffset + info.sectionLength + 267 + 4 * (expected + 1));
    // Each page is 14 lines: one page's worth of bits apart, the same for every page.
    uint64_t bits = 0;
    for (size_t k = 1; k < info.pageIndex.size(); ++k) {
      auto bitOf = [](PagePosition p) {
        return uint64_t{PositionOffset(p)} * 8 + 8 - PositionUnreadBits(p);
      };
      if (info.pageIndex[k] == kNoPosition) {
        EXPECT_EQ(k, info.pageIndex.size() - 1);
        continue;
      }
      uint64_t step = bitOf(info.pageIndex[k]) - bitOf(info.pageIndex[k - 1]);
      if (k == 1) bits = step;
      EXPECT_EQ(step, bits) << k;
    }
  }
}

TEST(PageBuilder, ReportsItsNameAndProgressWithinTheSection) {
  TempDir dir;
  test::RecordingReporter reporter;
  BuiltBook book = BuildFromText(dir, Lines(14 * 40), 0, "Book", "", "", &reporter);
  ASSERT_TRUE(book.ok);
  BookFileInfo info = InfoOf(book.bytes);
  EXPECT_EQ(reporter.tasks, std::vector<std::string>{"100 Book: Creating pages..."});
  EXPECT_EQ(reporter.ranges, std::vector<int32_t>{static_cast<int32_t>(info.sectionLength)});
  ASSERT_EQ(reporter.positions.size(), 40u);
  for (size_t i = 1; i < reporter.positions.size(); ++i)
    EXPECT_GT(reporter.positions[i], reporter.positions[i - 1]);
  EXPECT_LE(reporter.positions.back(), static_cast<int32_t>(info.sectionLength));
  EXPECT_EQ(reporter.finishes, 1);
}

TEST(PageBuilder, FontsThatDoNotOpenFallBackToTheDefaultFont) {
  TempDir dir;
  std::string text = test::WordText(20000, "abcdefghij", 5);
  BookFileInfo reference = InfoOf(BuildFromText(dir, text).bytes);
  const std::pair<const char*, const char*> fonts[] = {
      {"QZInternal", "normal"}, {"NoSuchFamily", "normal"}, {"QZInternal", "italic"},
      {"qzinternal", "normal"}, {"QZInternal", ""},         {"", "bold"},
  };
  for (auto [family, font] : fonts) {
    SCOPED_TRACE(std::string(family) + "/" + font);
    BuiltBook book = BuildFromText(dir, text, 0, "Book", family, font);
    ASSERT_TRUE(book.ok) << book.failure;
    EXPECT_EQ(InfoOf(book.bytes).pageIndex.size(), reference.pageIndex.size());
    BookFileInfo info = InfoOf(book.bytes);
    // Positions shift with T, the length of the names; the page bit offsets must not.
    for (size_t k = 0; k < info.pageIndex.size() && k < reference.pageIndex.size(); ++k) {
      auto rel = [](PagePosition p, uint32_t t) { return p == kNoPosition ? p : p - t; };
      ASSERT_EQ(rel(info.pageIndex[k], info.sectionOffset),
                rel(reference.pageIndex[k], reference.sectionOffset))
          << k;
    }
  }
  // A real other font does change the pages.
  BuiltBook bold = BuildFromText(dir, text, 0, "Book", "QZInternal", "small");
  EXPECT_NE(InfoOf(bold.bytes).pageCount, reference.pageCount);
}

void ExpectFailedBlock(const BuiltBook& book, CodePage codePage, uint16_t pages) {
  ASSERT_FALSE(book.bytes.empty());
  BookFileInfo info = InfoOf(book.bytes);
  EXPECT_EQ(info.status, 0xFFFF);
  EXPECT_EQ(info.codePage, codePage);
  EXPECT_EQ(info.pageCount, pages);
  uint64_t block = uint64_t{info.sectionOffset} + info.sectionLength;
  EXPECT_EQ(book.bytes.substr(block + 6, 261), UnusedBookmarks());
}

TEST(PageBuilder, UnreadableSourceLeavesAFailedBook) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder");
  const std::pair<std::string, std::string> sources[] = {
      {(dir.path() / "missing.txt").string(), "No such file or directory"},
      {(dir.path() / "folder").string(), "Is a directory"},
  };
  for (const auto& [source, reason] : sources) {
    SCOPED_TRACE(source);
    BuiltBook book;
    test::RecordingReporter reporter;
    book.ok = BuildBookFile(source, book.path, "", 1, "", "", reporter, &book.failure);
    EXPECT_FALSE(book.ok);
    EXPECT_EQ(book.failure, "cannot read " + source + ": " + reason);
    ASSERT_FALSE(book.path.empty());
    book.bytes = test::ReadFile(book.path);
    std::filesystem::remove(book.path);
    // The head and the section of an empty text, then the failed block and no index.
    EXPECT_EQ(book.bytes.size(), 36u + 1030 + 267);
    EXPECT_EQ(book.bytes.substr(36, 1030), test::ReferenceSection(""));
    ExpectFailedBlock(book, 1, 0);
    EXPECT_EQ(reporter.finishes, 1);
  }
}

TEST(PageBuilder, NoTemporaryFileMeansNoPathAndNothingLeft) {
  TempDir dir;
  std::string source = dir.Write("a.txt", "abc");
  const char* saved = std::getenv("TMPDIR");
  std::string previous = saved ? saved : "";
  setenv("TMPDIR", (dir.path() / "no-such-dir").c_str(), 1);
  std::string path = "stale";
  std::string failure;
  NullProgressReporter quiet;
  bool ok = BuildBookFile(source, path, "a", 0, "", "", quiet, &failure);
  if (saved)
    setenv("TMPDIR", previous.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_FALSE(ok);
  EXPECT_TRUE(path.empty());
  EXPECT_NE(
      failure.find("cannot create a temporary file in " + (dir.path() / "no-such-dir").string()),
      std::string::npos)
      << failure;
}

TEST(PageBuilder, TemporaryFilesAreNewTavFilesAndTheIntermediateIsGone) {
  TempDir dir;
  std::string source = dir.Write("a.txt", "abc");
  const char* saved = std::getenv("TMPDIR");
  std::string previous = saved ? saved : "";
  std::filesystem::create_directory(dir.path() / "tmp");
  setenv("TMPDIR", (dir.path() / "tmp").c_str(), 1);
  NullProgressReporter quiet;
  std::string first, second;
  EXPECT_TRUE(BuildBookFile(source, first, "a", 0, "", "", quiet));
  EXPECT_TRUE(BuildBookFile(source, second, "a", 0, "", "", quiet));
  if (saved)
    setenv("TMPDIR", previous.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_NE(first, second);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "tmp"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);  // the two built files only
  for (const std::string& name : names) EXPECT_EQ(name.substr(0, 3), "TAV");
  struct stat st;
  ASSERT_EQ(stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(test::ReadFile(first), test::ReadFile(second));
}

TEST(PageBuilder, BooksBeyondTheFormatsLimitsFail) {
  TempDir dir;
  // 65536 pages of 14 lines each: one page too many for the 16-bit page count.
  BuiltBook pages = BuildFromText(dir, Lines(14 * 65536));
  EXPECT_FALSE(pages.ok);
  EXPECT_NE(pages.failure.find("65535 pages"), std::string::npos) << pages.failure;
  ExpectFailedBlock(pages, 0, 65280);  // the 85 index blocks written before the limit
  EXPECT_EQ(test::DecodedPagesMismatch(pages.bytes), "");

  // Random bytes barely compress: 16.8 MB of them make a file beyond 16 MiB.
  std::string noise(16800000, '\0');
  uint32_t state = 1;
  for (char& c : noise) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 24);
  }
  BuiltBook large = BuildFromText(dir, noise);
  EXPECT_FALSE(large.ok);
  EXPECT_NE(large.failure.find("16777216 bytes"), std::string::npos) << large.failure;
  ExpectFailedBlock(large, 0, 0);
  EXPECT_EQ(test::DecodedPagesMismatch(large.bytes), "");

  // A text too long for any book (every byte takes a bit at least) is refused before it is
  // encoded, so no 32-bit count wraps; a sparse file makes one without writing it.
  std::string huge = (dir.path() / "huge.txt").string();
  std::filesystem::resize_file(dir.Write("huge.txt", ""), uint64_t{200} << 20);
  BuiltBook refused;
  NullProgressReporter quiet;
  refused.ok = BuildBookFile(huge, refused.path, "huge", 0, "", "", quiet, &refused.failure);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.failure.find("holds 209715200 bytes of text"), std::string::npos)
      << refused.failure;
  EXPECT_NE(refused.failure.find("16777216 bytes"), std::string::npos);
  refused.bytes = test::ReadFile(refused.path);
  std::filesystem::remove(refused.path);
  EXPECT_EQ(refused.bytes.substr(36, 1030), test::ReferenceSection(""));
  ExpectFailedBlock(refused, 0, 0);
}

// Writes that fail (here: beyond a file size limit) fail the build; they are never a complete
// book. The limit is set in a child process, at points inside the section, the block and the
// index of the book.
TEST(PageBuilderDeathTest, FailedWritesFailTheBuild) {
  TempDir dir;
  std::string text = Lines(14 * 800);  // 800 pages: two index blocks
  BuiltBook reference = BuildFromText(dir, text);
  ASSERT_TRUE(reference.ok);
  BookFileInfo info = InfoOf(reference.bytes);
  const uint64_t block = uint64_t{info.sectionOffset} + info.sectionLength;
  const std::pair<const char*, uint64_t> limits[] = {
      {"inside the head", 20},  // the disk's reason, not "the book file is cut short"
      {"inside the section", block / 2},
      {"inside the block", block + 100},
      {"inside the second index block", block + 267 + 3072 + 40},
  };
  for (auto [where, limit] : limits) {
    SCOPED_TRACE(where);
    // In the child: exit 0 when the build failed, said why, and left the failed status in the
    // block wherever the block could be written.
    std::string source = dir.Write("limited.txt", text);
    auto attempt = [&, limit = limit] {
      signal(SIGXFSZ, SIG_IGN);
      rlimit rl{};
      getrlimit(RLIMIT_FSIZE, &rl);
      const rlim_t unlimited = rl.rlim_cur;
      rl.rlim_cur = limit;
      setrlimit(RLIMIT_FSIZE, &rl);
      BuiltBook book;
      NullProgressReporter quiet;
      book.ok = BuildBookFile(source, book.path, "Book", 0, "", "", quiet, &book.failure);
      rl.rlim_cur = unlimited;  // the reason below goes to a file too
      setrlimit(RLIMIT_FSIZE, &rl);
      book.bytes = test::ReadFile(book.path);
      std::filesystem::remove(book.path);
      bool failedBlock =
          book.bytes.size() >= block + 6 &&
          GetLe16(reinterpret_cast<const uint8_t*>(book.bytes.data()) + block + 2) == kStatusFailed;
      std::fprintf(stderr, "%s\n", book.failure.c_str());
      std::_Exit(!book.ok && (failedBlock || limit < block + 267) ? 0 : 1);
    };
    EXPECT_EXIT(attempt(), ::testing::ExitedWithCode(0),
                "cannot write the book file .*: File too large");
  }
}

TEST(PageBuilder, MissingGb2312FontFailsUntilTheFileIsThere) {
  TempDir dir;
  std::string text = test::Gb2312Text(3000, 9);
  std::filesystem::path file = test::FontDirEnvironment::FontPath() / "GB2312X16.fft";
  std::filesystem::remove(file);
  BuiltBook missing = BuildFromText(dir, text, 2);
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.failure.find("GB2312X16.fft"), std::string::npos) << missing.failure;
  EXPECT_NE(missing.failure.find("tvl gb2312-font"), std::string::npos) << missing.failure;
  ExpectFailedBlock(missing, 2, 0);
  EXPECT_EQ(test::DecodedPagesMismatch(missing.bytes), "");

  std::ofstream(file, std::ios::binary) << test::Gb2312File();
  BuiltBook present = BuildFromText(dir, text, 2);
  EXPECT_TRUE(present.ok) << present.failure;
  EXPECT_EQ(InfoOf(present.bytes).status, 0);
}

}  // namespace
}  // namespace tavolin
