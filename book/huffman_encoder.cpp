#include "book/huffman_encoder.h"

#include <algorithm>
#include <cstring>

namespace tavolin {
namespace {

constexpr uint16_t kNoParent = 0xFFFF;

inline uint8_t* PutWord(uint32_t word, uint8_t* out) {
  out[0] = static_cast<uint8_t>(word >> 24);
  out[1] = static_cast<uint8_t>(word >> 16);
  out[2] = static_cast<uint8_t>(word >> 8);
  out[3] = static_cast<uint8_t>(word);
  return out + 4;
}

}  // namespace

uint64_t CodeBits(const std::array<uint8_t, kLeafCount>& lengths, const uint8_t* text,
                  size_t size) {
  // Four sums that do not wait for one another.
  uint64_t sums[4] = {};
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    sums[0] += lengths[text[i]];
    sums[1] += lengths[text[i + 1]];
    sums[2] += lengths[text[i + 2]];
    sums[3] += lengths[text[i + 3]];
  }
  for (; i < size; ++i) sums[0] += lengths[text[i]];
  return sums[0] + sums[1] + sums[2] + sums[3];
}

void CHuffmanEncoder::Count(const uint8_t* text, size_t size) {
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    ++counts_[0][text[i]];
    ++counts_[1][text[i + 1]];
    ++counts_[2][text[i + 2]];
    ++counts_[3][text[i + 3]];
  }
  for (; i < size; ++i) ++counts_[0][text[i]];
  counted_ += size;
}

// Each internal node joins the two lightest parentless nodes below it. Ties go to the lower
// node number (strict comparisons while scanning upwards), which fixes every code.
void CHuffmanEncoder::BuildTree() {
  parent_.fill(kNoParent);
  weight_.fill(0);
  for (int b = 0; b < kLeafCount; ++b)
    weight_[b] = counts_[0][b] + counts_[1][b] + counts_[2][b] + counts_[3][b];
  textLength_ = static_cast<uint32_t>(counted_);
  for (int i = kLeafCount; i < kNodeCount; ++i) {
    uint32_t min1 = 0xFFFFFFFF, min2 = 0xFFFFFFFF;
    int idx1 = 0, idx2 = 0;
    for (int k = 0; k < i; ++k) {
      if (parent_[k] != kNoParent) continue;
      uint32_t w = weight_[k];
      if (w < min1) {
        min2 = min1;
        idx2 = idx1;
        min1 = w;
        idx1 = k;
      } else if (w < min2) {
        min2 = w;
        idx2 = k;
      }
    }
    children_[2 * (i - kLeafCount)] = static_cast<uint16_t>(idx1);
    children_[2 * (i - kLeafCount) + 1] = static_cast<uint16_t>(idx2);
    weight_[i] = min1 + min2;
    parent_[idx1] = static_cast<uint16_t>(i);
    parent_[idx2] = static_cast<uint16_t>(i);
  }
  BuildCodes();
}

void CHuffmanEncoder::BuildCodes() {
  shortCodes_ = true;
  for (int leaf = 0; leaf < kLeafCount; ++leaf) {
    // Collect the path leaf to root, then pack it root first.
    uint8_t path[kNodeCount];
    int length = 0;
    for (int node = leaf; parent_[node] != kNoParent; node = parent_[node]) {
      int up = parent_[node];
      path[length++] = Right(up) == node ? 1 : 0;
    }
    Code& code = codes_[leaf];
    code.length = static_cast<uint8_t>(length);
    code.words.fill(0);
    for (int i = 0; i < length; ++i) {
      uint32_t& word = code.words[i / 32];
      word = (word << 1) | path[length - 1 - i];
    }
    const bool occurs = weight_[leaf] != 0;
    if (occurs && length > 32) shortCodes_ = false;
    shortBits_[leaf] = occurs ? code.words[0] : 0;
    lengths_[leaf] = occurs ? code.length : 0;
  }
  // Any code, also one of a byte that the counting did not see, fits in 32 bytes.
  maxCodeBytes_ = shortCodes_ ? 4 : 32;
  // Codes the accumulator takes between two stores: behind at most seven pending bits, 57.
  unsigned longest = 1;
  for (int b = 0; b < kLeafCount; ++b) longest = std::max<unsigned>(longest, lengths_[b]);
  codesPerFlush_ = 57 / longest;
  acc_ = 0;
  pending_ = 0;
  bits_ = 0;
  validBits_ = 0;
}

uint64_t CHuffmanEncoder::StreamBits() const {
  uint64_t bits = 0;
  for (int b = 0; b < kLeafCount; ++b) bits += uint64_t{weight_[b]} * codes_[b].length;
  return bits;
}

