// Which kind of e-book a file is, found from its content; the extension is only a hint.
#pragma once

#include <string>

namespace tavolin {

enum class EbookKind {
  kNone,       // not an e-book: a text, taken as texts are
  kEpub,       // a zip with an EPUB mimetype (or a container and a .epub name)
  kFb2,        // <FictionBook
  kFb2Zip,     // a zip that holds a .fb2 entry (.fb2.zip, .fbz)
  kHtml,       // <html, read with the HTML parser
  kXhtml,      // <html in an XML document (an XML declaration, the XHTML namespace, .xhtml)
  kMobi,       // a Palm database of a MOBI book (MOBI 6, KF8/AZW3, PRC)
  kPalmDoc,    // a Palm database of a PalmDoc text (TEXt/REAd without a MOBI header)
  kPalmOther,  // a Palm database of another kind (eReader, Plucker, ...): refused by name
  kTxtz,       // a zip of a text and its metadata.opf
  kHtmlz,      // a zip of an HTML page and its metadata.opf
};

// What the file at `path` is. A file that cannot be opened is kNone (its reading as a text
// reports why); a file named .epub, .fbz or .fb2.zip that is not a readable zip is kEpub or
// kFb2Zip, and one named .mobi, .azw3, .azw or .prc that is no Palm database is kMobi, so that
// its reading fails with the cause rather than building its bytes.
EbookKind SniffEbookKind(const std::string& path);

// "EPUB", "FB2", "HTML", "XHTML", "MOBI", "PalmDoc", "PDB", "TXTZ", "HTMLZ".
const char* EbookKindName(EbookKind kind);

// Whether the kind's reading gives a text's own bytes, in no declared encoding (PalmDoc,
// TXTZ), rather than UTF-8: they are then read as a text is, its encoding detected.
bool EbookKindGivesRawText(EbookKind kind);

// Whether the name ends as an e-book's does (the file dialog's filter and drops use it).
bool HasEbookExtension(const std::string& path);

}  // namespace tavolin
