#include "book/wrap_detector.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "font/text_codec.h"
#include "platform/regular_file.h"

namespace tavolin {

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Whether one of the eight bytes is below 0x20: a line end, a tab or another control. (The
// subtraction borrows only out of such a byte, so the answer for the word is exact.)
bool HoldsControl(uint64_t word) {
  return ((word - 0x20 * kEveryByte) & ~word & kHighBits) != 0;
}

}  // namespace

void CWrapDetector::Feed(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = p + bytes.size();
  while (p < end) {
    // Between characters, eight bytes at a time while they end no line: Latin letters and
    // spaces (in any text), or four GB2312 pairs. Each such word counts as Step would count it
    // byte by byte; any other word goes through Step.
    if (pending_ == 0 && !heldCr_ && end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (!HoldsControl(word)) {
        const uint64_t high = word & kHighBits;
        if (units_ == Units::kBytes || high == 0) {
          length_ += 8;
          if (word != 0x20 * kEveryByte) blank_ = false;
          p += 8;
          continue;
        }
        if (units_ == Units::kGb2312 && high == kHighBits) {
          length_ += 4;
          if (word != 0xA1 * kEveryByte) blank_ = false;  // four ideographic spaces stay blank
          p += 8;
          continue;
        }
      }
    }
    Step(*p++);
  }
}

void CWrapDetector::Step(uint8_t byte) {
  if (pending_ > 0) {
    // A GB2312 pair takes any byte, as the layout reads it; a UTF-8 character cut short
    // counts as one character, and the byte is read anew.
    if (units_ == Units::kGb2312 || (byte & 0xC0) == 0x80) {
      character_[static_cast<size_t>(have_++)] = byte;
      if (--pending_ == 0) EndCharacter();
      return;
    }
    pending_ = 0;
    EndCharacter();
  }
  if (heldCr_) {
    heldCr_ = false;
    EndLine();
    if (byte == '\n') return;
  }
  if (byte == '\r') {
    heldCr_ = true;
  } else if (byte == '\n') {
    EndLine();
  } else if (byte == ' ' || byte == '\t') {
    ++length_;
  } else if ((units_ == Units::kGb2312 && byte >= 0x80) ||
             (units_ == Units::kUtf8 && byte >= 0xC0)) {
    character_[0] = byte;
    have_ = 1;
    pending_ = units_ == Units::kGb2312 ? 1 : byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
  } else {
    ++length_;
    blank_ = false;
  }
}

void CWrapDetector::EndCharacter() {
  ++length_;
  // The ideographic space, A1 A1 in GB2312 and U+3000 in UTF-8, is blank like a space.
  const bool space =
      units_ == Units::kGb2312
          ? have_ == 2 && character_[0] == 0xA1 && character_[1] == 0xA1
          : have_ == 3 && character_[0] == 0xE3 && character_[1] == 0x80 && character_[2] == 0x80;
  if (!space) blank_ = false;
  have_ = 0;
}

void CWrapDetector::EndLine() {
  if (!blank_) {
    ++nonBlank_;
    ++lengths_[static_cast<size_t>(std::min<uint64_t>(length_, kMaxWidth + 1))];
  }
  length_ = 0;
  blank_ = true;
}

std::optional<int> CWrapDetector::Width() {
  if (pending_ > 0) {
    pending_ = 0;
    EndCharacter();
  }
  heldCr_ = false;
  EndLine();  // the last line, when the text does not end with a line end

  std::optional<int> width;
  uint64_t widest = 0;
  for (int w = kMinWidth; w <= kMaxWidth; ++w) {
    uint64_t fitting = 0;
    for (int length = w - kWidthSpread; length <= w; ++length)
      fitting += lengths_[static_cast<size_t>(length)];
    if (fitting >= kMinLines && fitting * 100 >= nonBlank_ * kMinPercent && fitting > widest) {
      width = w;
      widest = fitting;
    }
  }
  return width;
}

namespace {

// A text that starts with the mark of UTF-16 or UTF-32, decoded into UTF-8 for counting, piece
// by piece: a character cut by the end of a piece waits for the next one, and the count stops
// where the text stops being valid in its encoding (its build stops there too).
class MarkedTextCounter {
 public:
  MarkedTextCounter(const char* encoding, CWrapDetector& detector)
      : decoder_(TextCodec::Decoder(encoding)), detector_(detector) {}

  void Feed(std::string_view piece) {
    if (stopped_) return;
    held_.append(piece);
    std::string_view in = held_;
    for (int error = E2BIG; error == E2BIG;) {
      const size_t count = decoder_.Decode(in, chars_, error);
      utf8_.clear();
      for (size_t i = 0; i < count; ++i) AppendUtf8(chars_[i], utf8_);
      detector_.Feed(utf8_);
      stopped_ = error != 0 && error != E2BIG && error != EINVAL;
    }
    held_.erase(0, held_.size() - in.size());
  }

 private:
  TextCodec decoder_;
  CWrapDetector& detector_;
  std::string held_, utf8_;
  std::array<char32_t, 4096> chars_{};
  bool stopped_ = false;
};

}  // namespace

std::optional<int> WrapWidthOfFile(const std::string& path, CodePage codePage) {
  int error = 0;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return std::nullopt;
  CWrapDetector asUnicode(CWrapDetector::Units::kUtf8);
  CWrapDetector asCodePage(CWrapDetector::UnitsFor(codePage));
  Utf8Validator check;
  const ByteOrderMark* mark = nullptr;
  std::optional<MarkedTextCounter> marked;  // a text of UTF-16 or UTF-32
  bool first = true;
  char buffer[64 * 1024];
  ssize_t n = 0;
  while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n < 0) continue;
    std::string_view piece(buffer, static_cast<size_t>(n));
    if (first) {
      first = false;
      mark = FindByteOrderMark(piece);
      if (mark) piece.remove_prefix(mark->bytes.size());  // a mark, not a character of the text
      if (mark && mark->encoding != std::string_view("UTF-8"))
        marked.emplace(mark->encoding, asUnicode);
    }
    if (marked) {
      marked->Feed(piece);
      continue;
    }
    check.Feed(piece);
    // Once the text is known not to be UTF-8, its count in Unicode characters is never asked.
    if (!check.Failed()) asUnicode.Feed(piece);
    asCodePage.Feed(piece);
  }
  close(fd);
  if (n < 0) return std::nullopt;
  const bool utf8 = check.Complete() && check.HighBytes();
  return mark || utf8 ? asUnicode.Width() : asCodePage.Width();
}

}  // namespace tavolin
