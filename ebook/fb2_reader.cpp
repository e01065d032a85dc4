#include "ebook/fb2_reader.h"

#include "ebook/ascii_case.h"
#include "ebook/fb2_book.h"
#include "ebook/markup_document.h"
#include "ebook/markup_encoding.h"
#include "ebook/markup_head.h"
#include "ebook/whole_file.h"
#include "platform/failure.h"

namespace tavolin {
namespace {

bool EndsInFb2(const std::string& name) {
  return name.size() > 4 && AsciiLower(name).compare(name.size() - 4, 4, ".fb2") == 0;
}

// The books of a zip, in its order.
std::vector<std::string> Fb2Entries(const std::vector<std::string>& names) {
  std::vector<std::string> books;
  for (const std::string& name : names)
    if (EndsInFb2(name) && !IsMacCompanion(name)) books.push_back(name);
  return books;
}

std::string FaultWarning(const std::string& what, const MarkupFault& fault) {
  return what + " is not well-formed XML (first at line " + std::to_string(fault.line) +
         ", column " + std::to_string(fault.column) +
         (fault.message.empty() ? "" : ": " + fault.message) + "); it was read on past it";
}

// The book in `bytes`; `where` names it in messages (the file, or the file and its entry).
// Null with *failure when it is no FB2 book or cannot be read whole (`stopped`).
// With `titleOnly`, the parse ends at the bodies' first part: the description is before them.
XmlDocPtr ParseBook(const std::string& bytes, const std::string& where,
                    const EbookReadOptions& options, bool titleOnly, CWarnings& warnings,
                    bool& stopped, std::string* failure) {
  const DecodedMarkup decoded = DecodeMarkup(bytes, options.encoding, MarkupKind::kXml);
  MarkupFault fault;
  XmlStream bodies;
  bodies.parents = {"body"};
  bodies.element = [](const std::string&, const std::string&, const XmlStream::Attributes&) {
    return false;
  };
  XmlDocPtr doc = ParseXml(decoded.text, "UTF-8", &fault, titleOnly ? &bodies : nullptr);
  stopped = !fault.stop.empty();
  if (stopped) {
    Fail(failure, where + " cannot be read whole: " + fault.stop);
    return nullptr;
  }
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!root || LocalName(root) != "fictionbook") {
    Fail(failure, where + " is not an FB2 book (no FictionBook element)");
    return nullptr;
  }
  if (!decoded.warning.empty()) warnings.Add("encoding", where + ": " + decoded.warning);
  if (fault.any) warnings.Add("fault", FaultWarning(where, fault));
  if (fault.cutElements > 0) warnings.Add("attributes", where + ": " + CutAttributesWarning(fault));
  return doc;
}

// A book after the first one of a zip: its title and authors as a heading.
void WriteLaterHeading(const BookTitle& book, CTextWriter& writer) {
  writer.EmptyLine();
  writer.Text(book.title);
  writer.EndBlock();
  std::string authors;
  for (const std::string& author : book.authors) authors += (authors.empty() ? "" : ", ") + author;
  writer.Text(authors);
  writer.EndBlock();
}

}  // namespace

bool IsFb2(const FormatProbe& probe) {
  const MarkupHead head = ReadMarkupHead(probe.Head());
  return !head.htmlDoctype && head.element.rfind("fictionbook", 0) == 0;
}

bool IsFb2Zip(const FormatProbe& probe) {
  return !Fb2Entries(probe.ZipNames()).empty();
}

bool ReadFb2(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
             EbookInfo& info, bool infoOnly, std::string* failure) {
  std::string bytes;
  if (!ReadWholeFile(path, options.limits.entryBytes, bytes, failure)) return false;
  CWarnings warnings;
  bool stopped = false;
  XmlDocPtr doc = ParseBook(bytes, path, options, infoOnly, warnings, stopped, failure);
  if (!doc) return false;
  bytes.clear();
  const BookTitle book = ReadFb2Title(doc.get());
  info.title = book.title;
  info.authors = book.authors;
  info.warnings = warnings.Lines();
  if (infoOnly) return true;
  writer.Header(book);
  WriteFb2Text(doc.get(), writer);
  return true;
}

bool ReadFb2Zip(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
                EbookInfo& info, bool infoOnly, std::string* failure) {
  std::unique_ptr<CZipArchive> zip = CZipArchive::Open(path, failure, options.limits);
  if (!zip) return false;
  const std::vector<std::string> entries = Fb2Entries(zip->Names());
  if (entries.empty()) return Fail(failure, path + ": the zip holds no .fb2 file");
  // Every book of the zip, one after the other; the first names the whole.
  CWarnings warnings;
  std::string bytes;
  size_t books = 0;
  for (const std::string& entry : entries) {
    if (!zip->Read(entry, bytes, failure)) return false;
    const std::string where = path + " (" + entry + ")";
    std::string why;
    bool stopped = false;
    XmlDocPtr doc = ParseBook(bytes, where, options, infoOnly, warnings, stopped, &why);
    bytes.clear();
    if (!doc) {
      // A stop would lose part of a book; a zip's other file that is no book is passed by.
      if (stopped || entries.size() == 1) return Fail(failure, why);
      warnings.Add("not a book", why + "; it is skipped");
      continue;
    }
    const BookTitle book = ReadFb2Title(doc.get());
    if (books++ == 0) {
      info.title = book.title;
      info.authors = book.authors;
      if (infoOnly) break;
      writer.Header(book);
    } else {
      WriteLaterHeading(book, writer);
    }
    WriteFb2Text(doc.get(), writer);
    if (writer.Failed()) break;
  }
  if (books == 0) return Fail(failure, path + ": none of its .fb2 files is an FB2 book");
  info.warnings = warnings.Lines();
  return true;
}

}  // namespace tavolin
