// The text of an FB2 book (FictionBook 2, an XML format): its title and authors from the
// description, then the first body and every body without a name, then the named bodies
// (notes, comments) in their order; the book's annotation (its blurb) comes before them. Section
// titles are headings, paragraphs and verse lines are lines, a stanza starts after an empty line;
// images and the binary parts are dropped.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <vector>

#include "ebook/text_writer.h"

namespace tavolin {

BookTitle ReadFb2Title(const xmlDoc* doc);

// Writes the text of the bodies (the header is the caller's).
void WriteFb2Text(const xmlDoc* doc, CTextWriter& writer);

}  // namespace tavolin
