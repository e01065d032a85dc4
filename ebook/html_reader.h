// HTML and XHTML files (.html, .htm, .xhtml) as books: the page's title and authors, then its
// text by the rules of html_walker. The parsing of their bytes is shared with EPUB's documents.
#pragma once

#include <string>
#include <string_view>

#include "ebook/ebook_info.h"
#include "ebook/input_format.h"
#include "ebook/markup_document.h"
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

// The encoding of an HTML document's bytes, as an iconv name: a byte-order mark, then a
// <meta charset> or its http-equiv form (or an XML declaration), then valid UTF-8, then the
// character-set detector, else windows-1252. A declared gb2312 or gbk is GB18030, which
// holds them both: pages that declare gb2312 often use GBK's further characters.
std::string HtmlEncoding(std::string_view bytes);

// An HTML document's bytes parsed, in `named` (an iconv name) or else in HtmlEncoding's.
XmlDocPtr ParseHtmlBytes(std::string_view bytes, const std::string& named);
// An XHTML document; one that is not well-formed XML is read by the HTML parser instead, which
// is made for markup of that kind.
XmlDocPtr ParseXhtmlBytes(std::string_view bytes, const std::string& named);

}  // namespace tavolin
