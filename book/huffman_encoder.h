// The static two-pass Huffman coder of a book's CompressedSection, in its four jobs: count the
// byte values, build the tree and the codes, encode the text, write the CodeTable. It does no
// file I/O: the caller hands it the text and a buffer for the stream, and writes the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "book/book_format.h"

namespace tavolin {

// The longest text a book file can hold: every byte's code has at least one bit, and the file
// must stay below 16 MiB with its smallest head, the CodeTable, the block and one index entry.
inline constexpr uint64_t kMaxTextLength =
    8 * (kBookFileSizeLimit - (kVersion1SectionOffset + kCodeTableSize + kBookmarkBlockSize + 4));

class CHuffmanEncoder {
 public:
  // Adds the byte values of `size` bytes to the counts. The caller keeps the whole text within
  // kMaxTextLength, so that no count wraps.
  void Count(const uint8_t* text, size_t size);
  uint64_t CountedBytes() const { return counted_; }

  // Builds the tree over all 256 byte values from the counts (those of the empty text when
  // nothing was counted) and the code of every byte; then the encoding can begin.
  void BuildTree();

  // The bits that the counted text's codes take, and the length of its CompressedSection: the
  // CodeTable and the stream, whose last byte is padded (a single zero byte for no text).
  uint64_t StreamBits() const;
  uint32_t SectionLengthFor() const;
  // The code length of each byte value the counted text holds (0 for the others), for a
  // reader of the text that needs bit positions.
  const std::array<uint8_t, kLeafCount>& CodeLengths() const { return lengths_; }

  // The most stream bytes that encoding `size` text bytes can write.
  size_t MaxEncodedSize(size_t size) const { return size * maxCodeBytes_ + 16; }
  // Encodes `size` text bytes into `out`, which has room for MaxEncodedSize(size); returns the
  // end of the bytes written (bytes behind it may have been stored to as well). Bits that fill
  // no whole byte yet stay for the next call.
  uint8_t* Encode(const uint8_t* text, size_t size, uint8_t* out);
  // Writes the pending bits, the last byte padded with zero bits below (an empty stream is a
  // single zero byte), into `out` (room for 8 bytes); returns the end.
  uint8_t* Finish(uint8_t* out);

  // The CodeTable of the text encoded, for a section of `sectionLength` bytes.
  void WriteTable(uint8_t (&table)[kCodeTableSize], uint32_t sectionLength) const;

  // The state of the encoding, for inspection.
  uint32_t Weight(int node) const { return weight_[node]; }
  uint16_t Parent(int node) const { return parent_[node]; }
  uint16_t Left(int node) const { return children_[2 * (node - kLeafCount)]; }
  uint16_t Right(int node) const { return children_[2 * (node - kLeafCount) + 1]; }
  // The code of a byte value as '0'/'1' characters, root first.
  std::string CodeString(uint8_t byte) const;

 private:
  void BuildCodes();
  uint8_t* EncodeLong(const uint8_t* text, size_t size, uint8_t* out);
  uint8_t* PutBits(uint32_t bits, unsigned n, uint8_t* out);

  std::array<std::array<uint32_t, kLeafCount>, 4> counts_{};  // four, for the CPU's pipeline
  uint64_t counted_ = 0;

  std::array<uint32_t, kNodeCount> weight_{};
  std::array<uint16_t, kNodeCount> parent_{};
  std::array<uint16_t, 2 * (kNodeCount - kLeafCount)> children_{};
  uint32_t textLength_ = 0;
  uint8_t validBits_ = 0;

  // The code of each leaf, root first, packed into 32-bit words from their least significant
  // end: word 0 holds the first min(length, 32) bits, word 1 the next ones, and so on. A code
  // is at most 255 bits long.
  struct Code {
    uint8_t length = 0;
    std::array<uint32_t, 8> words{};
  };
  std::array<Code, kLeafCount> codes_{};
  // The codes of the byte values the text holds, as tables for the encoding loop; `shortCodes_`
  // when none of them is longer than 32 bits (as in any text below several megabytes of skewed
  // weights), which is the fast path.
  std::array<uint32_t, kLeafCount> shortBits_{};
  std::array<uint8_t, kLeafCount> lengths_{};
  bool shortCodes_ = true;
  size_t maxCodeBytes_ = 1;
  unsigned codesPerFlush_ = 1;  // codes that fit the accumulator between two stores

  // Pending bits sit in the low `pending_` bits of `acc_`; `bits_` counts all bits so far.
  uint64_t acc_ = 0;
  unsigned pending_ = 0;
  uint64_t bits_ = 0;
};

}  // namespace tavolin
