#include "book/section_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "book/text_store.h"
#include "platform/binary_file.h"
#include "tests/book/book_test_support.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::ReadFile;
using test::TempDir;

// What an observer sees of a section's text, and on which threads.
class Recorder final : public EncodedTextObserver {
 public:
  void Start(uint64_t) override { Note(); }
  void Text(const uint8_t* text, size_t size) override {
    Note();
    first.append(reinterpret_cast<const char*>(text), size);
  }
  void Begin(const CHuffmanEncoder&, uint32_t, uint32_t) override { Note(); }
  void Encoded(const uint8_t* text, size_t size) override {
    Note();
    second.append(reinterpret_cast<const char*>(text), size);
  }
  std::string first, second;
  std::vector<std::thread::id> threads;

 private:
  void Note() {
    if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) == threads.end())
      threads.push_back(std::this_thread::get_id());
  }
};

struct Written {
  std::string section;
  SectionWriteResult result;
};

Written Section(const TempDir& dir, SectionText text, EncodedTextObserver* observer) {
  const std::string path = (dir.path() / "section").string();
  int error = 0;
  UniqueFd out = OpenFile(path, O_RDWR | O_CREAT | O_TRUNC, error);
  EXPECT_TRUE(out.IsOpen()) << ErrorText(error);
  Written written;
  written.result = WriteSection(text, out.Get(), 57, observer);
  written.section = ReadFile(path);
  return written;
}

// Texts whose codes are short, longer than 32 bits, or of lengths whose sums seldom end on a
// byte, so that the second thread's place is found, or not, near a third of the text.
std::vector<std::pair<std::string, std::string>> LongTexts() {
  std::vector<std::pair<std::string, std::string>> texts;
  texts.push_back({"words", test::WordText(3 << 20, "etaoinshrdlucmfwyp", 11)});
  texts.push_back({"gb2312", test::Gb2312Text((1 << 20) + 77, 12)});
  std::vector<uint64_t> fib = {1, 1};
  while (fib.size() < 33) fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
  std::string deep;
  for (size_t i = 0; i < fib.size(); ++i) deep.append(fib[i], static_cast<char>('A' + i));
  std::shuffle(deep.begin(), deep.end(), std::mt19937(1));
  texts.push_back({"codes longer than 32 bits", deep});
  // Every byte value equally often has 8-bit codes; a few bytes with one of other lengths
  // early on leave the stream off a byte's edge through the bytes that follow.
  std::string flat;
  std::mt19937 random(5);
  for (int i = 0; i < 3 << 20; ++i) flat += static_cast<char>(random() % 254);
  flat.append(4000, '\xFE');
  flat[1000] = '\xFF';
  texts.push_back({"8-bit codes after one of another length", flat});
  return texts;
}

TEST(SectionWriter, TwoThreadsWriteTheSectionThatOneWrites) {
  TempDir dir;
  for (const auto& [name, text] : LongTexts()) {
    SCOPED_TRACE(name);
    const std::string file = dir.Write("text", text);
    int error = 0;
    const UniqueFd fd = OpenFile(file, O_RDONLY, error);
    Recorder one;
    const Written expected = Section(dir, SectionText{fd.Get(), 0}, &one);
    ASSERT_EQ(expected.result.status, SectionWriteStatus::kOk);
    EXPECT_TRUE(expected.section.substr(57) == test::ReferenceSection(text));

    TextStore store;
    ASSERT_TRUE(store.Write(text));
    CountedText counted;
    counted.Take(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const SectionText twoThreads[] = {{fd.Get(), 0, nullptr, nullptr, 2},
                                      {-1, 0, &store, &counted, 2}};
    for (const SectionText& source : twoThreads) {
      SCOPED_TRACE(source.held ? "held" : "file");
      Recorder two;
      const Written written = Section(dir, source, &two);
      EXPECT_EQ(written.result.status, SectionWriteStatus::kOk);
      EXPECT_EQ(written.result.sectionLength, expected.result.sectionLength);
      EXPECT_TRUE(written.section == expected.section);
      // The observer sees both readings whole, and only ever on the caller's thread.
      EXPECT_TRUE(two.first == text);
      EXPECT_TRUE(two.second == text);
      EXPECT_EQ(two.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    }
  }
}

TEST(SectionWriter, ATextThatShrinksBetweenTheReadingsIsReportedOnTwoThreads) {
  TempDir dir;
  const std::string text = test::WordText(3 << 20, "abcdefgh", 2);
  const std::string file = dir.Write("text", text);
  int error = 0;
  const UniqueFd fd = OpenFile(file, O_RDWR, error);

  // The counting reads it whole; then its end goes, where the second thread encodes.
  class Shrinker final : public EncodedTextObserver {
   public:
    explicit Shrinker(int fd) : fd_(fd) {}
    void Start(uint64_t) override {}
    void Text(const uint8_t*, size_t) override {}
    void Begin(const CHuffmanEncoder&, uint32_t, uint32_t) override {
      EXPECT_EQ(ftruncate(fd_, 2 << 20), 0);
    }
    void Encoded(const uint8_t*, size_t) override {}

   private:
    int fd_;
  } shrinker(fd.Get());
  const Written written = Section(dir, SectionText{fd.Get(), 0, nullptr, nullptr, 2}, &shrinker);
  EXPECT_EQ(written.result.status, SectionWriteStatus::kSourceChanged);
}

}  // namespace
}  // namespace tavolin
