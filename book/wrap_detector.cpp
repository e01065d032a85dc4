#include "book/wrap_detector.h"

#include <algorithm>

namespace tavolin {

void CWrapDetector::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (pending_ > 0) {
      // A GB2312 pair takes any byte, as the layout reads it; a UTF-8 character cut short
      // counts as one character, and the byte is read anew.
      if (units_ == Units::kGb2312 || (byte & 0xC0) == 0x80) {
        character_[static_cast<size_t>(have_++)] = byte;
        if (--pending_ == 0) EndCharacter();
        continue;
      }
      pending_ = 0;
      EndCharacter();
    }
    if (heldCr_) {
      heldCr_ = false;
      EndLine();
      if (byte == '\n') continue;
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

}  // namespace tavolin