uint32_t CHuffmanEncoder::SectionLengthFor() const {
  const uint64_t bits = StreamBits();
  return static_cast<uint32_t>(kCodeTableSize + (bits == 0 ? 1 : (bits + 7) / 8));
}

std::string CHuffmanEncoder::CodeString(uint8_t byte) const {
  const Code& code = codes_[byte];
  std::string bits;
  for (int i = 0; i < code.length; ++i) {
    int wordBits = std::min(32, code.length - 32 * (i / 32));
    uint32_t word = code.words[i / 32];
    bits += ((word >> (wordBits - 1 - i % 32)) & 1) ? '1' : '0';
  }
  return bits;
}

// Codes go into a 64-bit accumulator, as many at a time as surely fit behind the at most seven
// pending bits; then the whole bytes go out with one unaligned 8-byte store, of which only the
// whole bytes count (the next store overwrites the rest). No branch depends on the codes. The
// state is held in locals: the byte stores into `out` could otherwise alias it and force it
// through memory on every code.
uint8_t* CHuffmanEncoder::Encode(const uint8_t* text, size_t size, uint8_t* out) {
  if (!shortCodes_) return EncodeLong(text, size, out);
  // The whole bytes of the pending bits first, so that at most seven are left.
  while (pending_ >= 8) {
    pending_ -= 8;
    *out++ = static_cast<uint8_t>(acc_ >> pending_);
    bits_ += 8;
  }
  uint64_t acc = acc_;
  unsigned count = pending_;
  const uint32_t* const bits = shortBits_.data();
  const uint8_t* const lengths = lengths_.data();
  uint8_t* const start = out;
  auto put = [&](uint8_t b) {
    acc = (acc << lengths[b]) | bits[b];
    count += lengths[b];
  };
  auto flush = [&] {
    // The `count` pending bits to the top of the word; `count` is at least 1 here or the
    // shift in two steps keeps it defined.
    const uint64_t word = __builtin_bswap64((acc << (63 - count)) << 1);
    std::memcpy(out, &word, 8);
    out += count >> 3;
    count &= 7;
  };
  size_t i = 0;
  if (codesPerFlush_ >= 4) {
    for (; i + 4 <= size; i += 4) {
      put(text[i]);
      put(text[i + 1]);
      put(text[i + 2]);
      put(text[i + 3]);
      flush();
    }
  } else if (codesPerFlush_ >= 2) {
    for (; i + 2 <= size; i += 2) {
      put(text[i]);
      put(text[i + 1]);
      flush();
    }
  }
  for (; i < size; ++i) {
    put(text[i]);
    flush();
  }
  acc_ = acc;
  pending_ = count;
  bits_ += 8 * static_cast<uint64_t>(out - start);
  return out;
}

uint8_t* CHuffmanEncoder::PutBits(uint32_t bits, unsigned n, uint8_t* out) {  // 1 <= n <= 32
  acc_ = (acc_ << n) | bits;
  pending_ += n;
  if (pending_ >= 32) {
    pending_ -= 32;
    out = PutWord(static_cast<uint32_t>(acc_ >> pending_), out);
    bits_ += 32;
  }
  return out;
}

uint8_t* CHuffmanEncoder::EncodeLong(const uint8_t* text, size_t size, uint8_t* out) {
  for (size_t i = 0; i < size; ++i) {
    const Code& code = codes_[text[i]];
    for (int w = 0; 32 * w < code.length; ++w)
      out = PutBits(code.words[w], static_cast<unsigned>(std::min(32, code.length - 32 * w)), out);
  }
  return out;
}

void CHuffmanEncoder::ContinueAt(uint64_t bit) {
  acc_ = 0;
  pending_ = 0;
  bits_ = bit;
}

uint8_t* CHuffmanEncoder::Finish(uint8_t* out) {
  bits_ += pending_;
  while (pending_ >= 8) {
    pending_ -= 8;
    *out++ = static_cast<uint8_t>(acc_ >> pending_);
  }
  if (pending_ > 0 || bits_ == 0) *out++ = static_cast<uint8_t>(acc_ << (8 - pending_));
  acc_ = 0;
  pending_ = 0;
  validBits_ = bits_ == 0 ? 0 : static_cast<uint8_t>((bits_ - 1) % 8 + 1);
  return out;
}

void CHuffmanEncoder::WriteTable(uint8_t (&table)[kCodeTableSize], uint32_t sectionLength) const {
  PutLe32(table, textLength_);
  PutLe32(table + 4, sectionLength);
  table[8] = validBits_;
  for (int n = kLeafCount; n < kNodeCount; ++n) {
    PutLe16(table + kNodeRecordsOffset + 4 * (n - kLeafCount), Left(n));
    PutLe16(table + kNodeRecordsOffset + 4 * (n - kLeafCount) + 2, Right(n));
  }
}

}  // namespace tavolin
