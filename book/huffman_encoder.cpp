#include "book/huffman_encoder.h"

#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "book/binary_file.h"

namespace tavolin {
namespace {

constexpr uint16_t kNoParent = 0xFFFF;
constexpr size_t kReadChunk = 1 << 16;

// Packs codes into bytes from the most significant bit down. Pending bits sit in the low
// `count_` bits of `acc_`; whole 32-bit groups go to a local buffer as soon as they are
// complete, and the buffer to the file when it is full.
class BitPacker {
 public:
  explicit BitPacker(BufferedWriter& out) : out_(out) {}

  void Put(uint32_t bits, unsigned n) {  // 1 <= n <= 32
    acc_ = (acc_ << n) | bits;
    count_ += n;
    if (count_ >= 32) {
      count_ -= 32;
      uint32_t word = static_cast<uint32_t>(acc_ >> count_);
      uint8_t* p = buffer_ + used_;
      p[0] = static_cast<uint8_t>(word >> 24);
      p[1] = static_cast<uint8_t>(word >> 16);
      p[2] = static_cast<uint8_t>(word >> 8);
      p[3] = static_cast<uint8_t>(word);
      used_ += 4;
      total_ += 32;
      if (used_ == sizeof buffer_) Drain();
    }
  }

  // Puts the codes of `size` text bytes whose codes are all at most 32 bits long, from the
  // tables `bits` and `lengths`. The state is held in locals: the byte stores into the buffer
  // could otherwise alias it and force it through memory on every code.
  void PutShortCodes(const uint8_t* text, size_t size, const uint32_t* bits,
                     const uint8_t* lengths) {
    uint64_t acc = acc_;
    unsigned count = count_;
    uint8_t* out = buffer_ + used_;
    uint8_t* const end = buffer_ + sizeof buffer_;
    uint64_t words = 0;
    for (size_t i = 0; i < size; ++i) {
      uint8_t b = text[i];
      acc = (acc << lengths[b]) | bits[b];
      count += lengths[b];
      if (count >= 32) {
        count -= 32;
        uint32_t word = static_cast<uint32_t>(acc >> count);
        out[0] = static_cast<uint8_t>(word >> 24);
        out[1] = static_cast<uint8_t>(word >> 16);
        out[2] = static_cast<uint8_t>(word >> 8);
        out[3] = static_cast<uint8_t>(word);
        out += 4;
        ++words;
        if (out == end) {
          used_ = sizeof buffer_;
          Drain();
          out = buffer_;
        }
      }
    }
    acc_ = acc;
    count_ = count;
    used_ = static_cast<size_t>(out - buffer_);
    total_ += 32 * words;
  }

  // Writes the pending bits, the last byte padded with zero bits below; an empty stream
  // becomes a single zero byte. Returns the valid bits of the last byte (0 for no bits).
  uint8_t Finish() {
    total_ += count_;
    while (count_ >= 8) {
      count_ -= 8;
      buffer_[used_++] = static_cast<uint8_t>(acc_ >> count_);
    }
    if (count_ > 0 || total_ == 0) buffer_[used_++] = static_cast<uint8_t>(acc_ << (8 - count_));
    Drain();
    acc_ = 0;
    count_ = 0;
    return total_ == 0 ? 0 : static_cast<uint8_t>((total_ - 1) % 8 + 1);
  }

 private:
  void Drain() {
    out_.Write(buffer_, used_);
    used_ = 0;
  }

