// MOBI books (MOBI 6, KF8 as in .azw3, and old .prc files) read with libmobi: the text parts in
// reading order (a KF8 book's parts as libmobi puts them together from its skeleton and
// fragments; a MOBI 6 book's one document, whose <mbp:pagebreak/> ends a paragraph) through
// the HTML walker, with the book's stylesheets. The title is the EXTH record 503, else the
// MOBI header's full name, else the database's name; the authors are the EXTH records 100.
//
// The database's record list is checked against the file before libmobi reads it, and the
// text's declared size against the limits before libmobi makes room for it; a book with DRM
// (an encryption type other than 0) is refused as protected.
#pragma once

#include <string>

#include "ebook/ebook_info.h"
#include "ebook/input_format.h"
#include "ebook/text_writer.h"

namespace tavolin {

// A Palm database of type BOOK and creator MOBI, or an old one of TEXt/REAd whose first record
// holds a MOBI header.
bool IsMobi(const FormatProbe& probe);

// Reads the MOBI book at `path`: its title and authors into `info`, and unless `infoOnly` the
// header and its text into `writer`. False with one line naming the file in *failure.
bool ReadMobiBook(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
                  EbookInfo& info, bool infoOnly, std::string* failure);

}  // namespace tavolin
