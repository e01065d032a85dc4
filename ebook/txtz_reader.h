// TXTZ and HTMLZ books: a zip of one text (TXTZ) or one HTML page (HTMLZ, with its stylesheet
// and images) beside a metadata.opf, whose <metadata> (or the older <dc-metadata>) gives the
// title and the authors. The document is the top-level index.txt or index.html, else the first
// top-level .txt or HTML entry.
//
// A TXTZ's text has no declared encoding: ReadTxtz gives its bytes as they are, without a
// header, so that they are read as a text is. An HTMLZ's page is
// read as an HTML page is, through the HTML walker, with the stylesheets it links in the zip.
#pragma once

#include <string>

#include "ebook/ebook_info.h"
#include "ebook/input_format.h"
#include "ebook/text_writer.h"

namespace tavolin {

// A zip with metadata.opf and a top-level .txt (TXTZ) or HTML page (HTMLZ).
bool IsTxtz(const FormatProbe& probe);
bool IsHtmlz(const FormatProbe& probe);

bool ReadTxtz(const std::string& path, const EbookReadOptions& options, const TextPieceSink& sink,
              EbookInfo& info, bool infoOnly, std::string* failure);

bool ReadHtmlz(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
               EbookInfo& info, bool infoOnly, std::string* failure);

}  // namespace tavolin
