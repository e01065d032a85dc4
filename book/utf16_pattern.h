// UTF-16 told from its bytes by what it reads as. A Chinese, Japanese or Korean text in UTF-16
// without a byte-order mark may have too few zero bytes for the zero-byte rule
// (book/source_sniff.h): it is told by the pattern of its units instead. And a byte-order mark is
// only trusted when what it says reads as a text: "FF FE" in front of UTF-8 is a mark that lies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavolin {

// The byte order (true: big-endian) in which `piece`, the start of a text that is not UTF-8,
// reads as a CJK text in UTF-16, when exactly one does. The pattern, all of it on the units of
// at least 16 of them:
// - at least half are CJK: Han, Hangul syllables, kana, CJK punctuation and full-width forms;
// - at most 1 in 200 are what no text holds: controls other than tab, LF, FF and CR, C1,
//   private use, noncharacters, unassigned code points, surrogates out of their pairs;
// - at least a tenth of the CJK units have a low byte of 0x80 or more, and a tenth one below
//   (pairs of ASCII bytes read as one unit land on Han characters too, but never above; the
//   pairs of GB2312, EUC-KR and EUC-JP read big-endian land on Hangul, but never below);
// - at least 70 % of the Han characters are ones GB2312 holds once made simplified, and of the
//   Hangul syllables ones KS X 1001 holds (Shift_JIS, Big5 and GBK read big-endian give Han
//   characters and syllables too, but rare ones).
std::optional<bool> CjkUtf16BigEndian(std::string_view piece);

// Whether `bytes`, the start of a text after its byte-order mark, read as `encoding` (the
// mark's: "UTF-16LE", "UTF-32BE", ...) give a text: no invalid sequence, an ASCII character
// (a space, a line end) among 64 characters or more, and at least half of the characters
// likely ones: no control but tab, FF and the line ends, no private use,
// noncharacter or unassigned code point, no Han character that GB2312 lacks once made
// simplified (nor any when a tenth of them do not have a low byte of 0x80 or more, as pairs of
// ASCII bytes read as one unit never have), no Hangul syllable and nothing from U+A000 to U+ABFF
// (where pairs of UTF-8 bytes land when read as UTF-16). Asked only of a text whose bytes after the
// mark are valid UTF-8 without a NUL byte, which no real UTF-16 text of those characters is.
// `whole`: the bytes are all the text has, so a character cut at their end fails it too.
bool MarkReadsAsText(std::string_view bytes, const std::string& encoding, bool whole);

}  // namespace tavolin
