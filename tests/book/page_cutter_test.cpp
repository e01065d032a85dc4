#include "book/page_cutter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include "book/book_builder.h"
#include "book/book_file.h"
#include "tests/book/book_test_support.h"
#include "tests/support/font_dir_environment.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::TempDir;

// The font directory holds the GB2312 glyph file, so that every code page has its font.
const auto* const kEnvironment = test::AddFontDirEnvironment([](const std::filesystem::path& dir) {
  std::ofstream(dir / "GB2312X16.fft", std::ios::binary) << test::Gb2312File();
});

struct Text {
  const char* name;
  std::string bytes;
  CodePage codePage;
};

// Texts on both sides of the size from which the layout runs on a thread of its own, and one
// larger than the text that may wait for that thread.
std::vector<Text> Texts() {
  const size_t large = CPageCutter::kLayoutThreadText + 12345;
  return {
      {"more than waits", test::WordText(CPageCutter::kQueuedText + (3 << 20), "etaoin", 5),
       kLatin1},
      {"small words", test::WordText(20000, "abcdefghij", 1), kLatin1},
      {"large words", test::WordText(large, "abcdefghijklmnopqrstuvwxyz", 2), kLatin1},
      {"large gb2312", test::Gb2312Text(large + 1, 3), kGb2312},
      {"just large enough", test::WordText(CPageCutter::kLayoutThreadText, "xyz", 4), kCyrillic},
  };
}

// A reporter that notes the thread of every call.
struct ThreadNotingReporter : test::RecordingReporter {
  std::vector<std::thread::id> threads;
  void BeginTask(int32_t total, const std::string& text) override {
    threads.push_back(std::this_thread::get_id());
    RecordingReporter::BeginTask(total, text);
  }
  void SetPosition(int32_t position) override {
    threads.push_back(std::this_thread::get_id());
    RecordingReporter::SetPosition(position);
  }
  void Finish() override {
    threads.push_back(std::this_thread::get_id());
    RecordingReporter::Finish();
  }
};

std::string Build(const std::string& source, CodePage codePage, ProgressReporter& reporter) {
  std::string built, failure;
  EXPECT_TRUE(BuildBookFile(source, built, "Book", codePage, "", "", reporter, &failure))
      << failure;
  std::string bytes = built.empty() ? "" : test::ReadFile(built);
  std::filesystem::remove(built);
  return bytes;
}

// The pages of each text are those of its decoded stream, with the layout on its own thread or
// not; the progress comes on the caller's thread, once a page, in order.
TEST(PageCutter, PagesAndProgressWhetherOrNotTheLayoutHasAThread) {
  TempDir dir;
  for (const Text& text : Texts()) {
    SCOPED_TRACE(text.name);
    ThreadNotingReporter reporter;
    const std::string bytes = Build(dir.Write("text.txt", text.bytes), text.codePage, reporter);
    EXPECT_EQ(test::DecodedPagesMismatch(bytes), "");
    std::optional<CBookFile> book = CBookFile::Open(dir.Write("book.tvl", bytes));
    ASSERT_TRUE(book);
    EXPECT_EQ(reporter.positions.size(), book->Info().pageCount);
    for (size_t i = 1; i < reporter.positions.size(); ++i)
      EXPECT_GT(reporter.positions[i], reporter.positions[i - 1]);
    for (std::thread::id id : reporter.threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(reporter.finishes, 1);
  }
}

// Books built on several threads at once are the books built one after another: no state is
// shared between two builds.
TEST(PageCutter, BooksBuiltOnSeveralThreadsAtOnceAreThoseBuiltOneByOne) {
  TempDir dir;
  const std::vector<Text> texts = Texts();
  std::vector<std::string> sources, alone(texts.size()), together(texts.size());
  NullProgressReporter quiet;
  for (size_t i = 0; i < texts.size(); ++i) {
    sources.push_back(dir.Write("text" + std::to_string(i) + ".txt", texts[i].bytes));
    alone[i] = Build(sources[i], texts[i].codePage, quiet);
  }
  std::vector<std::thread> threads;
  for (size_t i = 0; i < texts.size(); ++i) {
    threads.emplace_back([&, i] {
      NullProgressReporter own;
      together[i] = Build(sources[i], texts[i].codePage, own);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(together[i], alone[i]) << texts[i].name;
}

}  // namespace
}  // namespace tavolin
