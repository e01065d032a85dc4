#include "book/huffman_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "book/file_region_stream.h"
#include "book/huffman_encoder.h"
#include "platform/binary_file.h"
#include "tests/book/book_test_support.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::TempDir;

constexpr uint32_t kT = 36;  // a version-1 file

// A file of 36 bytes of head and a CompressedSection, open for reading, with the two streams
// over its section (`length` bytes from offset 36, or the rest of the file).
std::string WithHead(const std::string& text) {
  return std::string(kT, 'h') + test::ReferenceSection(text);
}

struct SectionFile {
  explicit SectionFile(std::string bytes, uint32_t length = 0) {
    path = dir.Write("book", bytes);
    int error = 0;
    fd = OpenFile(path, O_RDONLY, error);
    if (length == 0) length = static_cast<uint32_t>(bytes.size() - kT);
    region = CFileRegionStream::Create(fd.Get(), kT, length);
    if (region) reader = CHuffmanReader::Create(*region);
  }
  std::string ReadAll(uint16_t chunk = 1000) {
    std::string out;
    std::vector<uint8_t> buffer(chunk);
    for (uint16_t n; (n = reader->Read(buffer.data(), chunk)) > 0;)
      out.append(reinterpret_cast<char*>(buffer.data()), n);
    return out;
  }
  TempDir dir;
  std::string path;
  UniqueFd fd;
  std::unique_ptr<CFileRegionStream> region;
  std::unique_ptr<CHuffmanReader> reader;
};

TEST(HuffmanReader, DecodesTheExamplesAndStopsBeforeThePadding) {
  struct Case {
    std::string text;
    PagePosition endTell;
  };
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const Case cases[] = {
      {"", 0x08000429},
      {"abc", 0x02000429},
      // 0F FD 40 with 3 valid bits: five zero bits of padding, which would spell "aaaaa".
      {"aaaabbbccc", 0x0500042B},
      {"aaab", 0x03000429},
      // Every code 8 bits: the last byte is full, and the stream is used up after it.
      {all, kNoPosition},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    SectionFile file(WithHead(c.text));
    ASSERT_TRUE(file.reader);
    EXPECT_EQ(file.reader->Tell(), 0x08000429u);
    EXPECT_EQ(file.ReadAll(), c.text);
    EXPECT_EQ(file.reader->Tell(), c.endTell);
    uint8_t byte;
    EXPECT_EQ(file.reader->Read(&byte, 1), 0);
    EXPECT_EQ(file.reader->Tell(), c.endTell);
  }
}

TEST(HuffmanReader, SeeksToEveryPositionItReported) {
  std::string text = test::WordText(100000, "etaoinshrdlucmfwypvbgkjqxz", 11) + "\xFF\x01";
  SectionFile file(WithHead(text));
  ASSERT_TRUE(file.reader);
  std::vector<PagePosition> tells{file.reader->Tell()};
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t byte;
    ASSERT_EQ(file.reader->Read(&byte, 1), 1);
    ASSERT_EQ(byte, static_cast<uint8_t>(text[i])) << i;
    tells.push_back(file.reader->Tell());
    ASSERT_LT(file.reader->Compare(tells[i], tells[i + 1]), 0) << i;
  }
  std::mt19937 random(3);
  for (int round = 0; round < 200; ++round) {
    size_t k = random() % tells.size();
    ASSERT_EQ(file.reader->Seek(tells[k]), kSeekOk);
    EXPECT_EQ(file.reader->Tell(), tells[k]);
    std::vector<uint8_t> out(std::min<size_t>(3000, text.size() - k));
    uint16_t n = file.reader->Read(out.data(), static_cast<uint16_t>(out.size()));
    ASSERT_EQ(n, out.size());
    EXPECT_EQ(std::string(out.begin(), out.end()), text.substr(k, out.size())) << k;
    EXPECT_EQ(file.reader->Tell(), tells[k + out.size()]);
  }
  // The tracked read gives the same positions, byte by byte.
  ASSERT_EQ(file.reader->Seek(tells[0]), kSeekOk);
  std::vector<uint8_t> out(1280);
  std::vector<uint64_t> ends(1280);
  ASSERT_EQ(file.reader->ReadTracked(out.data(), 1280, ends.data()), 1280);
  for (size_t i = 0; i < 1280; ++i) ASSERT_EQ(file.reader->TellAt(ends[i]), tells[i + 1]) << i;
}

