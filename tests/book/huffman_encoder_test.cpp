#include "book/huffman_encoder.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "book/section_writer.h"
#include "platform/binary_file.h"

#include "tests/book/book_test_support.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::ReadFile;
using test::ReferenceSection;
using test::TempDir;

// The section of `text` from the encoder's four jobs, the text handed over in pieces of
// `piece` bytes (all at once for 0).
std::string Encode(CHuffmanEncoder& encoder, const std::string& text, size_t piece = 0) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (piece == 0) piece = std::max<size_t>(text.size(), 1);
  for (size_t at = 0; at < text.size(); at += piece)
    encoder.Count(bytes + at, std::min(piece, text.size() - at));
  encoder.BuildTree();
  std::vector<uint8_t> stream(encoder.MaxEncodedSize(text.size()) + 8);
  uint8_t* end = stream.data();
  for (size_t at = 0; at < text.size(); at += piece)
    end = encoder.Encode(bytes + at, std::min(piece, text.size() - at), end);
  end = encoder.Finish(end);
  const auto length = static_cast<size_t>(end - stream.data());
  EXPECT_EQ(kCodeTableSize + length, encoder.SectionLengthFor());
  uint8_t table[kCodeTableSize];
  encoder.WriteTable(table, static_cast<uint32_t>(kCodeTableSize + length));
  return std::string(reinterpret_cast<const char*>(table), sizeof table) +
         std::string(reinterpret_cast<const char*>(stream.data()), length);
}

// The section that WriteSection writes for the text file `source`, from offset 0 of a new file.
std::string WriteSectionOf(const TempDir& dir, const std::string& source,
                           SectionWriteResult* result = nullptr) {
  const std::string output = (dir.path() / "section").string();
  int error = 0;
  UniqueFd out = OpenFile(output, O_RDWR | O_CREAT | O_TRUNC, error);
  EXPECT_TRUE(out.IsOpen()) << ErrorText(error);
  const SectionWriteResult written = WriteSection(source, out.Get(), 0);
  if (result) {
    *result = written;
  } else {
    EXPECT_EQ(written.status, SectionWriteStatus::kOk);
  }
  std::string section = ReadFile(output);
  EXPECT_EQ(written.sectionLength, section.size());
  return section;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a negative char would give a negative index for bytes from 0x80 up.
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

struct ExampleCase {
  const char* name;
  std::string text;
  // Codes are packed from the top bit down and the last byte is filled with zeros. For aaab the
  // codes 1 1 1 01 give 11101, padded to 11101000 = E8.
  std::string stream;  // hex
  // How many bits of the last stream byte belong to codes: 5 for aaab. The empty text has 0, yet
  // still a stream byte 00.
  int validBits;
  std::vector<std::pair<char, const char*>> codes;
  // Children of the root as node numbers: below 256 a number is the byte value of a leaf, from 256
  // on a joined node.
  int rootLeft, rootRight;
};

TEST(HuffmanEncoder, ExamplesGiveTheirCodesAndStreams) {
  const ExampleCase cases[] = {
      {"empty", "", "00", 0, {}, 508, 509},
      {"abc", "abc", "6C", 6, {{'a', "01"}, {'b', "10"}, {'c', "11"}}, 508, 509},
      {"aaab", "aaab", "E8", 5, {{'a', "1"}, {'b', "01"}}, 509, 'a'},
      {"4a3b3c", "aaaabbbccc", "0F FD 40", 3, {{'a', "0"}, {'b', "111"}, {'c', "10"}}, 'a', 509},
  };
  for (const ExampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    CHuffmanEncoder encoder;
    std::string section = Encode(encoder, c.text);
    ASSERT_GE(section.size(), kCodeTableSize);
    const auto* t = reinterpret_cast<const uint8_t*>(section.data());
    EXPECT_EQ(GetLe32(t), c.text.size());
    EXPECT_EQ(GetLe32(t + 4), section.size());
    EXPECT_EQ(t[8], c.validBits);
    EXPECT_EQ(Hex(section.substr(kCodeTableSize)), c.stream);
    for (auto [byte, code] : c.codes) EXPECT_EQ(encoder.CodeString(byte), code) << byte;
    EXPECT_EQ(encoder.Left(kRootNode), c.rootLeft);
    EXPECT_EQ(encoder.Right(kRootNode), c.rootRight);
    // The root's record is the last of the table.
    EXPECT_EQ(GetLe16(t + kCodeTableSize - 4), c.rootLeft);
    EXPECT_EQ(GetLe16(t + kCodeTableSize - 2), c.rootRight);
  }
}

TEST(HuffmanEncoder, EmptyTextPairsAllLeavesIntoABalancedTree) {
  CHuffmanEncoder encoder;
  std::string section = Encode(encoder, "");
  EXPECT_EQ(section.size(), 1030u);
  const auto* t = reinterpret_cast<const uint8_t*>(section.data());
  for (int n = 256; n <= 510; ++n) {
    // Node 256 + k joins nodes 2k and 2k + 1: (0, 1), (2, 3), ..., (256, 257), ..., (508, 509).
    int k = n - 256;
    EXPECT_EQ(GetLe16(t + 9 + 4 * k), 2 * k) << n;
    EXPECT_EQ(GetLe16(t + 9 + 4 * k + 2), 2 * k + 1) << n;
  }
  for (int b = 0; b < 256; ++b) EXPECT_EQ(encoder.CodeString(static_cast<uint8_t>(b)).size(), 8u);
}

TEST(HuffmanEncoder, AbcTreeJoinsTheUnusedLeavesFirst) {
  CHuffmanEncoder encoder;
  Encode(encoder, "abc");
  EXPECT_EQ(encoder.Left(508), 507);
  EXPECT_EQ(encoder.Right(508), 'a');
  EXPECT_EQ(encoder.Left(509), 'b');
  EXPECT_EQ(encoder.Right(509), 'c');
  EXPECT_EQ(encoder.Parent(kRootNode), 0xFFFF);
  EXPECT_EQ(encoder.Weight(kRootNode), 3u);
}

TEST(HuffmanEncoder, AllByteValuesEquallyOftenGiveEightBitCodes) {
  std::string text;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
  CHuffmanEncoder encoder;
  std::string section = Encode(encoder, text);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(encoder.CodeString(static_cast<uint8_t>(b)).size(), 8u);
  EXPECT_EQ(section.size(), kCodeTableSize + text.size());
  EXPECT_EQ(section, ReferenceSection(text));
}

// The table-driven encoder must give the bytes of the algorithm run bit by bit, for every kind
// of text: skewed and flat distributions, a single repeated byte, texts around a chunk size.
TEST(HuffmanEncoder, MatchesTheBitByBitAlgorithm) {
  std::mt19937 random(7);
  std::vector<std::pair<std::string, std::string>> texts;
  texts.push_back({"one byte", "x"});
  texts.push_back({"one value repeated", std::string(100000, 'z')});
  std::string flat;
  for (int i = 0; i < 70000; ++i) flat += static_cast<char>(random() & 0xFF);
  texts.push_back({"random bytes", flat});
  std::string skewed;
  for (int i = 0; i < 200000; ++i) {
    int r = static_cast<int>(random() % 1000);
    skewed += static_cast<char>(r < 500 ? 'e' : r < 800 ? 't' : r < 990 ? 'a' + r % 20 : r % 256);
  }
  texts.push_back({"skewed", skewed});
  texts.push_back({"words", test::WordText((1 << 16) + 3, "abcdefghijklmnopqrstuvwxyz", 3)});
  texts.push_back({"gb2312", test::Gb2312Text(50001, 4)});

  texts.push_back({"past a read chunk", test::WordText((1 << 19) + 5, "etaoinshrdlu", 5)});

  TempDir dir;
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    const std::string reference = ReferenceSection(text);
    CHuffmanEncoder encoder;
    EXPECT_EQ(Encode(encoder, text), reference);
    EXPECT_EQ(WriteSectionOf(dir, dir.Write("text", text)), reference);
  }
}

