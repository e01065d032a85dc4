#include "ebook/epub_reader.h"

#include "ebook/epub_package.h"
#include "ebook/html_reader.h"
#include "ebook/html_walker.h"
#include "platform/failure.h"

namespace tavolin {

bool IsEpub(const FormatProbe& probe) {
  if (probe.ZipSmallEntry("mimetype").rfind("application/epub+zip", 0) == 0) return true;
  return probe.ZipHas("META-INF/container.xml");
}

bool ReadEpub(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
              EbookInfo& info, bool infoOnly, std::string* failure) {
  std::unique_ptr<CZipArchive> zip = CZipArchive::Open(path, failure, options.limits);
  if (!zip) return false;
  EpubPackage package;
  if (!ReadEpubPackage(*zip, path, package, failure)) return false;
  info.warnings = package.warnings;
  if (!infoOnly && package.spine.empty())
    return Fail(failure, path + ": the EPUB's spine names no document to read");
  info.title = package.book.title;
  info.authors = package.book.authors;
  if (infoOnly) return true;
  writer.Header(package.book);
  std::string bytes;
  for (const EpubDocument& document : package.spine) {
    if (!zip->Has(document.path)) {
      info.warnings.push_back(path + ": the spine's document " + document.path +
                              " is not in the book and is skipped");
      continue;
    }
    if (!zip->Read(document.path, bytes, failure)) return false;
    XmlDocPtr doc = document.html ? ParseHtmlBytes(bytes, "") : ParseXhtmlBytes(bytes, "");
    bytes.clear();
    if (doc) WriteHtmlText(doc.get(), writer);
    if (writer.Failed()) break;
  }
  return true;
}

}  // namespace tavolin
