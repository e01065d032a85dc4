// Decodes the bit stream of a CompressedSection back into text, from any PagePosition.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "book/streams.h"

namespace tavolin {

class CHuffmanReader : public DecodedStream {
 public:
  // Reads the CodeTable and the first stream byte from `source`, which stands at the first
  // byte of a CompressedSection and outlives the reader. Nothing when a read comes up short
  // or the table is not a tree of this format.
  static std::unique_ptr<CHuffmanReader> Create(ByteStream& source);

  PagePosition Tell() override { return TellAt(bit_); }
  int Seek(PagePosition position) override;
  uint16_t Read(uint8_t* buffer, uint16_t count) override;
  int Compare(PagePosition a, PagePosition b) const override;

  // Read, and also store in `ends[i]` the bit position just after byte i, for TellAt. The
  // page builder uses this to know where each page ends without decoding it twice.
  uint16_t ReadTracked(uint8_t* buffer, uint16_t count, uint64_t* ends);
  // The PagePosition of a bit position (bits from the region's start) that this reader
  // reported; kNoPosition where the stream is used up.
  PagePosition TellAt(uint64_t bit);
  // How far into the section the source has been read for that position: the offset of its
  // byte plus one, at most the section length.
  uint32_t SourceTellAt(uint64_t bit) const;

 private:
  explicit CHuffmanReader(ByteStream& source) : source_(source) {}
  bool LoadTable(const uint8_t* table);
  // Makes the byte `index` of the region available in buffer_; false when it cannot be read.
  bool Fetch(uint64_t index);
  // Loads the buffer from the byte `index` on, whether or not it holds that byte already.
  bool Refill(uint64_t index);
  template <bool kTrack>
  uint16_t Decode(uint8_t* out, uint16_t count, uint64_t* ends);
  // Whether the byte `index` can be read, without moving the buffer back over bytes that
  // were read before.
  bool Readable(uint64_t index);
  bool AtEnd();
  int DecodeOne();  // a byte value, or -1 when decoding yields nothing

  ByteStream& source_;
  uint32_t sectionLength_ = 0;
  // Bit position at which the text ends: the first padding bit of the last byte (its end when
  // the last byte is full). The padding bits are never decoded.
  uint64_t textEnd_ = 0;
  std::array<uint16_t, 2 * 255> children_{};  // left, right of nodes 256..510

  // Decode table for the next kPeekBits bits from the root: the leaf and its code length
  // when the code fits, else the node reached after kPeekBits bits and length 0. When the
  // bits left after the first code hold a second code whole, its leaf and the length of both
  // codes together too (bothLength 0 when they do not), so that short codes go two a lookup.
  static constexpr unsigned kPeekBits = 11;
  struct Entry {
    uint16_t node;
    uint8_t length;
    uint8_t secondLeaf;
    uint8_t bothLength;
  };
  std::vector<Entry> peek_;

  uint64_t bit_ = 0;  // the next bit to read, counted from the region's start
  // Region bytes [bufferStart_, bufferStart_ + bufferLength_) are in buffer_; bytes from
  // unreadable_ on could not be read (UINT64_MAX while none has failed).
  std::vector<uint8_t> buffer_;
  uint64_t bufferStart_ = 0;
  uint64_t bufferLength_ = 0;
  uint64_t unreadable_ = UINT64_MAX;
  uint64_t fetchedEnd_ = 0;  // end of the furthest region bytes ever fetched
};

}  // namespace tavolin
