// OpenDocument texts (ODT) read into the e-book text: content.xml's paragraphs and headings in
// order, its lists with their markers, tables, spaces, tabs and line breaks, its notes after
// the text; hidden text, deleted changes, annotations and images left out; the title and
// authors of meta.xml.
#pragma once

#include <string>

#include "ebook/ebook_info.h"
#include "ebook/input_format.h"
#include "ebook/text_writer.h"

namespace tavolin {

// Whether the zip's mimetype entry names an OpenDocument text (or its template).
bool IsOdt(const FormatProbe& probe);

// Reads the ODT at `path`: its title and authors into `info`, and unless `infoOnly` its header
// and text into `writer`. False with one line naming the file and the cause in *failure when
// it cannot be read (a damaged zip, a limit, no content, a password).
bool ReadOdt(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
             EbookInfo& info, bool infoOnly, std::string* failure);

}  // namespace tavolin
