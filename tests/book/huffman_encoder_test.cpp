/*
 * Checks the compressed section that CHuffmanEncoder writes: a table with the text length, section
 * length, valid bits and tree, then the code stream. Small texts are compared with codes and nodes
 * worked out by hand, larger ones with ReferenceSection, which builds the same section by plain
 * scans. Encode runs a text through files and returns the section, while the encoder passed in
 * keeps its tree for the test to query. The last tests cover files that cannot be opened or read
 * and an encoder used repeatedly.
 */
#include "book/huffman_encoder.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/book/book_test_support.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::ReadFile;
using test::ReferenceSection;
using test::TempDir;

std::string Encode(CHuffmanEncoder& encoder, const TempDir& dir, const std::string& text) {
  std::string source = dir.Write("text", text);
  std::string output = (dir.path() / "section").string();
  CHuffmanEncoder::Result result = encoder.EncodeFile(source, output);
  EXPECT_EQ(result.status, CHuffmanEncoder::Result::Status::kOk);
  return ReadFile(output);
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
  TempDir dir;
  for (const ExampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    CHuffmanEncoder encoder;
    std::string section = Encode(encoder, dir, c.text);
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
  TempDir dir;
  CHuffmanEncoder encoder;
  std::string section = Encode(encoder, dir, "");
  // The table takes 9 + 255 * 4 = 1029 bytes, and one stream byte follows even without any text.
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
  TempDir dir;
  CHuffmanEncoder encoder;
  Encode(encoder, dir, "abc");
  // The 253 unused leaves weigh nothing and are joined first, in 252 steps that end with node 507.
  // Node 508 then joins 507 and a. Now b, c and 508 all weigh 1, and the lower numbers win the
  // tie, so 509 joins b and c.
  EXPECT_EQ(encoder.Left(508), 507);
  EXPECT_EQ(encoder.Right(508), 'a');
  EXPECT_EQ(encoder.Left(509), 'b');
  EXPECT_EQ(encoder.Right(509), 'c');
  // The value 0xFFFF marks a node without a parent, which after encoding is the root.
  EXPECT_EQ(encoder.Parent(kRootNode), 0xFFFF);
  EXPECT_EQ(encoder.Weight(kRootNode), 3u);
}

TEST(HuffmanEncoder, AllByteValuesEquallyOftenGiveEightBitCodes) {
  std::string text;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
  TempDir dir;
  CHuffmanEncoder encoder;
  std::string section = Encode(encoder, dir, text);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(encoder.CodeString(static_cast<uint8_t>(b)).size(), 8u);
  // With 8-bit codes each text byte takes one stream byte. The last one is exactly full, and no
  // empty byte may follow it.
  EXPECT_EQ(section.size(), kCodeTableSize + text.size());
  EXPECT_EQ(section, ReferenceSection(text));
}

// The table-driven encoder must give the bytes of the algorithm run bit by bit, for every kind
// of text: skewed and flat distributions, a single repeated byte, texts around a chunk size.
TEST(HuffmanEncoder, MatchesTheBitByBitAlgorithm) {
  // Fixed seeds keep the texts the same in each run, so a mismatch can be reproduced.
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
    // About half the bytes are e and 30% t, 19% are spread over a to t, and the last 1% falls on
    // ten values from 222 to 231, so short and long codes mix.
    skewed += static_cast<char>(r < 500 ? 'e' : r < 800 ? 't' : r < 990 ? 'a' + r % 20 : r % 256);
  }
  texts.push_back({"skewed", skewed});
  texts.push_back({"words", test::WordText((1 << 16) + 3, "abcdefghijklmnopqrstuvwxyz", 3)});
  texts.push_back({"gb2312", test::Gb2312Text(50001, 4)});

  TempDir dir;
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    CHuffmanEncoder encoder;
    EXPECT_EQ(Encode(encoder, dir, text), ReferenceSection(text));
  }
}

// Weights that grow like the Fibonacci numbers make the deepest tree a text can have; codes of
// more than 32 bits take the encoder's multi-word path.
TEST(HuffmanEncoder, CodesLongerThanThirtyTwoBits) {
  // The 33 weights 1, 1, 2, 3, 5 ... add up to a text of about 9.2 million bytes. The unused
  // leaves form one node of weight 0, which is joined with A first; each later step adds one more
  // letter to that chain. A therefore ends 33 levels deep, just past 32 bits; fewer weights would
  // not get there.
  std::vector<uint64_t> fib = {1, 1};
  while (fib.size() < 33) fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
  std::string text;
  for (size_t i = 0; i < fib.size(); ++i) text.append(fib[i], static_cast<char>('A' + i));
  // The order leaves the counts and so the tree unchanged, but it scatters the long codes among
  // short ones, so they start at varying bit positions.
  std::shuffle(text.begin(), text.end(), std::mt19937(1));
  TempDir dir;
  CHuffmanEncoder encoder;
  std::string section = Encode(encoder, dir, text);
  EXPECT_GT(encoder.CodeString('A').size(), 32u) << encoder.CodeString('A');
  EXPECT_EQ(section, ReferenceSection(text));
}

TEST(HuffmanEncoder, UnreadableSourceIsEncodedAsTheEmptyText) {
  TempDir dir;
  std::string output = (dir.path() / "section").string();
  std::filesystem::create_directory(dir.path() / "a-directory");
  // The missing file fails when it is opened. A directory can be opened for reading on Linux, and
  // only the read gives EISDIR, so both kinds of failure must be reported.
  const std::pair<std::string, int> sources[] = {
      {(dir.path() / "missing").string(), ENOENT},
      {(dir.path() / "a-directory").string(), EISDIR},
  };
  for (const auto& [source, error] : sources) {
    SCOPED_TRACE(source);
    CHuffmanEncoder encoder;
    CHuffmanEncoder::Result result = encoder.EncodeFile(source, output);
    EXPECT_EQ(result.status, CHuffmanEncoder::Result::Status::kSourceUnreadable);
    EXPECT_EQ(result.error, error);
    // Despite the error status a complete section is written, the one of the empty text.
    EXPECT_EQ(ReadFile(output), ReferenceSection(""));
  }
}

TEST(HuffmanEncoder, OutputThatCannotBeCreatedIsReported) {
  TempDir dir;
  std::string source = dir.Write("text", "abc");
  CHuffmanEncoder encoder;
  CHuffmanEncoder::Result result =
      encoder.EncodeFile(source, (dir.path() / "no-such-dir" / "out").string());
  EXPECT_EQ(result.status, CHuffmanEncoder::Result::Status::kOutputFailed);
  EXPECT_EQ(result.error, ENOENT);
}

TEST(HuffmanEncoder, OneEncodingLeavesNothingForTheNext) {
  TempDir dir;
  CHuffmanEncoder& encoder = TheHuffmanEncoder();
  std::string first = Encode(encoder, dir, "aaaabbbccc");
  // This text has other weights and a longer stream, and Encode uses the same output file each
  // time. Leftover weights or codes, or an output file not cut to its new length, would make the
  // third section differ from the first.
  Encode(encoder, dir, "a much longer text with other weights");
  EXPECT_EQ(Encode(encoder, dir, "aaaabbbccc"), first);
}

}  // namespace
}  // namespace tavolin
