// Text shown on a terminal without letting it drive the terminal: an escape sequence in a
// crafted book (a new window title, a cleared screen, the clipboard set by OSC 52) is shown as
// the bytes it is made of.
#pragma once

#include <string>
#include <string_view>

namespace tavolin::tvl {

// `text` with every control character written as "\xNN": C0 (line feed and tab kept when
// `keepLineBreaks`, and then a carriage return before a line feed too) and DEL; the C1
// controls U+0080..U+009F as "\u0080" in UTF-8 text (`utf8`), or the bytes 0x80..0x9F as
// "\xNN" in text of a code page. Everything else is left as it is.
std::string EscapeControls(std::string_view text, bool utf8, bool keepLineBreaks);

// Whether standard output is a terminal, where a command shows text escaped.
bool StdoutIsTerminal();

}  // namespace tavolin::tvl
