// How the link's traces show what crosses the wire: hex dumps of its units and a readable form
// of the strings inside them (paths, echoes). The session, the simulator and the tests' scripted
// Wirelink all write their traces with these, so that a trace of one side reads like the other.
// Header only, as link_protocol.h: the simulator uses it without linking this library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace tavolin {

// Bytes as "0A 0B 01"; past `limit` bytes the rest is left out and the count given instead.
inline std::string HexDump(std::span<const uint8_t> bytes,
                           size_t limit = std::numeric_limits<size_t>::max()) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  const size_t shown = bytes.size() < limit ? bytes.size() : limit;
  text.reserve(shown * 3);
  for (size_t i = 0; i < shown; ++i) {
    if (i) text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  if (bytes.size() > limit) text += " ... (" + std::to_string(bytes.size()) + " bytes)";
  return text;
}

// One byte as "0A".
inline std::string HexByte(uint8_t value) {
  return HexDump({&value, 1});
}

// A path or an echo as readable text, for showing between double quotes: printable ASCII as it
// is, every other byte, the backslash and the quote as \xNN ("\x5C", "\x22"), so that the text
// shown can be read back into the bytes without doubt.
inline std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char byte : text) {
    const auto c = static_cast<uint8_t>(byte);
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      shown += byte;
    } else {
      shown += "\\x" + HexByte(c);
    }
  }
  return shown;
}

}  // namespace tavolin
