// Whether a file taken as a text is one at all: a program, a picture or an archive renamed
// ".txt" would otherwise become a book of bytes. Two signs: the signature of a binary format at
// its start, or, for bytes that no Unicode reading takes, NUL and control bytes in a share no
// text has.
#pragma once

#include <string>
#include <string_view>

namespace tavolin {

// The binary format whose signature `head` (the first bytes of a file) starts with: "ELF",
// "PNG", "JPEG", "zip", "PDF", "gzip", ...; empty for none.
std::string BinarySignature(std::string_view head);

// Why `sample`, the first bytes of a file that is taken as a legacy text (no byte-order mark,
// no UTF-16, no UTF-8), is no text: more than 1 % NUL bytes, or more than 10 % C0 control bytes
// other than tab, LF, FF, CR, ESC and 0x01 (the handheld's pixel space), NUL included. Words
// such as "41% of its first 65536 bytes are NUL bytes" (`whole`: the sample is all there is);
// empty when it may be a text.
std::string BinaryBytes(std::string_view sample, bool whole);

}  // namespace tavolin