// Weights that grow like the Fibonacci numbers make the deepest tree a text can have; codes of
// more than 32 bits take the encoder's multi-word path.
TEST(HuffmanEncoder, CodesLongerThanThirtyTwoBits) {
  std::vector<uint64_t> fib = {1, 1};
  while (fib.size() < 33) fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
  std::string text;
  for (size_t i = 0; i < fib.size(); ++i) text.append(fib[i], static_cast<char>('A' + i));
  std::shuffle(text.begin(), text.end(), std::mt19937(1));
  CHuffmanEncoder encoder;
  std::string section = Encode(encoder, text);
  EXPECT_GT(encoder.CodeString('A').size(), 32u) << encoder.CodeString('A');
  EXPECT_EQ(section, ReferenceSection(text));
}

TEST(SectionWriter, UnreadableSourceIsEncodedAsTheEmptyText) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "a-directory");
  const std::pair<std::string, int> sources[] = {
      {(dir.path() / "missing").string(), ENOENT},
      {(dir.path() / "a-directory").string(), EISDIR},
  };
  for (const auto& [source, error] : sources) {
    SCOPED_TRACE(source);
    SectionWriteResult result;
    EXPECT_EQ(WriteSectionOf(dir, source, &result), ReferenceSection(""));
    EXPECT_EQ(result.status, SectionWriteStatus::kSourceUnreadable);
    EXPECT_EQ(result.error, error);
  }
}

TEST(SectionWriter, OutputThatCannotBeWrittenIsReported) {
  TempDir dir;
  std::string source = dir.Write("text", "abc");
  int error = 0;
  UniqueFd readOnly = OpenFile(source, O_RDONLY, error);
  ASSERT_TRUE(readOnly.IsOpen());
  const SectionWriteResult result = WriteSection(source, readOnly.Get(), 0);
  EXPECT_EQ(result.status, SectionWriteStatus::kOutputFailed);
  EXPECT_EQ(result.error, EBADF);
}

// The pending bits carry from one piece to the next: any cut of the text gives its section,
// also where a cut falls between the bits of one 32-bit group.
TEST(HuffmanEncoder, PiecesOfAnySizeGiveTheSameSection) {
  const std::string text = test::WordText(5000, "abcdefghijklmnopqrstuvwxyz", 9);
  const std::string reference = ReferenceSection(text);
  for (size_t piece : {1, 2, 3, 7, 64, 999, 4096}) {
    CHuffmanEncoder encoder;
    EXPECT_EQ(Encode(encoder, text, piece), reference) << piece;
  }
}

}  // namespace
}  // namespace tavolin
