#include "ebook/fb2_reader.h"

#include "ebook/ascii_case.h"
#include "ebook/fb2_book.h"
#include "ebook/markup_document.h"
#include "ebook/markup_head.h"
#include "ebook/whole_file.h"
#include "platform/failure.h"

namespace tavolin {
namespace {

bool EndsInFb2(const std::string& name) {
  return name.size() > 4 && AsciiLower(name).compare(name.size() - 4, 4, ".fb2") == 0;
}

std::string FaultWarning(const std::string& what, const MarkupFault& fault) {
  return what + " is not well-formed XML (first at line " + std::to_string(fault.line) +
         ", column " + std::to_string(fault.column) +
         (fault.message.empty() ? "" : ": " + fault.message) + "); it was read on past it";
}

// The book in `bytes`; `where` names it in messages (the file, or the file and its entry).
bool ReadBook(const std::string& bytes, const std::string& where, const EbookReadOptions& options,
              CTextWriter& writer, EbookInfo& info, bool infoOnly, std::string* failure) {
  MarkupFault fault;
  XmlDocPtr doc = ParseXml(bytes, options.encoding, &fault);
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!root || LocalName(root) != "fictionbook")
    return Fail(failure, where + " is not an FB2 book (no FictionBook element)");
  if (fault.any) info.warnings.push_back(FaultWarning(where, fault));
  const BookTitle book = ReadFb2Title(doc.get());
  info.title = book.title;
  info.authors = book.authors;
  if (infoOnly) return true;
  writer.Header(book);
  WriteFb2Text(doc.get(), writer);
  return true;
}

}  // namespace

bool IsFb2(const FormatProbe& probe) {
  const MarkupHead head = ReadMarkupHead(probe.Head());
  return !head.htmlDoctype && head.element.rfind("fictionbook", 0) == 0;
}

bool IsFb2Zip(const FormatProbe& probe) {
  for (const std::string& name : probe.ZipNames()) {
    const std::string lower = AsciiLower(name);
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".fb2") == 0) return true;
  }
  return false;
}

bool ReadFb2(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
             EbookInfo& info, bool infoOnly, std::string* failure) {
  std::string bytes;
  if (!ReadWholeFile(path, options.limits.entryBytes, bytes, failure)) return false;
  return ReadBook(bytes, path, options, writer, info, infoOnly, failure);
}

bool ReadFb2Zip(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
                EbookInfo& info, bool infoOnly, std::string* failure) {
  std::unique_ptr<CZipArchive> zip = CZipArchive::Open(path, failure, options.limits);
  if (!zip) return false;
  std::string entry;
  for (const std::string& name : zip->Names())
    if (EndsInFb2(name)) {
      entry = name;
      break;
    }
  if (entry.empty()) return Fail(failure, path + ": the zip holds no .fb2 file");
  std::string bytes;
  if (!zip->Read(entry, bytes, failure)) return false;
  return ReadBook(bytes, path + " (" + entry + ")", options, writer, info, infoOnly, failure);
}

}  // namespace tavolin
