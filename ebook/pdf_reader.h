// Reading a PDF into the plain text of a book. The PDF library (poppler) gives the positioned
// words of each page; pdf_layout makes them lines in reading order, pdf_furniture drops the
// page numbers and running heads, pdf_paragraphs joins the lines into paragraphs.
#pragma once

#include <string>
#include <string_view>

#include "ebook/ebook_info.h"
#include "ebook/input_format.h"
#include "ebook/text_writer.h"

namespace tavolin {

// The most pages a PDF may have to be read.
inline constexpr int kPdfMostPages = 10000;

// Whether the file's head is a PDF's: "%PDF-" and the version's first digit. (The library also
// reads a PDF with other bytes before that; the row claims a file named .pdf by its name, so
// that its reading says what is wrong with it.)
bool IsPdf(const FormatProbe& probe);

// Reads the PDF at `path` into `writer` (the title, the authors, then one line per paragraph, an
// empty line before each heading), or with `infoOnly` its title and authors only. The title is
// the document's, else the largest text of the first page, else the file's name. False with one
// line naming the file and the cause in *failure when the file cannot be read, is no PDF, needs
// a password, has more than kPdfMostPages pages or holds no text.
bool ReadPdf(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
             EbookInfo& info, bool infoOnly, std::string* failure);

}  // namespace tavolin
