#include "book/source_sniff.h"

#include <cstring>

#include "book/utf16_pattern.h"

namespace tavolin {
namespace {

// The least text that the pattern of CJK judges: 16 units.
constexpr uint64_t kLeastCjkBytes = 32;

bool HasHighByte(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<uint8_t>(c) >= 0x80) return true;
  }
  return false;
}

// Whether `bytes`, the start of a longer text, may be UTF-8: valid as far as they go.
bool StartsValidUtf8(std::string_view bytes) {
  Utf8Validator validator;
  validator.Feed(bytes);
  return !validator.Failed();
}

}  // namespace

void SourceSniffer::Utf16Track::Take(uint8_t a, uint8_t b) {
  zeros[0] += a == 0;
  zeros[1] += b == 0;
  const char32_t value = bigEndian ? (a << 8 | b) : (b << 8 | a);
  const bool high = IsHighSurrogate(value), low = IsLowSurrogate(value);
  breaks += low != afterHigh;
  afterHigh = high;
  controls += value < 0x20 && value != '\t' && value != '\n' && value != '\f' && value != '\r';
  ++units;
}

bool SourceSniffer::Utf16Track::Paired(uint64_t length, bool ended) const {
  // A high surrogate that ends the text is one more broken pair.
  return breaks + (ended && afterHigh) <= length / 2 / 100 + 1;
}

bool SourceSniffer::Utf16Track::ZeroBytes() const {
  // The high bytes of ASCII and of most scripts are 0: that side has the zeros.
  const uint64_t zeroSide = zeros[bigEndian ? 0 : 1], otherSide = zeros[bigEndian ? 1 : 0];
  return units >= 4 && zeroSide * 5 >= units && otherSide * 50 < units && controls * 50 <= units;
}

void SourceSniffer::Feed(std::string_view piece) {
  if (!started_) {
    const size_t take = std::min(piece.size(), kFirstPiece - first_.size());
    first_.append(piece.substr(0, take));
    piece.remove_prefix(take);
    if (first_.size() < kFirstPiece && first_.size() < length_) return;
    Start();
    first_.clear();
    first_.shrink_to_fit();
  }
  Take(piece);
}

void SourceSniffer::Finish() {
  if (!started_) Start();
}

void SourceSniffer::Take(std::string_view piece) {
  if (piece.empty()) return;
  if (mark_) {
    if (!markInDoubt_) return;
    // The bytes after the mark, as UTF-8.
    nulAfterMark_ = nulAfterMark_ || std::memchr(piece.data(), 0, piece.size()) != nullptr;
    utf8_.Feed(piece);
    return;
  }
  if (Utf16Open()) FeedUtf16(piece);
  if (!utf8_.Failed()) utf8_.Feed(piece);
}

void SourceSniffer::Start() {
  started_ = true;
  mark_ = FindByteOrderMark(first_);
  if (mark_) {
    // UTF-8's own mark cannot lie about UTF-8.
    markInDoubt_ = std::string_view(mark_->encoding) != "UTF-8";
    if (markInDoubt_) afterMark_ = first_.substr(mark_->bytes.size());
    Take(afterMark_);
    return;
  }
  const bool evenLength = length_ % 2 == 0;
  const bool zero = std::memchr(first_.data(), 0, first_.size()) != nullptr;
  if (first_.size() >= 8 && zero && length_ >= 8 && evenLength) {
    uint64_t even = 0, odd = 0;
    for (size_t i = 0; i + 1 < first_.size(); i += 2) {
      even += first_[i] == 0;
      odd += first_[i + 1] == 0;
    }
    zeroTrack_.emplace(even > odd);
  }
  if (evenLength && length_ >= kLeastCjkBytes && HasHighByte(first_) && !StartsValidUtf8(first_)) {
    if (const std::optional<bool> bigEndian = CjkUtf16BigEndian(first_))
      cjkTrack_.emplace(*bigEndian);
  }
  escapes_ = memmem(first_.data(), first_.size(), "\x1b$", 2) != nullptr;
  Take(first_);
}

bool SourceSniffer::Utf16Open() const {
  return (zeroTrack_ && zeroTrack_->Paired(length_, false)) ||
         (cjkTrack_ && cjkTrack_->Paired(length_, false));
}

void SourceSniffer::FeedUtf16(std::string_view piece) {
  auto unit = [&](uint8_t a, uint8_t b) {
    if (zeroTrack_) zeroTrack_->Take(a, b);
    if (cjkTrack_) cjkTrack_->Take(a, b);
  };
  size_t i = 0;
  if (oddByte_ >= 0) {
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
  if (mark_) return !markInDoubt_ || nulAfterMark_ || utf8_.Failed();
  return !Utf16Open() && utf8_.Failed();
}

bool SourceSniffer::LooksUnicode(std::string_view start, uint64_t length) {
  if (FindByteOrderMark(start)) return true;
  SourceSniffer sniffer(length);
  sniffer.first_ = std::string(start.substr(0, kFirstPiece));
  sniffer.Start();
  const bool zeroBytes = sniffer.zeroTrack_ && sniffer.zeroTrack_->ZeroBytes();
  return zeroBytes || sniffer.cjkTrack_.has_value();
}

SourceTextSniff SourceSniffer::Result(const std::string& detected) const {
  SourceTextSniff sniff;
  sniff.readable = true;
  if (mark_) {
    sniff.encoding = mark_->encoding;
    sniff.bomLength = mark_->bytes.size();
    sniff.highBytes = true;
    if (markInDoubt_ && !nulAfterMark_ && utf8_.Complete() &&
        !MarkReadsAsText(afterMark_, mark_->encoding,
                         afterMark_.size() + mark_->bytes.size() == length_)) {
      sniff.ignoredMark = mark_->encoding;
      sniff.encoding = "UTF-8";
    }
    return sniff;
  }
  auto utf16 = [&](const std::optional<Utf16Track>& track) {
    return track && track->Paired(length_, true);
  };
  if (utf16(zeroTrack_) && zeroTrack_->ZeroBytes()) {
    sniff.encoding = zeroTrack_->bigEndian ? "UTF-16BE" : "UTF-16LE";
    sniff.highBytes = true;
    return sniff;
  }
  sniff.highBytes = utf8_.HighBytes();
  // A sequence cut short by the end of the text is not UTF-8.
  if (utf8_.Complete() && sniff.highBytes) {
    sniff.encoding = "UTF-8";
  } else if (utf16(cjkTrack_)) {
    sniff.encoding = cjkTrack_->bigEndian ? "UTF-16BE" : "UTF-16LE";
    sniff.highBytes = true;
  } else if (!sniff.highBytes && escapes_ && detected.rfind("ISO-2022", 0) == 0) {
    sniff.encoding = detected;
  }
  return sniff;
}

}  // namespace tavolin