TEST(HuffmanReader, SeekRulesAndResults) {
  SectionFile file(WithHead("abc"));
  ASSERT_TRUE(file.reader);
  uint8_t out[8];
  // A value whose top byte is 0 names the byte before: 0x428 is the first stream byte's
  // predecessor, so the reader lands on the stream's first bit.
  EXPECT_EQ(file.reader->Seek(0x00000428), kSeekOk);
  EXPECT_EQ(file.reader->Tell(), 0x08000429u);
  EXPECT_EQ(file.reader->Read(out, 8), 3);

  ASSERT_EQ(file.reader->Seek(0x06000429), kSeekOk);  // after the code of a
  EXPECT_EQ(file.reader->Read(out, 8), 2);
  EXPECT_EQ(std::string(out, out + 2), "bc");

  const std::pair<PagePosition, int> refused[] = {
      {0x0800042A, kSeekOutside},  // one byte beyond the section
      {0x08FFFFFF, kSeekOutside},
      {0x08000010, kSeekOutside},  // before the region
      {0x09000429, kSeekOutside},  // no byte has nine unread bits
      {0xFF000429, kSeekOutside},
      {0x08000023, kSeekUnreadable},  // just before the region: relative 0xFFFFFFFF, its end
  };
  ASSERT_EQ(file.reader->Seek(0x04000429), kSeekOk);
  for (auto [position, result] : refused) {
    EXPECT_EQ(file.reader->Seek(position), result) << std::hex << position;
    EXPECT_EQ(file.reader->Tell(), 0x04000429u);  // unmoved
  }
  EXPECT_EQ(file.reader->Read(out, 8), 1);
  EXPECT_EQ(out[0], 'c');
}

// Past the end of the text (inside the padding) nothing stops the decoding but the end of the
// stream: the padding's zero bits of 0F FD 40 read as more a.
TEST(HuffmanReader, PaddingIsDecodedOnlyWhenSoughtInto) {
  SectionFile file(WithHead("aaaabbbccc"));
  ASSERT_TRUE(file.reader);
  ASSERT_EQ(file.reader->Seek(0x0400042B), kSeekOk);  // 4 of the 5 padding bits remain
  EXPECT_EQ(file.ReadAll(), "aaaa");
  EXPECT_EQ(file.reader->Tell(), kNoPosition);
  ASSERT_EQ(file.reader->Seek(0x0500042B), kSeekOk);  // the text's end itself
  EXPECT_EQ(file.ReadAll(), "");
  EXPECT_EQ(file.reader->Tell(), 0x0500042Bu);
}

TEST(HuffmanReader, CompareOrdersPositions) {
  SectionFile file(WithHead("abc"));
  ASSERT_TRUE(file.reader);
  struct Case {
    PagePosition a, b;
    int result;
  };
  const Case cases[] = {
      {0x08000429, 0x02000429, -1}, {0x02000429, 0x08000429, 1}, {0x00000428, 0x08000429, 0},
      {0x01000429, 0x0800042A, -1}, {0x08000429, 0x08000429, 0}, {0x0800042A, kNoPosition, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(file.reader->Compare(c.a, c.b), c.result) << std::hex << c.a << " " << c.b;
}

TEST(HuffmanReader, RefusesSectionsItCannotDecode) {
  std::string good = std::string(kT, 'h') + test::ReferenceSection("hello");
  std::string badChild = good;
  badChild[kT + 9] = static_cast<char>(0xFF);  // node 256's left child: 0x??FF, not below 256
  badChild[kT + 10] = 0x01;
  std::string badBits = good;
  badBits[kT + 8] = 9;
  std::string shortTable = good.substr(0, kT + 500);

  EXPECT_TRUE(SectionFile(good).reader);
  EXPECT_FALSE(SectionFile(badChild).reader);
  EXPECT_FALSE(SectionFile(badBits).reader);
  // A region longer than the file cannot be made; a table cut short inside the region cannot
  // be read.
  EXPECT_FALSE(SectionFile(shortTable, 1030).region);
  SectionFile cut(shortTable, 500);
  ASSERT_TRUE(cut.region);
  EXPECT_FALSE(cut.reader);
}

TEST(FileRegionStream, ReadsOnlyInsideItsRegion) {
  TempDir dir;
  std::string path = dir.Write("f", "0123456789");
  int error = 0;
  UniqueFd fd = OpenFile(path, O_RDONLY, error);
  EXPECT_FALSE(CFileRegionStream::Create(fd.Get(), 4, 7));
  auto region = CFileRegionStream::Create(fd.Get(), 4, 6);
  ASSERT_TRUE(region);
  EXPECT_EQ(region->Start(), 4u);
  uint8_t out[16];
  EXPECT_EQ(region->Read(out, 4), 4);
  EXPECT_EQ(std::string(out, out + 4), "4567");
  EXPECT_EQ(region->Read(out, 16), 2);  // only what remains
  EXPECT_EQ(region->Tell(), 6u);
  EXPECT_EQ(region->Read(out, 1), 0);  // at the end
  EXPECT_EQ(region->Seek(6), kSeekOutside);
  EXPECT_EQ(region->Tell(), 6u);
  EXPECT_EQ(region->Seek(1), kSeekOk);
  EXPECT_EQ(region->Read(out, 1), 1);
  EXPECT_EQ(out[0], '5');
  EXPECT_EQ(region->Seek(0xFFFFFFFF), kSeekOk);
  EXPECT_EQ(region->Tell(), 6u);
}

}  // namespace
}  // namespace tavolin
