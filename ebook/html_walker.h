// The text of an HTML or XHTML document: its elements walked in order into a CTextWriter,
// blocks as lines, headings after an empty line, list items with their markers, table cells
// joined with " | ", and what a reader never sees (the head, scripts, hidden elements, the
// readings of ruby, the page numbers of the print edition) left out.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <vector>

#include "ebook/text_writer.h"

namespace tavolin {

// Writes the text of the document (its body, and what a page has after it).
void WriteHtmlText(const xmlDoc* doc, CTextWriter& writer);

// The document's <title> and the contents of its <meta name="author"> elements.
BookTitle ReadHtmlTitle(const xmlDoc* doc);

}  // namespace tavolin
