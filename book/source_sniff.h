// What the input encoding "auto" reads a text as, told from its bytes: a byte-order mark,
// UTF-16 without one, valid UTF-8, or the escapes of an ISO-2022 encoding; anything else is
// taken raw, so a text in a code page stays byte for byte as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/source_text.h"  // SourceTextSniff
#include "platform/text_codec.h"

namespace tavolin {

// The rules, in order:
// - a byte-order mark: UTF-32LE (FF FE 00 00), UTF-32BE (00 00 FE FF), UTF-8, UTF-16LE,
//   UTF-16BE; unless the bytes after a UTF-16 or UTF-32 mark are valid UTF-8 without a NUL
//   byte and the mark's reading of the first 64 KiB is no text (utf16_pattern.h): then the mark
//   is left out and the rest read as UTF-8;
// - UTF-16 without one, by its zero bytes: an even length of at least 8 bytes, at least 20 %
//   of the bytes at one parity 0 and fewer than 2 % at the other (the byte order that the zero
//   bytes of the first 64 KiB tell), at most 2 % of the units controls other than tab, LF, FF
//   and CR;
// - valid UTF-8 holding a byte of 0x80 or more;
// - UTF-16 without one, by the pattern of CJK text in its first 64 KiB (utf16_pattern.h), for
//   a text of an even length of at least 32 bytes;
// - a 7-bit text with ISO-2022 escapes (ESC $ ... in the first 64 KiB): the ISO-2022 encoding
//   the character-set detector names.
// UTF-16 without a mark also wants its surrogates paired but for 1 in 100 units: a text with a
// few broken pairs is still UTF-16, whose reading then fails at the first of them.
// The text is fed from its start, piece after piece; each verdict stops taking bytes once it
// is known, and Settled says when all are.
class SourceSniffer {
 public:
  static constexpr size_t kFirstPiece = 1 << 16;

  // `length`: the whole text's length, for the UTF-16 rules.
  explicit SourceSniffer(uint64_t length) : length_(length) {}
  void Feed(std::string_view piece);
  // After the last piece (a text shorter than its length said ends here too).
  void Finish();
  bool Settled() const;
  // After the last piece. `detected` is what the detector makes of the start of the text, for
  // a 7-bit text with escapes (asked for only when EscapesSeen()).
  SourceTextSniff Result(const std::string& detected) const;
  bool EscapesSeen() const { return escapes_; }

  // Whether `start`, the first bytes of a text of `length` bytes, looks like a Unicode text
  // that "auto" would read as such: a byte-order mark, or UTF-16 without one by either of
  // its rules (told from these bytes alone).
  static bool LooksUnicode(std::string_view start, uint64_t length);

 private:
  // The code units of UTF-16 in one byte order, as far as they came.
  struct Utf16Track {
    explicit Utf16Track(bool big) : bigEndian(big) {}
    bool bigEndian;
    uint64_t units = 0, zeros[2] = {0, 0}, controls = 0, breaks = 0;
    bool afterHigh = false;
    void Take(uint8_t a, uint8_t b);
    bool Paired(uint64_t length, bool ended) const;  // broken pairs within bounds
    bool ZeroBytes() const;                          // the zero-byte rule on the units so far
  };

  void Start();  // once the first piece is complete
  void Take(std::string_view piece);
  void FeedUtf16(std::string_view piece);
  bool Utf16Open() const;

  uint64_t length_;
  std::string first_;  // the first piece, gathered until it is whole
  bool started_ = false;
  const ByteOrderMark* mark_ = nullptr;
  // A UTF-16 or UTF-32 mark whose rest may be UTF-8: the first piece after it, and whether a
  // NUL byte came by after it.
  bool markInDoubt_ = false;
  std::string afterMark_;
  bool nulAfterMark_ = false;
  // UTF-16 without a mark: by the zero bytes, and by the pattern of CJK.
  std::optional<Utf16Track> zeroTrack_, cjkTrack_;
  int oddByte_ = -1;  // a byte of a unit cut by the end of a piece
  Utf8Validator utf8_;
  bool escapes_ = false;
};

}  // namespace tavolin
