#include "ebook/txtz_reader.h"

#include "ebook/ascii_case.h"
#include "ebook/epub_package.h"
#include "ebook/html_reader.h"
#include "ebook/html_walker.h"
#include "ebook/style_sheet.h"
#include "platform/failure.h"

namespace tavolin {
namespace {

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The zip's document: index.<ext> at the top, else the first top-level entry of one of `ends`.
std::string FindDocument(const CZipArchive& zip, const char* index,
                         std::initializer_list<std::string_view> ends) {
  std::string first;
  for (const std::string& name : zip.Names()) {
    const std::string lower = AsciiLower(name);
    if (lower.find('/') != std::string::npos) continue;
    if (lower == index) return name;
    for (std::string_view end : ends)
      if (first.empty() && EndsWith(lower, end)) first = name;
  }
  return first;
}

// The title and authors from metadata.opf; none when it is missing or unreadable.
BookTitle ZipMetadata(CZipArchive& zip) {
  std::string bytes;
  if (!zip.Has("metadata.opf") || !zip.Read("metadata.opf", bytes, nullptr)) return {};
  XmlDocPtr doc = ParseXml(bytes, "", nullptr);
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  return root ? ReadPackageMetadata(root) : BookTitle{};
}

// Opens the zip and reads its document and metadata.
bool OpenBook(const std::string& path, const EbookReadOptions& options, const char* index,
              std::initializer_list<std::string_view> ends, const char* what,
              std::unique_ptr<CZipArchive>& zip, std::string& entry, BookTitle& book,
              std::string* failure) {
  zip = CZipArchive::Open(path, failure, options.limits);
  if (!zip) return false;
  entry = FindDocument(*zip, index, ends);
  if (entry.empty()) return Fail(failure, path + ": the zip holds no " + what);
  book = ZipMetadata(*zip);
  return true;
}

// Whether the zip holds metadata.opf and, at its top, an entry that ends in one of `ends`.
bool HoldsBeside(const FormatProbe& probe, std::initializer_list<std::string_view> ends) {
  if (!probe.ZipHas("metadata.opf")) return false;
  for (const std::string& name : probe.ZipNames()) {
    const std::string lower = AsciiLower(name);
    if (lower.find('/') != std::string::npos) continue;
    for (std::string_view end : ends)
      if (EndsWith(lower, end)) return true;
  }
  return false;
}

}  // namespace

bool IsTxtz(const FormatProbe& probe) {
  return HoldsBeside(probe, {".txt"});
}

bool IsHtmlz(const FormatProbe& probe) {
  return HoldsBeside(probe, {".html", ".htm", ".xhtml"});
}

bool ReadTxtz(const std::string& path, const EbookReadOptions& options, const TextPieceSink& sink,
              EbookInfo& info, bool infoOnly, std::string* failure) {
  std::unique_ptr<CZipArchive> zip;
  std::string entry;
  BookTitle book;
  if (!OpenBook(path, options, "index.txt", {".txt"}, "text (.txt)", zip, entry, book, failure))
    return false;
  info.title = book.title;
  info.authors = book.authors;
  if (infoOnly) return true;
  std::string bytes;
  if (!zip->Read(entry, bytes, failure)) return false;
  if (bytes.empty() || sink(bytes)) return true;
  return Fail(failure, "cannot write the text of " + path + ": the output failed");
}

bool ReadHtmlz(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
               EbookInfo& info, bool infoOnly, std::string* failure) {
  std::unique_ptr<CZipArchive> zip;
  std::string entry;
  BookTitle book;
  if (!OpenBook(path, options, "index.html", {".html", ".htm", ".xhtml"}, "HTML page", zip, entry,
                book, failure))
    return false;
  if (infoOnly && !book.title.empty()) {
    info.title = book.title;
    info.authors = book.authors;
    return true;
  }
  std::string bytes;
  if (!zip->Read(entry, bytes, failure)) return false;
  const bool xhtml = EndsWith(AsciiLower(entry), ".xhtml");
  const std::string where = path + " (" + entry + ")";
  CWarnings warnings;
  std::string stop;
  XmlDocPtr doc = xhtml ? ParseXhtmlBytes(bytes, options.encoding, where, warnings, stop)
                        : ParseHtmlBytes(bytes, options.encoding, where, warnings, stop);
  bytes.clear();
  if (!stop.empty()) return Fail(failure, where + " cannot be read whole: " + stop);
  if (!doc) return Fail(failure, path + ": its page " + entry + " holds no HTML document");
  info.warnings = warnings.Lines();
  // The page's own <title> stands in for metadata that the zip lacks.
  const BookTitle page = ReadHtmlTitle(doc.get());
  if (book.title.empty()) book.title = page.title;
  if (book.authors.empty()) book.authors = page.authors;
  info.title = book.title;
  info.authors = book.authors;
  if (infoOnly) return true;
  writer.Header(book);
  CStyleSheet sheet;
  AddLinkedStyles(*zip, entry, doc.get(), sheet);
  WriteHtmlText(doc.get(), writer, &sheet);
  return true;
}

}  // namespace tavolin
