// Page furniture: the page numbers and the running heads and feet in the top and bottom eighth
// of a PDF's pages, which belong to the printed page and not to the text.
#pragma once

#include <string_view>
#include <vector>

#include "ebook/pdf_layout.h"

namespace tavolin {

// Whether the line is only a page number: arabic or roman, alone or as "- 5 -", "Page 5",
// "5 / 36", "page 5 of 36".
bool IsPageNumber(std::string_view text);

// Drops the furniture from `lines` (the document's, in reading order). A line at a page's edge
// (PdfLine::edge) in the body's font or smaller goes when it is only a page number, or when it
// is a running head or foot: its text, digits masked, is at the edge of at least 40% of the
// pages that hold text (and of 3 or more); or its first two words begin edge lines on that
// many pages (a head of book title and chapter title changes with the chapter); or it is at the
// edge of three pages in a row, its own among them (or of every other page, for heads that
// differ on left and right pages: a chapter's title).
void DropPageFurniture(std::vector<PdfLine>& lines);

}  // namespace tavolin
