// Word documents (DOCX: the zipped word-processing package) read into the e-book text: the main
// document's paragraphs in order (headings, list markers, tables, line breaks), its footnotes
// and endnotes after the text, the results of its fields; deleted and hidden text left out; the
// title and authors of its core properties.
#pragma once

#include <string>

#include "ebook/ebook_info.h"
#include "ebook/input_format.h"
#include "ebook/text_writer.h"

namespace tavolin {

// Whether the zip is a word-processing package: it holds word/document.xml.
bool IsDocx(const FormatProbe& probe);

// Reads the DOCX at `path`: its title and authors into `info`, and unless `infoOnly` its
// header and text into `writer`. False with one line naming the file and the cause in
// *failure when it cannot be read (a damaged zip, a limit, no main document).
bool ReadDocx(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
              EbookInfo& info, bool infoOnly, std::string* failure);

}  // namespace tavolin
