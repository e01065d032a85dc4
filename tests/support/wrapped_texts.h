// Real texts with one line per paragraph, and the same texts hard-wrapped at a known width, for
// the tests of line joining and of the wrap hint.
//
// The texts are Debian's translated manual pages, rendered with groff at a line length no
// paragraph reaches, converted into a book's code page, and made plain paragraphs: each line
// trimmed, its runs of spaces made one, and a blank line between two lines. A paragraph that the
// wrapping rules cannot give back is left out: one with a word that ends in "-" (a line broken
// after it is joined without the space), and, outside GB2312, one with a word longer than 40
// bytes (fold breaks inside it).
#pragma once

#include <string>

#include "font/code_page.h"

namespace tavolin::test {

// Up to `maxBytes` of the page /usr/share/man/LANGUAGE/man1/PAGE.1.gz as paragraphs in
// `codePage`, each line ending in LF. Empty when the page or groff is missing.
std::string ManualParagraphs(const std::string& language, const std::string& page,
                             CodePage codePage, size_t maxBytes);

// Only the paragraphs of `text` (as ManualParagraphs makes them) with at least `minBytes`.
std::string LongParagraphs(const std::string& text, size_t minBytes);

// `fmt -w WIDTH` of the text.
std::string Fmt(const std::string& text, int width);
// `fold -s -w WIDTH`: breaks after a space, which stays at the end of the line.
std::string FoldAtSpaces(const std::string& text, int width);
// Wraps a GB2312 text at `width` characters (a pair counts as one), as a Chinese text is
// wrapped: between two double-byte characters, or at a space that does not stand between two
// of them (the space is dropped); never in front of an ideographic space.
std::string WrapGb2312(const std::string& text, int width);

// Every LF made CR LF.
std::string WithCrLf(const std::string& text);

}  // namespace tavolin::test
