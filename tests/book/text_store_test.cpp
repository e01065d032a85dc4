#include "book/text_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "book/section_writer.h"
#include "platform/binary_file.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::ReadFile;
using test::TempDir;

// A temporary directory of the test's own, to see which "TAV" files a store makes.
class TextStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TMPDIR", dir_.path().c_str(), 1); }
  std::vector<std::string> TavFiles() const {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = item.path().filename().string();
      if (name.rfind("TAV", 0) == 0) names.push_back(name);
    }
    return names;
  }
  TempDir dir_;
};

std::string RandomText(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

// The store's text read back through Piece, `most` bytes at a time from `start` on.
std::string ReadBack(const TextStore& store, size_t most, uint64_t start = 0) {
  std::string text;
  std::vector<uint8_t> buffer(most);
  for (uint64_t at = start; at < store.Size();) {
    int error = 0;
    const std::span<const uint8_t> piece = store.Piece(at, most, buffer.data(), error);
    EXPECT_FALSE(piece.empty()) << "at " << at << ": " << ErrorText(error);
    if (piece.empty()) break;
    EXPECT_LE(piece.size(), most);
    text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    at += piece.size();
  }
  return text;
}

TEST_F(TextStoreTest, TextStoreKeepsItsStartInMemoryAndTheRestInOneFile) {
  constexpr uint64_t kMemory = TextStore::kHeldInMemory;
  for (const size_t size : {size_t{0}, size_t{1000}, size_t{kMemory}, size_t{kMemory + 1},
                            size_t{kMemory + 3 * 65536 + 17}}) {
    SCOPED_TRACE("size " + std::to_string(size));
    const std::string text = RandomText(size, static_cast<unsigned>(size));
    {
      TextStore store;
      ASSERT_TRUE(store.Clear());
      // Pieces of uneven sizes, one of them crossing from the memory into the file.
      std::mt19937 random(7);
      for (size_t at = 0; at < text.size();) {
        const size_t n = std::min<size_t>(text.size() - at, 1 + random() % 300000);
        ASSERT_TRUE(store.Write(std::string_view(text).substr(at, n)));
        at += n;
      }
      ASSERT_TRUE(store.Finish());
      EXPECT_EQ(store.Size(), text.size());
      EXPECT_EQ(TavFiles().size(), size > kMemory ? 1u : 0u);
      EXPECT_EQ(store.Path().empty(), size <= kMemory);
      // Read in pieces that cross the memory's blocks and its end.
      EXPECT_TRUE(ReadBack(store, 65536) == text);
      EXPECT_TRUE(ReadBack(store, 300007) == text);
      if (size > kMemory) {
        EXPECT_TRUE(ReadBack(store, 4096, kMemory - 100) == text.substr(kMemory - 100));
      }
      std::string copied;
      EXPECT_TRUE(store.CopyTo([&](std::string_view piece) {
        copied += piece;
        return true;
      }));
      EXPECT_TRUE(copied == text);

      // Cleared, it takes a shorter text in its place.
      ASSERT_TRUE(store.Clear());
      EXPECT_EQ(store.Size(), 0u);
      ASSERT_TRUE(store.Write("short"));
      EXPECT_EQ(ReadBack(store, 65536), "short");
    }
    EXPECT_TRUE(TavFiles().empty());
  }
}

// What an observer of a section's text sees.
class Recorder final : public EncodedTextObserver {
 public:
  void Start(uint64_t textLength) override {
    ++starts;
    started = textLength;
  }
  void Text(const uint8_t* text, size_t size) override {
    first.append(reinterpret_cast<const char*>(text), size);
  }
  void Begin(const CHuffmanEncoder&, uint32_t offset, uint32_t length) override {
    begun = {offset, length};
  }
  void Encoded(const uint8_t* text, size_t size) override {
    second.append(reinterpret_cast<const char*>(text), size);
  }
  int starts = 0;
  uint64_t started = 0;
  std::string first, second;
  std::pair<uint32_t, uint32_t> begun{};
};

std::string Section(const TempDir& dir, SectionText text, EncodedTextObserver* observer) {
  const std::string path = (dir.path() / "section").string();
  int error = 0;
  UniqueFd out = OpenFile(path, O_RDWR | O_CREAT | O_TRUNC, error);
  EXPECT_TRUE(out.IsOpen()) << ErrorText(error);
  const SectionWriteResult written = WriteSection(text, out.Get(), 40, observer);
  EXPECT_EQ(written.status, SectionWriteStatus::kOk);
  return ReadFile(path);
}

TEST_F(TextStoreTest, AStoredTextCountedAsItWasMadeGivesTheSectionOfItsFile) {
  for (const size_t size : {size_t{0}, size_t{70000}, size_t{TextStore::kHeldInMemory + 300000}}) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::string text = RandomText(size, 3);
    for (size_t i = 0; i < text.size(); i += 3) text[i] = 'e';  // codes of several lengths
    const std::string file = dir_.Write("text", text);
    int error = 0;
    const UniqueFd fd = OpenFile(file, O_RDONLY, error);
    Recorder fromFile;
    const std::string expected = Section(dir_, SectionText{fd.Get(), 0}, &fromFile);

    TextStore store;
    Recorder whileMade, afterwards;
    CountedText seen(&whileMade, 12345);
    CountedText counted;
    for (size_t at = 0; at < text.size(); at += 100000) {
      const std::string_view piece = std::string_view(text).substr(at, 100000);
      ASSERT_TRUE(store.Write(piece));
      seen.Take(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
      counted.Take(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
    }
    // The observer saw the first reading while the text was made, with the length expected.
    EXPECT_TRUE(Section(dir_, SectionText{-1, 0, &store, &seen}, &whileMade) == expected);
    EXPECT_EQ(whileMade.starts, 1);
    EXPECT_EQ(whileMade.started, 12345u);
    // One that did not sees it as the section is written.
    EXPECT_TRUE(Section(dir_, SectionText{-1, 0, &store, &counted}, &afterwards) == expected);
    EXPECT_EQ(afterwards.starts, 1);
    EXPECT_EQ(afterwards.started, text.size());
    for (const Recorder* seenBy : {&whileMade, &afterwards}) {
      EXPECT_TRUE(seenBy->first == text);
      EXPECT_TRUE(seenBy->second == text);
      EXPECT_EQ(seenBy->begun, fromFile.begun);
    }
  }
}

}  // namespace
}  // namespace tavolin
