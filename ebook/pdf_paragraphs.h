// A PDF's lines (in reading order, the page furniture dropped) joined into paragraphs.
//
// A paragraph ends before a line in another font size, one that follows a vertical gap clearly
// larger than the line spacing of its font, one with a first-line indent (further right than
// its column and than the line after it), and after a line that ends so short of its column's
// right end that the next line's first word would have fitted there. Page and column breaks
// end nothing by themselves: a paragraph runs on across them. Lines in a clearly larger font
// than the body's are headings; the lines of one heading join.
//
// Where lines join, a soft hyphen at the end goes; a hyphen between letters before a lowercase
// continuation goes only when the document has the joined word more often than the hyphenated
// one elsewhere, and otherwise stays with no space ("high-power"); a dash at the end joins
// without a space; other lines join with a line break, which the text writer makes one space
// (none between two CJK characters).
#pragma once

#include <string>
#include <vector>

#include "ebook/pdf_layout.h"
#include "ebook/text_writer.h"

namespace tavolin {

struct PdfParagraph {
  std::string text;  // UTF-8; lines that join with a space are separated by '\n'
  bool heading = false;
};

std::vector<PdfParagraph> Paragraphs(const std::vector<PdfLine>& lines);

// Writes the paragraphs of `lines`, one line each, an empty line before a heading.
void WriteParagraphs(const std::vector<PdfLine>& lines, CTextWriter& writer);

}  // namespace tavolin