  BufferedWriter& out_;
  uint64_t acc_ = 0;
  unsigned count_ = 0;
  uint64_t total_ = 0;  // bits packed into whole groups so far, then all bits
  uint8_t buffer_[1 << 14] = {};
  size_t used_ = 0;
};

}  // namespace

void CHuffmanEncoder::Reset() {
  parent_.fill(kNoParent);
  weight_.fill(0);
  children_.fill(0);
  textLength_ = 0;
  sectionLength_ = 0;
  validBits_ = 0;
}

// Each internal node joins the two lightest parentless nodes below it. Ties go to the lower
// node number (strict comparisons while scanning upwards), which fixes every code.
void CHuffmanEncoder::BuildTree() {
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
}

void CHuffmanEncoder::BuildCodes() {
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
  }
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

CHuffmanEncoder::Result CHuffmanEncoder::EncodeFile(const std::string& sourcePath,
                                                    const std::string& outputPath) {
  Result result;
  Reset();

  int openError = 0;
  UniqueFd source = OpenRegularFileForReading(sourcePath, openError);
  UniqueFd output = OpenFile(outputPath, O_WRONLY | O_CREAT | O_TRUNC, result.error);
  if (!output.IsOpen()) {
    result.status = Result::Status::kOutputFailed;
    return result;
  }

  // Count the byte values. A source that cannot be read at all, fails part way, or is too
  // long for any book is counted as the empty text: the book gets a valid section and a
  // failed status, and no 32-bit count ever wraps.
  std::vector<uint8_t> chunk(kReadChunk);
  int lengthError = 0;
  int64_t sourceLength = source.IsOpen() ? FileLength(source.Get(), lengthError) : -1;
  if (!source.IsOpen()) {
    result.status = Result::Status::kSourceUnreadable;
    result.error = openError;
  } else if (sourceLength > static_cast<int64_t>(kMaxTextLength)) {
    result.status = Result::Status::kSourceTooLarge;
    result.sourceBytes = static_cast<uint64_t>(sourceLength);
  } else {
    std::array<std::array<uint32_t, kLeafCount>, 4> counts{};
    uint64_t total = 0;
    for (;;) {
      int readError = 0;
      int64_t n = ReadAt(source.Get(), total, chunk.data(), chunk.size(), readError);
      if (n < 0) {
        result.status = Result::Status::kSourceUnreadable;
        result.error = readError;
        break;
      }
      if (n == 0) break;
      const uint8_t* p = chunk.data();
      size_t i = 0, size = static_cast<size_t>(n);
      for (; i + 4 <= size; i += 4) {
        ++counts[0][p[i]];
        ++counts[1][p[i + 1]];
        ++counts[2][p[i + 2]];
        ++counts[3][p[i + 3]];
      }
      for (; i < size; ++i) ++counts[0][p[i]];
      total += static_cast<uint64_t>(n);
      if (total > kMaxTextLength) {  // a source that grows, or one fstat cannot size
        result.status = Result::Status::kSourceTooLarge;
        break;
      }
    }
    result.sourceBytes = total;
    if (result.status == Result::Status::kOk) {
      for (int b = 0; b < kLeafCount; ++b)
        weight_[b] = counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
      textLength_ = static_cast<uint32_t>(total);
    }
  }
  const uint64_t textBytes = result.status == Result::Status::kOk ? textLength_ : 0;

  BuildTree();
  BuildCodes();

  // Encode: the stream starts behind the CodeTable, which is written last.
  BufferedWriter out(output.Get(), kCodeTableSize);
  BitPacker packer(out);
  // Codes of the bytes that occur, when none is longer than 32 bits (as in any text below
  // several megabytes of skewed weights): the fast path.
  std::array<uint32_t, kLeafCount> shortBits{};
  std::array<uint8_t, kLeafCount> shortLengths{};
  bool shortCodes = true;
  for (int b = 0; b < kLeafCount; ++b) {
    if (weight_[b] == 0) continue;
    if (codes_[b].length > 32) shortCodes = false;
    shortBits[b] = codes_[b].words[0];
    shortLengths[b] = codes_[b].length;
  }
  uint64_t encoded = 0;
  while (encoded < textBytes) {
    int readError = 0;
    size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), textBytes - encoded));
    int64_t n = ReadAt(source.Get(), encoded, chunk.data(), want, readError);
    if (n <= 0) {
      result.status = n < 0 ? Result::Status::kSourceUnreadable : Result::Status::kSourceChanged;
      result.error = readError;
      break;
    }
    if (shortCodes) {
      packer.PutShortCodes(chunk.data(), static_cast<size_t>(n), shortBits.data(),
                           shortLengths.data());
      encoded += static_cast<uint64_t>(n);
      continue;
    }
    for (int64_t i = 0; i < n; ++i) {
      const Code& code = codes_[chunk[static_cast<size_t>(i)]];
      if (code.length <= 32) {
        packer.Put(code.words[0], code.length);
      } else {
        for (int w = 0; 32 * w < code.length; ++w)
          packer.Put(code.words[w], static_cast<unsigned>(std::min(32, code.length - 32 * w)));
      }
    }
    encoded += static_cast<uint64_t>(n);
  }
  if (result.status == Result::Status::kOk && source.IsOpen()) {
    // The text must end where the counting found its end.
    uint8_t extra;
    int readError = 0;
    if (ReadAt(source.Get(), encoded, &extra, 1, readError) != 0) {
      result.status = Result::Status::kSourceChanged;
      result.error = readError;
    }
  }
  validBits_ = packer.Finish();
  sectionLength_ = static_cast<uint32_t>(out.Position());
  bool written = out.Flush();

  uint8_t table[kCodeTableSize];
  PutLe32(table, textLength_);
  PutLe32(table + 4, sectionLength_);
  table[8] = validBits_;
  for (int n = kLeafCount; n < kNodeCount; ++n) {
    PutLe16(table + kNodeRecordsOffset + 4 * (n - kLeafCount), Left(n));
    PutLe16(table + kNodeRecordsOffset + 4 * (n - kLeafCount) + 2, Right(n));
  }
  int writeError = 0;
  if (!written) writeError = out.Error();
  if (written) written = WriteAt(output.Get(), 0, table, sizeof table, writeError);
  if (written) {
    writeError = output.Reset();
    written = writeError == 0;
  }
  if (!written) {
    result.status = Result::Status::kOutputFailed;
    result.error = writeError;
  }
  return result;
}

CHuffmanEncoder& TheHuffmanEncoder() {
  static CHuffmanEncoder encoder;
  return encoder;
}

}  // namespace tavolin
