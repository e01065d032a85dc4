// What the input encoding "auto" reads a text as, told from its bytes: a byte-order mark,
// UTF-16 without one, valid UTF-8, or the escapes of an ISO-2022 encoding; anything else is
// taken raw, so a text in a code page stays byte for byte as it is.
#pragma once

#include <cstddef>
#include <string>

namespace tavolin {

// The rules, in order:
// - a byte-order mark: UTF-32LE (FF FE 00 00), UTF-32BE (00 00 FE FF), UTF-8, UTF-16LE,
//   UTF-16BE;
// - UTF-16 without one: an even length of at least 8 bytes, at least 20 % of the bytes at one
//   parity 0 and fewer than 2 % at the other, and no unpaired surrogate in that byte order;
// - valid UTF-8 holding a byte of 0x80 or more;
// - a 7-bit text with ISO-2022 escapes (ESC $ ...): the ISO-2022 encoding the detector names.
struct SourceTextSniff {
  bool readable = false;
  int error = 0;           // errno when !readable
  std::string encoding;    // an iconv name ("UTF-8", "UTF-32BE", "ISO-2022-JP"); empty: raw
  size_t bomLength = 0;    // bytes of the byte-order mark at its start
  bool highBytes = false;  // holds a byte of 0x80 or more (when raw: not plain ASCII)
};
SourceTextSniff SniffSourceText(const std::string& path);

}  // namespace tavolin
