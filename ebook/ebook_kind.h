// Which kind of e-book a file is, found from its content; the extension is only a hint.
#pragma once

#include <string>

namespace tavolin {

enum class EbookKind {
  kNone,    // not an e-book: a text, taken as texts are
  kEpub,    // a zip with an EPUB mimetype (or a container and a .epub name)
  kFb2,     // <FictionBook
  kFb2Zip,  // a zip that holds a .fb2 entry (.fb2.zip, .fbz)
  kHtml,    // <html, read with the HTML parser
  kXhtml,   // <html in an XML document (an XML declaration, the XHTML namespace, .xhtml)
  kDocx,    // a zip with word/document.xml
  kOdt,     // a zip with an OpenDocument text mimetype
  kRtf,     // {\rtf
  kOle,     // an OLE compound file (an old binary .doc, an encrypted DOCX): refused
};

// What the file at `path` is. A file that cannot be opened is kNone (its reading as a text
// reports why); a file named .epub, .fbz, .fb2.zip, .docx or .odt that is not a readable zip is
// of the kind its name says, so that its reading fails with the cause rather than building its
// bytes.
EbookKind SniffEbookKind(const std::string& path);

// "EPUB", "FB2", "HTML", "XHTML", "DOCX", "ODT", "RTF", "OLE".
const char* EbookKindName(EbookKind kind);

// Whether the name ends as an e-book's does (the file dialog's filter and drops use it).
bool HasEbookExtension(const std::string& path);

}  // namespace tavolin
