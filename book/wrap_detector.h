// Tells whether a text is hard-wrapped: whether its lines were broken at a fixed width, so that
// joining them (CLineJoiner) would read better on the handheld. Streams, keeping only a table of
// line lengths.
//
// A text is wrapped at W (20 to 100 characters) when at least 50 of its lines, and at least 60%
// of its non-blank lines, are W - 12 to W characters long. A double-byte character counts as
// one. Of the widths that qualify, the one that most lines fit is reported, the narrowest of
// equals: that is the width the text was wrapped at.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "font/code_page.h"
#include "model/source_text.h"  // WrapWidths

namespace tavolin {

class CWrapDetector {
 public:
  static constexpr int kMinWidth = 20;
  static constexpr int kMaxWidth = 100;
  static constexpr int kWidthSpread = 12;
  static constexpr uint64_t kMinLines = 50;
  static constexpr int kMinPercent = 60;

  // How the bytes of the text make characters.
  enum class Units {
    kBytes,   // one byte, one character (Latin1, Cyrillic, Latin2)
    kGb2312,  // a byte of 0x80 or more and the byte after it make one character
    kUtf8,    // a text not yet converted into its code page
  };
  explicit CWrapDetector(Units units)
      : units_(units), framer_(FramerFor(units == Units::kGb2312 ? kGb2312 : kLatin1)) {}
  static Units UnitsFor(CodePage codePage) {
    return FramerFor(codePage).HasPairs() ? Units::kGb2312 : Units::kBytes;
  }

  // Pieces may end anywhere, also inside a character or a CR LF.
  void Feed(std::string_view bytes);
  // After the last piece: the width the text is wrapped at, or none. A last line without a
  // line end counts too.
  std::optional<int> Width();

 private:
  void Step(uint8_t byte);  // one byte of the text
  void EndCharacter();
  void EndLine();

  Units units_;
  CharFramer framer_;  // of the code page, when the text is in one
  // Lengths of non-blank lines; the last slot counts the lines longer than kMaxWidth.
  std::array<uint64_t, kMaxWidth + 2> lengths_{};
  uint64_t nonBlank_ = 0;
  uint64_t length_ = 0;  // characters of the current line
  bool blank_ = true;    // the current line holds only spaces, tabs, ideographic spaces
  bool heldCr_ = false;
  // The double-byte or UTF-8 character being read: its bytes so far, and how many are to come.
  std::array<uint8_t, 4> character_{};
  int have_ = 0;
  int pending_ = 0;
};

// The widths the text in the file open on `fd` (of `size` bytes) is wrapped at, read as books
// of each kind of code page would take it: a text with a UTF-16 or UTF-32 byte-order mark, and
// one that is valid UTF-8 and not plain ASCII, in Unicode characters; any other text in the code
// page's characters (one byte, or a GB2312 pair). None when it is not wrapped or cannot be read.
// A text above 1 MiB is judged from 16 pieces of 64 KiB of whole lines spread evenly over it, so
// that the hint costs the same for any size of text.
WrapWidths WrapWidthsOfFile(int fd, uint64_t size);
// The same for a text held whole (the start of a text a reader gave).
WrapWidths WrapWidthsOfText(std::string_view text);

}  // namespace tavolin
