#include "ebook/epub_reader.h"

#include <map>
#include <vector>

#include "ebook/ascii_case.h"
#include "ebook/epub_encryption.h"
#include "ebook/epub_package.h"
#include "ebook/html_reader.h"
#include "ebook/html_walker.h"
#include "ebook/style_sheet.h"
#include "platform/failure.h"

namespace tavolin {

namespace {

// Whether a document is a table of contents: an element of epub:type "toc" in it.
bool HoldsContents(const xmlDoc* doc) {
  std::vector<const xmlNode*> pending = {xmlDocGetRootElement(const_cast<xmlDoc*>(doc))};
  while (!pending.empty()) {
    const xmlNode* node = pending.back();
    pending.pop_back();
    if (!node || node->type != XML_ELEMENT_NODE) continue;
    const std::string type =
        PrefixedAttribute(node, "epub", "http://www.idpf.org/2007/ops", "type");
    if ((" " + AsciiLower(type) + " ").find(" toc ") != std::string::npos) return true;
    for (const xmlNode* child = node->children; child; child = child->next)
      pending.push_back(child);
  }
  return false;
}

// The text of the spine's documents, in its order.
bool WriteSpine(CZipArchive& zip, const std::string& path, EpubPackage& package,
                CTextWriter& writer, std::string* failure) {
  std::string bytes, stop;
  std::map<std::vector<std::string>, CStyleSheet> sheets;  // by the stylesheets linked
  const std::string spine = path + ": the spine's document ";
  for (const EpubDocument& document : package.spine) {
    if (!document.linear && document.contents) continue;  // a table of contents aside
    if (!zip.Has(document.path)) {
      package.warnings.Add("missing", spine + document.path + " is not in the book and is skipped");
      continue;
    }
    if (!zip.Read(document.path, bytes, failure)) return false;
    const std::string where = path + " (" + document.path + ")";
    XmlDocPtr doc = document.html ? ParseHtmlBytes(bytes, "", where, package.warnings, stop)
                                  : ParseXhtmlBytes(bytes, "", where, package.warnings, stop);
    bytes.clear();
    if (!stop.empty()) return Fail(failure, where + " cannot be read whole: " + stop);
    if (!doc) {
      package.warnings.Add("unreadable", spine + document.path +
                                             " holds nothing that reads as XHTML or HTML and is "
                                             "skipped");
      continue;
    }
    if (!document.linear) {
      if (HoldsContents(doc.get())) continue;
      writer.EmptyLine();  // notes and appendices kept aside follow the text
    }
    const auto [sheet, made] = sheets.try_emplace(LinkedStylesheets(doc.get()));
    if (made) AddLinkedStyles(zip, document.path, doc.get(), sheet->second);
    WriteHtmlText(doc.get(), writer, &sheet->second);
    if (writer.Failed()) break;
  }
  return true;
}

}  // namespace

bool IsEpub(const FormatProbe& probe) {
  if (probe.ZipSmallEntry("mimetype").rfind("application/epub+zip", 0) == 0) return true;
  return probe.ZipHas("META-INF/container.xml");
}

bool ReadEpub(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
              EbookInfo& info, bool infoOnly, std::string* failure) {
  std::unique_ptr<CZipArchive> zip = CZipArchive::Open(path, failure, options.limits);
  if (!zip) return false;
  EpubPackage package;
  if (!ReadEpubPackage(*zip, path, package, failure, !infoOnly)) return false;
  if (!infoOnly && package.spine.empty())
    return Fail(failure, path + ": the EPUB's spine names no document to read");
  info.title = package.book.title;
  info.authors = package.book.authors;
  if (const auto locked = infoOnly ? std::nullopt : EncryptedSpineDocument(*zip, package.spine))
    return Fail(failure, path + " is protected by DRM (" + locked->listing + " encrypts " +
                             locked->document +
                             "), which cannot be read; only books without DRM are");
  if (!infoOnly) {
    writer.Header(package.book);
    if (!WriteSpine(*zip, path, package, writer, failure)) return false;
  }
  info.warnings = package.warnings.Lines();
  return true;
}

}  // namespace tavolin
