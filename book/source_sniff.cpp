#include "book/source_sniff.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "book/binary_file.h"
#include "book/code_page_guess.h"

namespace tavolin {
namespace {

constexpr size_t kChunk = 1 << 16;

// The length of the UTF-8 sequence that starts with `lead`, 0 when no sequence does.
size_t Utf8SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;  // a continuation byte, or the start of an overlong pair
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

// Checks bytes of a text for UTF-8. Returns how many bytes form whole, valid sequences; the
// rest (at most 3 bytes) starts a sequence that the next piece must complete. `invalid` is set
// when a sequence is wrong: a stray continuation byte, an overlong form, a UTF-16 surrogate, a
// code point above U+10FFFF.
size_t CheckUtf8(const uint8_t* p, size_t n, bool& invalid, bool& highBytes) {
  size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: most of a text in a Latin script is ASCII.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const uint8_t lead = p[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    highBytes = true;
    const size_t length = Utf8SequenceLength(lead);
    if (length == 0) {
      invalid = true;
      return i;
    }
    if (i + length > n) {
      // Cut at the piece's end: what is there must still be able to go on.
      for (size_t k = i + 1; k < n; ++k) {
        if ((p[k] & 0xC0) != 0x80) {
          invalid = true;
          return i;
        }
      }
      return i;
    }
    for (size_t k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) {
        invalid = true;
        return i;
      }
    }
    const uint8_t second = p[i + 1];
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
      invalid = true;
      return i;
    }
    i += length;
  }
  return i;
}

bool StartsWithMark(const std::vector<uint8_t>& start, size_t have, SourceTextSniff& sniff) {
  static const struct {
    const char* bytes;
    size_t length;
    const char* encoding;
  } kMarks[] = {
      // UTF-32LE before UTF-16LE: its mark starts with UTF-16LE's.
      {"\xFF\xFE\x00\x00", 4, "UTF-32LE"}, {"\x00\x00\xFE\xFF", 4, "UTF-32BE"},
      {"\xEF\xBB\xBF", 3, "UTF-8"},        {"\xFF\xFE", 2, "UTF-16LE"},
      {"\xFE\xFF", 2, "UTF-16BE"},
  };
  for (const auto& mark : kMarks) {
    if (have >= mark.length && std::memcmp(start.data(), mark.bytes, mark.length) == 0) {
      sniff.encoding = mark.encoding;
      sniff.bomLength = mark.length;
      sniff.highBytes = true;
      return true;
    }
  }
  return false;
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
      const bool high = unit >= 0xD800 && unit <= 0xDBFF;
      const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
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
  std::vector<uint8_t> buffer(kChunk + 4);
  size_t carried = 0;
  bool first = true, invalid = false, escapes = false;
  for (;;) {
    const ssize_t n = read(fd.Get(), buffer.data() + carried, kChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      sniff.error = errno;
      return sniff;
    }
    const size_t have = carried + static_cast<size_t>(n);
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
    if (n == 0) {
      // A sequence cut short by the end of the file is not UTF-8.
      if (carried > 0) invalid = true;
      break;
    }
    const size_t valid = CheckUtf8(buffer.data(), have, invalid, sniff.highBytes);
    if (invalid) break;
    carried = have - valid;
    std::memmove(buffer.data(), buffer.data() + valid, carried);
  }
  sniff.readable = true;
  if (!invalid && sniff.highBytes) {
    sniff.encoding = "UTF-8";
  } else if (!sniff.highBytes && escapes) {
    sniff.encoding = Iso2022Encoding(path);
  }
  return sniff;
}

}  // namespace tavolin
