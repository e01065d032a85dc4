#include "book/huffman_reader.h"

#include <algorithm>
#include <cstring>

namespace tavolin {
namespace {

constexpr uint16_t kChunk = 1 << 15;

bool ReadExactly(ByteStream& source, uint8_t* out, uint16_t count) {
  return source.Read(out, count) == count;
}

}  // namespace

std::unique_ptr<CHuffmanReader> CHuffmanReader::Create(ByteStream& source) {
  uint8_t table[kCodeTableSize];
  // The CodeTable's fields, each read for exactly its size, then the first stream byte.
  if (!ReadExactly(source, table, 4) || !ReadExactly(source, table + 4, 4) ||
      !ReadExactly(source, table + 8, 1))
    return nullptr;
  for (int n = 0; n < kNodeCount - kLeafCount; ++n) {
    if (!ReadExactly(source, table + kNodeRecordsOffset + 4 * n, 2) ||
        !ReadExactly(source, table + kNodeRecordsOffset + 4 * n + 2, 2))
      return nullptr;
  }
  uint8_t first;
  if (!ReadExactly(source, &first, 1)) return nullptr;

  std::unique_ptr<CHuffmanReader> reader(new CHuffmanReader(source));
  if (!reader->LoadTable(table)) return nullptr;
  reader->buffer_.resize(kChunk);
  reader->buffer_[0] = first;
  // The source now stands one byte beyond the first stream byte.
  uint64_t firstByte = uint64_t{source.Tell()} - 1;
  reader->bufferStart_ = firstByte;
  reader->bufferLength_ = 1;
  reader->fetchedEnd_ = firstByte + 1;
  reader->bit_ = firstByte * 8;
  return reader;
}

bool CHuffmanReader::LoadTable(const uint8_t* table) {
  sectionLength_ = GetLe32(table + 4);
  uint8_t validBits = table[8];
  // A section always has its table and at least one stream byte; the valid bits of a byte
  // are 0..8. Children must be numbered below their node, so that every walk from the root
  // ends at a leaf; the encoder's trees always are.
  if (sectionLength_ <= kCodeTableSize || validBits > 8) return false;
  for (int n = kLeafCount; n < kNodeCount; ++n) {
    for (int side = 0; side < 2; ++side) {
      uint16_t child = GetLe16(table + kNodeRecordsOffset + 4 * (n - kLeafCount) + 2 * side);
      if (child >= n) return false;
      children_[2 * (n - kLeafCount) + side] = child;
    }
  }
  textEnd_ = uint64_t{sectionLength_} * 8 - (8 - validBits);

  peek_.resize(size_t{1} << kPeekBits);
  for (uint32_t v = 0; v < peek_.size(); ++v) {
    uint32_t node = kRootNode;
    Entry entry{0, 0, 0, 0};
    for (unsigned l = 1; l <= kPeekBits; ++l) {
      uint32_t bit = (v >> (kPeekBits - l)) & 1;
      node = children_[2 * (node - kLeafCount) + bit];
      if (node < kLeafCount) {
        entry = {static_cast<uint16_t>(node), static_cast<uint8_t>(l), 0, 0};
        break;
      }
    }
    if (entry.length == 0) entry.node = static_cast<uint16_t>(node);
    // A second code within the same bits.
    node = kRootNode;
    for (unsigned l = entry.length == 0 ? kPeekBits + 1 : entry.length + 1u; l <= kPeekBits; ++l) {
      uint32_t bit = (v >> (kPeekBits - l)) & 1;
      node = children_[2 * (node - kLeafCount) + bit];
      if (node < kLeafCount) {
        entry.secondLeaf = static_cast<uint8_t>(node);
        entry.bothLength = static_cast<uint8_t>(l);
        break;
      }
    }
    peek_[v] = entry;
  }
  return true;
}

bool CHuffmanReader::Fetch(uint64_t index) {
  if (index >= unreadable_) return false;
  if (index >= bufferStart_ && index < bufferStart_ + bufferLength_) return true;
  return Refill(index);
}

bool CHuffmanReader::Refill(uint64_t index) {
  if (index >= unreadable_) return false;
  if (index > 0xFFFFFFFE || source_.Seek(static_cast<uint32_t>(index)) != kSeekOk) {
    unreadable_ = index;
    return false;
  }
  uint16_t n = source_.Read(buffer_.data(), kChunk);
  if (n < kChunk) unreadable_ = index + n;  // the region's end (or a read error) lies there
  if (n == 0) return false;
  bufferStart_ = index;
  bufferLength_ = n;
  fetchedEnd_ = std::max(fetchedEnd_, index + n);
  return true;
}

bool CHuffmanReader::Readable(uint64_t index) {
  if (index >= unreadable_) return false;
  return index < fetchedEnd_ || Fetch(index);
}

bool CHuffmanReader::AtEnd() {
  return bit_ == textEnd_ || !Fetch(bit_ >> 3);
}

int CHuffmanReader::DecodeOne() {
  uint32_t node = kRootNode;
  // Fast path: the next kPeekBits bits at once, when none of them can be the text's end and
  // the four bytes holding them are at hand.
  if (bit_ + kPeekBits <= textEnd_ || bit_ > textEnd_) {
    uint64_t byte = bit_ >> 3;
    if (byte < bufferStart_ || byte + 4 > bufferStart_ + bufferLength_) {
      if (byte + 4 <= unreadable_) Fetch(byte);
    }
    if (byte >= bufferStart_ && byte + 4 <= bufferStart_ + bufferLength_) {
      const uint8_t* p = buffer_.data() + (byte - bufferStart_);
      uint32_t word =
          (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
      uint32_t peek = (word << (bit_ & 7)) >> (32 - kPeekBits);
      Entry entry = peek_[peek];
      if (entry.length != 0) {
        bit_ += entry.length;
        return entry.node;
      }
      node = entry.node;
      bit_ += kPeekBits;
    }
  }
  // One bit at a time; a code cut short by the end of the text is dropped.
  while (node >= kLeafCount) {
    if (AtEnd()) return -1;
    uint8_t current = buffer_[(bit_ >> 3) - bufferStart_];
    uint32_t bit = (current >> (7 - (bit_ & 7))) & 1;
    ++bit_;
    node = children_[2 * (node - kLeafCount) + bit];
  }
  return static_cast<int>(node);
}

template <bool kTrack>
uint16_t CHuffmanReader::Decode(uint8_t* out, uint16_t count, uint64_t* ends) {
  uint16_t done = 0;
  while (done < count) {
    // The bulk of the text: eight bytes at hand give at least 57 bits, enough for several
    // table lookups of kPeekBits each, as long as none of them can reach the text's end.
    uint64_t byte = bit_ >> 3;
    uint64_t limit = bit_ > textEnd_         ? UINT64_MAX
                     : textEnd_ >= kPeekBits ? textEnd_ - kPeekBits
                                             : 0;
    if (bit_ <= limit && byte >= bufferStart_ && byte + 8 > bufferStart_ + bufferLength_ &&
        byte + 8 <= unreadable_)
      Refill(byte);
    if (bit_ <= limit && byte >= bufferStart_ && byte + 8 <= bufferStart_ + bufferLength_) {
      uint64_t word;
      std::memcpy(&word, buffer_.data() + (byte - bufferStart_), 8);
      word = __builtin_bswap64(word) << (bit_ & 7);
      unsigned used = 0;
      uint64_t bit = bit_;
      // Locals, so that the stores into `out` (which may alias anything) do not force the
      // table's address to be reloaded for every code.
      const Entry* const peek = peek_.data();
      while (done < count && used + kPeekBits <= 57 && bit <= limit) {
        Entry entry = peek[word >> (64 - kPeekBits)];
        if (entry.length == 0) break;  // a code longer than the table: below
        out[done] = static_cast<uint8_t>(entry.node);
        if (entry.bothLength != 0 && done + 1 < count) {
          // Both codes lie within the kPeekBits bits, which `limit` keeps inside the text.
          out[done + 1] = entry.secondLeaf;
          if constexpr (kTrack) {
            ends[done] = bit + entry.length;
            ends[done + 1] = bit + entry.bothLength;
          }
          word <<= entry.bothLength;
          used += entry.bothLength;
          bit += entry.bothLength;
          done += 2;
          continue;
        }
        word <<= entry.length;
        used += entry.length;
        bit += entry.length;
        if constexpr (kTrack) ends[done] = bit;
        ++done;
      }
      bit_ = bit;
      if (used > 0) continue;
    }
    int value = DecodeOne();
    if (value < 0) break;
    out[done] = static_cast<uint8_t>(value);
    if constexpr (kTrack) ends[done] = bit_;
    ++done;
  }
  return done;
}

uint16_t CHuffmanReader::Read(uint8_t* buffer, uint16_t count) {
  return Decode<false>(buffer, count, nullptr);
}

uint16_t CHuffmanReader::ReadTracked(uint8_t* buffer, uint16_t count, uint64_t* ends) {
  return Decode<true>(buffer, count, ends);
}

PagePosition CHuffmanReader::TellAt(uint64_t bit) {
  if (!Readable(bit >> 3)) return kNoPosition;
  return MakePagePosition(8 - static_cast<uint32_t>(bit & 7),
                          source_.Start() + static_cast<uint32_t>(bit >> 3));
}

uint32_t CHuffmanReader::SourceTellAt(uint64_t bit) const {
  return static_cast<uint32_t>(std::min<uint64_t>((bit >> 3) + 1, sectionLength_));
}

int CHuffmanReader::Seek(PagePosition position) {
  position = NormalizePosition(position);
  uint32_t unread = PositionUnreadBits(position);
  if (unread > 8) return kSeekOutside;  // no Tell reports such a value
  uint32_t relative = PositionOffset(position) - source_.Start();
  int result = source_.Seek(relative);
  if (result != kSeekOk) return result;
  if (!Fetch(relative)) return kSeekUnreadable;
  bit_ = uint64_t{relative} * 8 + (8 - unread);
  return kSeekOk;
}

int CHuffmanReader::Compare(PagePosition a, PagePosition b) const {
  a = NormalizePosition(a);
  b = NormalizePosition(b);
  if (a == b) return 0;
  if (PositionOffset(a) != PositionOffset(b)) return PositionOffset(a) < PositionOffset(b) ? -1 : 1;
  return PositionUnreadBits(a) > PositionUnreadBits(b) ? -1 : 1;
}

}  // namespace tavolin
