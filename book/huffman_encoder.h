// The static two-pass Huffman coder that writes the CompressedSection of a book file.
#pragma once

#include <array>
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
  enum class EncodeStatus {
    kOk,
    kSourceUnreadable,  // the section written is that of an empty text
    kSourceChanged,     // the second reading did not give the bytes of the first
    kSourceTooLarge,    // longer than kMaxTextLength; encoded as the empty text
    kOutputFailed,      // the output file could not be created or written
  };
  struct Result : StatusResult<EncodeStatus> {
    using Status = EncodeStatus;
    uint64_t sourceBytes = 0;  // the length of the source as far as it was read
  };

  // Reads the source text twice, creates or truncates the output file and writes one
  // CompressedSection to it. A source that cannot be opened or read is encoded as the empty
  // text, so that the output is still a well-formed section.
  Result EncodeFile(const std::string& sourcePath, const std::string& outputPath);

  // The state of the last encoding, for inspection.
  uint32_t Weight(int node) const { return weight_[node]; }
  uint16_t Parent(int node) const { return parent_[node]; }
  uint16_t Left(int node) const { return children_[2 * (node - kLeafCount)]; }
  uint16_t Right(int node) const { return children_[2 * (node - kLeafCount) + 1]; }
  uint32_t TextLength() const { return textLength_; }
  uint32_t SectionLength() const { return sectionLength_; }
  uint8_t ValidBits() const { return validBits_; }
  // The code of a byte value as '0'/'1' characters, root first.
  std::string CodeString(uint8_t byte) const;

 private:
  void Reset();
  void BuildTree();
  void BuildCodes();

  std::array<uint32_t, kNodeCount> weight_{};
  std::array<uint16_t, kNodeCount> parent_{};
  std::array<uint16_t, 2 * (kNodeCount - kLeafCount)> children_{};
  uint32_t textLength_ = 0;
  uint32_t sectionLength_ = 0;
  uint8_t validBits_ = 0;

  // The code of each leaf, root first, packed into 32-bit words from their least significant
  // end: word 0 holds the first min(length, 32) bits, word 1 the next ones, and so on. A code
  // is at most 255 bits long.
  struct Code {
    uint8_t length = 0;
    std::array<uint32_t, 8> words{};
  };
  std::array<Code, kLeafCount> codes_{};
};

// The encoder that the book builder uses: one encoding at a time, as the conversion worker
// builds one book after another.
CHuffmanEncoder& TheHuffmanEncoder();

}  // namespace tavolin
