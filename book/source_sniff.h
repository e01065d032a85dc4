// What the input encoding "auto" reads a text as, told from its bytes: a byte-order mark,
// UTF-16 without one, valid UTF-8, or the escapes of an ISO-2022 encoding; anything else is
// taken raw, so a text in a code page stays byte for byte as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/source_text.h"  // SourceTextSniff
#include "platform/text_codec.h"

namespace tavolin {

// The rules, in order:
// - a byte-order mark: UTF-32LE (FF FE 00 00), UTF-32BE (00 00 FE FF), UTF-8, UTF-16LE,
//   UTF-16BE;
// - UTF-16 without one: an even length of at least 8 bytes, at least 20 % of the bytes at one
//   parity 0 and fewer than 2 % at the other, and no unpaired surrogate in that byte order
//   (which the zero bytes of the first 64 KiB tell);
// - valid UTF-8 holding a byte of 0x80 or more;
// - a 7-bit text with ISO-2022 escapes (ESC $ ... in the first 64 KiB): the ISO-2022 encoding
//   the character-set detector names.
// The text is fed from its start, piece after piece; each verdict stops taking bytes once it
// is known, and Settled says when all are.
class SourceSniffer {
 public:
  static constexpr size_t kFirstPiece = 1 << 16;

  // `length`: the whole text's length, for the UTF-16 rule.
  explicit SourceSniffer(uint64_t length) : length_(length) {}
  void Feed(std::string_view piece);
  // After the last piece (a text shorter than its length said ends here too).
  void Finish();
  bool Settled() const;
  // After the last piece. `detected` is what the detector makes of the start of the text, for
  // a 7-bit text with escapes (asked for only when EscapesSeen()).
  SourceTextSniff Result(const std::string& detected) const;
  bool EscapesSeen() const { return escapes_; }

 private:
  void Start();  // once the first piece is complete
  void Take(std::string_view piece);
  void FeedUtf16(std::string_view piece);

  uint64_t length_;
  std::string first_;  // the first piece, gathered until it is whole
  bool started_ = false;
  const ByteOrderMark* mark_ = nullptr;
  // UTF-16 without a mark: the byte order that the first piece's zero bytes tell, the zero
  // bytes at each parity, the code units, and a surrogate that broke the pairing.
  bool utf16_ = false;
  bool bigEndian_ = false;
  uint64_t zeros_[2] = {0, 0};
  uint64_t units_ = 0;
  bool afterHigh_ = false, broken_ = false;
  int oddByte_ = -1;  // a byte of a unit cut by the end of a piece
  Utf8Validator utf8_;
  bool escapes_ = false;
};

}  // namespace tavolin
