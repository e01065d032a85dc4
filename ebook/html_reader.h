// HTML and XHTML files (.html, .htm, .xhtml) as books: the page's title and authors, then its
// text by the rules of html_walker. The parsing of their bytes is shared with EPUB's documents.
#pragma once

#include <string>
#include <string_view>

#include "ebook/ebook_info.h"
#include "ebook/input_format.h"
#include "ebook/markup_document.h"
#include "ebook/markup_encoding.h"  // HtmlEncoding
#include "ebook/text_writer.h"

namespace tavolin {

// A document that starts (after white space, an XML declaration, comments and a doctype) with
// <html, or an HTML doctype; with an HTML name, one that starts with any element (a page saved
// without its <html>, such as "<head>..." or "<p>..."). XHTML: with an XML declaration or an
// .xhtml name; HTML otherwise.
bool IsHtml(const FormatProbe& probe);
bool IsXhtml(const FormatProbe& probe);

bool ReadHtml(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
              EbookInfo& info, bool infoOnly, std::string* failure);
bool ReadXhtml(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
               EbookInfo& info, bool infoOnly, std::string* failure);

// An HTML document's bytes parsed, in `named` (an iconv name) or else in the encoding that
// markup_encoding finds. What was mended on the way (an encoding that did not fit, attributes
// left out) goes to `warnings`, each line starting with `where` (the file, or the file and its
// entry). Null when no document could be made of them; also when the parser stopped before
// the end, with the cause in `stop`, since the rest of the document would be lost.
XmlDocPtr ParseHtmlBytes(std::string_view bytes, const std::string& named, const std::string& where,
                         CWarnings& warnings, std::string& stop);
// An XHTML document; one that is not well-formed XML is read by the HTML parser instead, which
// is made for markup of that kind.
XmlDocPtr ParseXhtmlBytes(std::string_view bytes, const std::string& named,
                          const std::string& where, CWarnings& warnings, std::string& stop);

}  // namespace tavolin
