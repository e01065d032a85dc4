// The text of an HTML or XHTML document: its elements walked in order into a CTextWriter,
// blocks as lines, headings after an empty line, list items with their markers, table cells
// joined with " | ", and what a reader never sees (the head, scripts, hidden elements, the
// readings of ruby, the page numbers of the print edition) left out.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

#include "ebook/text_writer.h"

namespace tavolin {

class CStyleSheet;

// Writes the text of the document (its body, and what a page has after it). `linked` holds the
// rules of the stylesheets that the document links (LinkedStylesheets), when the caller could
// read them; the document's own <style> elements are read here.
void WriteHtmlText(const xmlDoc* doc, CTextWriter& writer, const CStyleSheet* linked = nullptr);

// The references of the stylesheets that the document links (<link rel="stylesheet">), as
// written, in document order; those for print are left out.
std::vector<std::string> LinkedStylesheets(const xmlDoc* doc);

// Writes a note reference's text in square brackets ("[1]"). False, writing nothing, when its
// text is empty or has brackets of its own ("[1]", "(a)", "【注】"): it is then walked as any
// element is.
bool WriteBracketedReference(const xmlNode* node, CTextWriter& writer);

// The document's <title> and the contents of its <meta name="author"> elements.
BookTitle ReadHtmlTitle(const xmlDoc* doc);

}  // namespace tavolin
