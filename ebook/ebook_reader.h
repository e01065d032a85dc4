// Reading an e-book (EPUB, FB2, zipped FB2, HTML, XHTML) or a document (DOCX, ODT, RTF) into
// the plain text a book is built from, in UTF-8:
//
//   TITLE
//   AUTHOR, AUTHOR
//
//   one line per paragraph ...
//
// The text goes to a sink piece by piece; an EPUB is read one document at a time, so memory
// stays bounded by the largest zip entry read.
#pragma once

#include <string>
#include <vector>

#include "ebook/ebook_kind.h"
#include "ebook/text_writer.h"
#include "ebook/zip_archive.h"

namespace tavolin {

struct EbookInfo {
  std::string title;
  std::vector<std::string> authors;
  // One line each, for the user: a document skipped, the first fault that the recovering
  // parser read past.
  std::vector<std::string> warnings;
};

struct EbookReadOptions {
  // The encoding that the user named for the file (an iconv name) in place of the one the
  // file declares or that is found in it; empty: found. Not used for EPUB and the documents
  // (DOCX and ODT are UTF-8 XML, RTF says its code pages).
  std::string encoding;
  ZipLimits limits;
};

// Reads the e-book at `path`, which is of `kind`, and writes its text to `sink`. False with one
// line naming the file and the cause in *failure when it cannot be read, passes a limit, has
// an empty spine or holds no text, or when the sink fails; what was written then must be
// thrown away.
bool ReadEbook(const std::string& path, EbookKind kind, const EbookReadOptions& options,
               const TextPieceSink& sink, EbookInfo& info, std::string* failure);

// The title and authors only (for an EPUB, without reading its documents).
bool ReadEbookInfo(const std::string& path, EbookKind kind, EbookInfo& info, std::string* failure);

// The encoding of an HTML document's bytes, as an iconv name: a byte-order mark, then a
// <meta charset> or its http-equiv form (or an XML declaration), then valid UTF-8, then the
// character-set detector, else windows-1252. A declared gb2312 or gbk is GB18030, which
// holds them both: pages that declare gb2312 often use GBK's further characters.
std::string HtmlEncoding(std::string_view bytes);

}  // namespace tavolin
