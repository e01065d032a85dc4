#include "book/source_sniff.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "book/code_page_guess.h"
#include "platform/binary_file.h"
#include "platform/text_codec.h"

namespace tavolin {
namespace {

constexpr size_t kChunk = 1 << 16;

bool StartsWithMark(const std::vector<uint8_t>& start, size_t have, SourceTextSniff& sniff) {
  const ByteOrderMark* mark =
      FindByteOrderMark(std::string_view(reinterpret_cast<const char*>(start.data()), have));
  if (!mark) return false;
  sniff.encoding = mark->encoding;
  sniff.bomLength = mark->bytes.size();
  sniff.highBytes = true;
  return true;
}

// Counts the zero bytes at even and odd offsets and follows the surrogates of one byte
// order, piece by piece.
class Utf16Check {
 public:
  explicit Utf16Check(bool bigEndian) : bigEndian_(bigEndian) {}
  // `n` is even: the pieces are read at even offsets.
  void Take(const uint8_t* p, size_t n) {
    for (size_t i = 0; i + 1 < n; i += 2) {
      zeros_[0] += p[i] == 0;
      zeros_[1] += p[i + 1] == 0;
      const unsigned unit = bigEndian_ ? p[i] << 8 | p[i + 1] : p[i + 1] << 8 | p[i];
      const bool high = IsHighSurrogate(unit);
      const bool low = IsLowSurrogate(unit);
      if (low != afterHigh_) broken_ = true;
      afterHigh_ = high;
    }
    pairs_ += n / 2;
  }
  // The verdict at the end of the text.
  bool IsUtf16() const {
    if (broken_ || afterHigh_ || pairs_ < 4) return false;
    // The high bytes of ASCII and of most scripts are 0: that side has the zeros.
    const uint64_t zeroSide = zeros_[bigEndian_ ? 0 : 1], otherSide = zeros_[bigEndian_ ? 1 : 0];
    return zeroSide * 5 >= pairs_ && otherSide * 50 < pairs_;
  }

 private:
  bool bigEndian_;
  uint64_t zeros_[2] = {0, 0};
  uint64_t pairs_ = 0;
  bool afterHigh_ = false;
  bool broken_ = false;
};

// Whether the whole text is UTF-16 without a mark, and in which byte order; the first piece
// (already read) tells which order to check.
const char* Utf16WithoutMark(int fd, const std::vector<uint8_t>& start, size_t have) {
  if (have < 8 || std::memchr(start.data(), 0, have) == nullptr) return nullptr;
  int error = 0;
  const int64_t length = FileLength(fd, error);
  if (length < 8 || length % 2 != 0) return nullptr;
  uint64_t zeros[2] = {0, 0};
  for (size_t i = 0; i + 1 < have; i += 2) {
    zeros[0] += start[i] == 0;
    zeros[1] += start[i + 1] == 0;
  }
  const bool bigEndian = zeros[0] > zeros[1];
  Utf16Check check(bigEndian);
  std::vector<uint8_t> buffer(kChunk);
  for (uint64_t offset = 0;;) {
    const int64_t n = ReadAt(fd, offset, buffer.data(), buffer.size(), error);
    if (n < 0) return nullptr;
    if (n == 0) break;
    check.Take(buffer.data(), static_cast<size_t>(n) & ~size_t{1});
    offset += static_cast<uint64_t>(n) & ~uint64_t{1};
    if (n % 2 != 0) break;  // the file grew an odd byte while it was read
  }
  if (!check.IsUtf16()) return nullptr;
  return bigEndian ? "UTF-16BE" : "UTF-16LE";
}

// An ISO-2022 text is 7-bit, and its escapes (ESC $ ...) switch to a double-byte set; the
// detector tells which of the encodings it is.
std::string Iso2022Encoding(const std::string& path) {
  const std::string detected = DetectLegacyEncoding(path);
  return detected.rfind("ISO-2022", 0) == 0 ? detected : std::string();
}

}  // namespace

SourceTextSniff SniffSourceText(const std::string& path) {
  SourceTextSniff sniff;
  UniqueFd fd = OpenRegularFileForReading(path, sniff.error);
  if (!fd.IsOpen()) return sniff;
  std::vector<uint8_t> buffer(kChunk);
  Utf8Validator utf8;
  bool first = true, escapes = false;
  for (;;) {
    const ssize_t n = ReadSome(fd.Get(), buffer.data(), kChunk);
    if (n < 0) {
      sniff.error = errno;
      return sniff;
    }
    const size_t have = static_cast<size_t>(n);
    if (first) {
      first = false;
      sniff.readable = true;
      if (StartsWithMark(buffer, have, sniff)) return sniff;
      if (const char* utf16 = Utf16WithoutMark(fd.Get(), buffer, have)) {
        sniff.encoding = utf16;
        sniff.highBytes = true;
        return sniff;
      }
      escapes = memmem(buffer.data(), have, "\x1b$", 2) != nullptr;
    }
    if (n == 0) break;
    utf8.Feed(std::string_view(reinterpret_cast<const char*>(buffer.data()), have));
    if (utf8.Failed()) break;
  }
  sniff.readable = true;
  sniff.highBytes = utf8.HighBytes();
  // A sequence cut short by the end of the file is not UTF-8.
  if (utf8.Complete() && sniff.highBytes) {
    sniff.encoding = "UTF-8";
  } else if (!sniff.highBytes && escapes) {
    sniff.encoding = Iso2022Encoding(path);
  }
  return sniff;
}

}  // namespace tavolin
