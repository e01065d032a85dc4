#include "book/source_sniff.h"

#include <cstring>

namespace tavolin {

void SourceSniffer::Feed(std::string_view piece) {
  if (!started_) {
    const size_t take = std::min(piece.size(), kFirstPiece - first_.size());
    first_.append(piece.substr(0, take));
    piece.remove_prefix(take);
    if (first_.size() < kFirstPiece && first_.size() < length_) return;
    Start();
    Take(first_);
    first_.clear();
    first_.shrink_to_fit();
  }
  Take(piece);
}

void SourceSniffer::Finish() {
  if (started_) return;
  Start();
  Take(first_);
}

void SourceSniffer::Take(std::string_view piece) {
  if (mark_ || piece.empty()) return;
  if (utf16_ && !broken_) FeedUtf16(piece);
  if (!utf8_.Failed()) utf8_.Feed(piece);
}

void SourceSniffer::Start() {
  started_ = true;
  mark_ = FindByteOrderMark(first_);
  if (mark_) return;
  const bool zero = std::memchr(first_.data(), 0, first_.size()) != nullptr;
  utf16_ = first_.size() >= 8 && zero && length_ >= 8 && length_ % 2 == 0;
  if (utf16_) {
    uint64_t even = 0, odd = 0;
    for (size_t i = 0; i + 1 < first_.size(); i += 2) {
      even += first_[i] == 0;
      odd += first_[i + 1] == 0;
    }
    bigEndian_ = even > odd;
  }
  escapes_ = memmem(first_.data(), first_.size(), "\x1b$", 2) != nullptr;
}

void SourceSniffer::FeedUtf16(std::string_view piece) {
  auto unit = [&](uint8_t a, uint8_t b) {
    zeros_[0] += a == 0;
    zeros_[1] += b == 0;
    const unsigned value = bigEndian_ ? a << 8 | b : b << 8 | a;
    const bool high = IsHighSurrogate(value), low = IsLowSurrogate(value);
    if (low != afterHigh_) broken_ = true;
    afterHigh_ = high;
    ++units_;
  };
  size_t i = 0;
  if (oddByte_ >= 0 && !piece.empty()) {
    unit(static_cast<uint8_t>(oddByte_), static_cast<uint8_t>(piece[0]));
    oddByte_ = -1;
    i = 1;
  }
  for (; i + 1 < piece.size(); i += 2)
    unit(static_cast<uint8_t>(piece[i]), static_cast<uint8_t>(piece[i + 1]));
  if (i < piece.size()) oddByte_ = static_cast<uint8_t>(piece[i]);
}

bool SourceSniffer::Settled() const {
  if (!started_) return false;
  if (mark_) return true;
  const bool utf16Open = utf16_ && !broken_;
  return !utf16Open && utf8_.Failed();
}

SourceTextSniff SourceSniffer::Result(const std::string& detected) const {
  SourceTextSniff sniff;
  sniff.readable = true;
  if (mark_) {
    sniff.encoding = mark_->encoding;
    sniff.bomLength = mark_->bytes.size();
    sniff.highBytes = true;
    return sniff;
  }
  if (utf16_ && !broken_ && !afterHigh_ && units_ >= 4) {
    // The high bytes of ASCII and of most scripts are 0: that side has the zeros.
    const uint64_t zeroSide = zeros_[bigEndian_ ? 0 : 1], otherSide = zeros_[bigEndian_ ? 1 : 0];
    if (zeroSide * 5 >= units_ && otherSide * 50 < units_) {
      sniff.encoding = bigEndian_ ? "UTF-16BE" : "UTF-16LE";
      sniff.highBytes = true;
      return sniff;
    }
  }
  sniff.highBytes = utf8_.HighBytes();
  // A sequence cut short by the end of the text is not UTF-8.
  if (utf8_.Complete() && sniff.highBytes) {
    sniff.encoding = "UTF-8";
  } else if (!sniff.highBytes && escapes_ && detected.rfind("ISO-2022", 0) == 0) {
    sniff.encoding = detected;
  }
  return sniff;
}

}  // namespace tavolin
