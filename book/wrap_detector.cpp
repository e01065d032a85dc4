#include "book/wrap_detector.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/binary_file.h"
#include "platform/text_codec.h"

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
        if (framer_.HasPairs() && high == kHighBits) {  // each a lead byte and its trail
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
    // A pair takes any byte, as the layout reads it; a UTF-8 character cut short counts as
    // one character, and the byte is read anew.
    if (framer_.HasPairs() || (byte & 0xC0) == 0x80) {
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
  } else if (framer_.TakesNext(byte) || (units_ == Units::kUtf8 && byte >= 0xC0)) {
    character_[0] = byte;
    have_ = 1;
    pending_ = framer_.TakesNext(byte) ? 1 : byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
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

// The detectors of WrapWidthsOfFile and the byte-order mark the text opens with.
class FileWidth {
 public:
  // The byte-order mark at the start of the file, if any; returns its length, which is no part
  // of the text's first line.
  size_t ReadMark(std::string_view start) {
    mark_ = FindByteOrderMark(start);
    if (!mark_) return 0;
    if (mark_->encoding != std::string_view("UTF-8")) {
      marked_.emplace(mark_->encoding, asUnicode_);
      // A line end of UTF-16 or UTF-32 is one code unit: "\n" in the text's encoding.
      TextCodec::Encoder(mark_->encoding).EncodeOne(U'\n', lineEnd_);
    }
    return mark_->bytes.size();
  }
  // The text after the mark, piece after piece.
  void Feed(std::string_view piece) {
    if (marked_) {
      marked_->Feed(piece);
      return;
    }
    check_.Feed(piece);
    // Once the text is known not to be UTF-8, its count in Unicode characters is never asked.
    if (!check_.Failed()) asUnicode_.Feed(piece);
    asBytes_.Feed(piece);
    asGb2312_.Feed(piece);
  }
  WrapWidths Widths() {
    const bool utf8 = check_.Complete() && check_.HighBytes();
    if (mark_ || utf8) {
      const std::optional<int> width = asUnicode_.Width();
      return {width, width};
    }
    return {asBytes_.Width(), asGb2312_.Width()};
  }
  // The line end as the text has it: one byte, or a code unit of UTF-16 or UTF-32.
  std::string_view LineEndUnit() const { return lineEnd_; }

 private:
  CWrapDetector asUnicode_{CWrapDetector::Units::kUtf8};
  CWrapDetector asBytes_{CWrapDetector::Units::kBytes};
  CWrapDetector asGb2312_{CWrapDetector::Units::kGb2312};
  Utf8Validator check_;
  const ByteOrderMark* mark_ = nullptr;
  std::optional<MarkedTextCounter> marked_;  // a text of UTF-16 or UTF-32
  std::string lineEnd_ = "\n";
};

// A larger text is read as kSamplePieces pieces of kSamplePiece bytes spread evenly over it,
// each cut to whole lines: the share of lines of one width shows in any part of a wrapped text.
constexpr size_t kSamplePiece = 64 * 1024;
constexpr uint64_t kSamplePieces = 16;

// The offset just behind the first (`first`) or the last line end of `piece`; npos for none.
// UTF-16 and UTF-32 line ends are whole code units at offsets of whole units.
size_t LineEnd(std::string_view piece, bool first, const FileWidth& width) {
  const std::string_view unit = width.LineEndUnit();
  if (unit.size() == 1) {
    const size_t at = first ? piece.find('\n') : piece.rfind('\n');
    return at == std::string_view::npos ? at : at + 1;
  }
  size_t found = std::string_view::npos;
  for (size_t at = 0; at + unit.size() <= piece.size(); at += unit.size()) {
    if (piece.substr(at, unit.size()) != unit) continue;
    found = at + unit.size();
    if (first) break;
  }
  return found;
}

bool ReadWhole(int fd, FileWidth& width) {
  std::string buffer(kSamplePiece, '\0');
  uint64_t offset = 0;
  for (;;) {
    int error = 0;
    const int64_t n = ReadAt(fd, offset, buffer.data(), buffer.size(), error);
    if (n <= 0) return n == 0;
    std::string_view piece(buffer.data(), static_cast<size_t>(n));
    if (offset == 0) piece.remove_prefix(width.ReadMark(piece));
    width.Feed(piece);
    offset += static_cast<uint64_t>(n);
  }
}

bool ReadSample(int fd, uint64_t size, FileWidth& width) {
  std::string buffer(kSamplePiece, '\0');
  for (uint64_t k = 0; k < kSamplePieces; ++k) {
    // Pieces start on whole code units of UTF-16 (two bytes) and UTF-32 (four).
    const uint64_t unit = std::max<uint64_t>(2, width.LineEndUnit().size());
    const uint64_t offset = k * (size / kSamplePieces) / unit * unit;
    int error = 0;
    const int64_t n = ReadAt(fd, offset, buffer.data(), buffer.size(), error);
    if (n < 0) return false;
    std::string_view piece(buffer.data(), static_cast<size_t>(n));
    if (k == 0) {
      piece.remove_prefix(width.ReadMark(piece));
    } else {
      // A line cut by the piece's start is left out, and so is one cut by its end.
      const size_t start = LineEnd(piece, true, width);
      if (start == std::string_view::npos) continue;
      piece.remove_prefix(start);
    }
    const size_t end = LineEnd(piece, false, width);
    if (end == std::string_view::npos) continue;
    width.Feed(piece.substr(0, end));
  }
  return true;
}

}  // namespace

WrapWidths WrapWidthsOfFile(int fd, uint64_t size) {
  FileWidth width;
  const bool whole = size <= kSamplePieces * kSamplePiece;
  const bool read = whole ? ReadWhole(fd, width) : ReadSample(fd, size, width);
  if (!read) return {};
  return width.Widths();
}

WrapWidths WrapWidthsOfText(std::string_view text) {
  FileWidth width;
  text.remove_prefix(width.ReadMark(text));
  width.Feed(text);
  return width.Widths();
}

}  // namespace tavolin
