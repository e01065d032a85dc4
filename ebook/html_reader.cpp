#include "ebook/html_reader.h"

#include "ebook/ascii_case.h"
#include "ebook/epub_package.h"  // ResolveHref
#include "ebook/html_walker.h"
#include "ebook/markup_head.h"
#include "ebook/style_sheet.h"
#include "ebook/whole_file.h"
#include "platform/failure.h"
#include "platform/text_codec.h"

namespace tavolin {
namespace {

// HTML or XHTML by the head; none when the head is no page.
enum class Page { kNone, kHtml, kXhtml };

Page PageOf(const FormatProbe& probe) {
  const MarkupHead head = ReadMarkupHead(probe.Head());
  const bool xhtmlName = probe.HasExtension(".xhtml");
  const bool htmlName = probe.HasExtension(".html") || probe.HasExtension(".htm");
  const Page page = head.xml || xhtmlName ? Page::kXhtml : Page::kHtml;
  if (head.htmlDoctype) return page;
  if (head.element == "html" || ((htmlName || xhtmlName) && !head.element.empty())) return page;
  return Page::kNone;
}

void NoteDecoding(const DecodedMarkup& decoded, const std::string& where, CWarnings& warnings) {
  if (!decoded.warning.empty()) warnings.Add("encoding", where + ": " + decoded.warning);
}

void NoteCutAttributes(const MarkupFault& fault, const std::string& where, CWarnings& warnings) {
  if (fault.cutElements > 0) warnings.Add("attributes", where + ": " + CutAttributesWarning(fault));
}

XmlDocPtr ParseHtmlText(const std::string& utf8, const std::string& where, CWarnings& warnings,
                        std::string& stop) {
  MarkupFault fault;
  XmlDocPtr doc = ParseHtml(utf8, "UTF-8", &fault);
  NoteCutAttributes(fault, where, warnings);
  stop = fault.stop;
  return doc;
}

// The stylesheets that a page on disk links in its own folder or below it; one that leaves
// the folder, is missing or is no regular file is left out.
CStyleSheet StylesBeside(const std::string& path, const xmlDoc* doc, uint64_t limit) {
  CStyleSheet sheet;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = path.substr(folder.size());
  std::string css;
  for (const std::string& href : LinkedStylesheets(doc)) {
    const std::string relative = ResolveHref(name, href);
    if (!relative.empty() && ReadWholeFile(folder + relative, limit, css, nullptr)) sheet.Add(css);
  }
  return sheet;
}

// The page up to the end of its head, where the title and authors are: to its "</head>", else
// to its "<body" (found in its first megabyte); the whole page when it has neither there.
std::string_view HeadOfPage(std::string_view bytes) {
  const std::string start = AsciiLower(bytes.substr(0, 1 << 20));
  const size_t head = start.find("</head>");
  if (head != std::string::npos) return bytes.substr(0, head + 7);
  const size_t body = start.find("<body");
  return body == std::string::npos ? bytes : bytes.substr(0, body);
}

bool ReadPage(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
              EbookInfo& info, bool infoOnly, bool xhtml, std::string* failure) {
  std::string bytes;
  if (!ReadWholeFile(path, options.limits.entryBytes, bytes, failure)) return false;
  CWarnings warnings;
  std::string stop;
  // For the title alone, the head is enough: a page of 60 MB is then not read twice.
  const std::string_view page = infoOnly ? HeadOfPage(bytes) : std::string_view(bytes);
  XmlDocPtr doc = xhtml ? ParseXhtmlBytes(page, options.encoding, path, warnings, stop)
                        : ParseHtmlBytes(page, options.encoding, path, warnings, stop);
  bytes.clear();
  if (!stop.empty()) return Fail(failure, path + " cannot be read whole: " + stop);
  if (!doc) return Fail(failure, path + " holds no HTML document");
  info.warnings = warnings.Lines();
  const BookTitle book = ReadHtmlTitle(doc.get());
  info.title = book.title;
  info.authors = book.authors;
  if (infoOnly) return true;
  writer.Header(book);
  const CStyleSheet sheet = StylesBeside(path, doc.get(), options.limits.entryBytes);
  WriteHtmlText(doc.get(), writer, &sheet);
  return true;
}

}  // namespace

bool IsHtml(const FormatProbe& probe) {
  return PageOf(probe) == Page::kHtml;
}

bool IsXhtml(const FormatProbe& probe) {
  return PageOf(probe) == Page::kXhtml;
}

bool ReadHtml(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
              EbookInfo& info, bool infoOnly, std::string* failure) {
  return ReadPage(path, options, writer, info, infoOnly, false, failure);
}

bool ReadXhtml(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
               EbookInfo& info, bool infoOnly, std::string* failure) {
  return ReadPage(path, options, writer, info, infoOnly, true, failure);
}

XmlDocPtr ParseHtmlBytes(std::string_view bytes, const std::string& named, const std::string& where,
                         CWarnings& warnings, std::string& stop) {
  const DecodedMarkup decoded = DecodeMarkup(bytes, named, MarkupKind::kHtml);
  NoteDecoding(decoded, where, warnings);
  return ParseHtmlText(decoded.text, where, warnings, stop);
}

XmlDocPtr ParseXhtmlBytes(std::string_view bytes, const std::string& named,
                          const std::string& where, CWarnings& warnings, std::string& stop) {
  const DecodedMarkup decoded = DecodeMarkup(bytes, named, MarkupKind::kXhtml);
  NoteDecoding(decoded, where, warnings);
  MarkupFault fault;
  XmlDocPtr doc = ParseXml(decoded.text, "UTF-8", &fault);
  stop = fault.stop;
  if (!stop.empty()) return nullptr;  // the HTML parser would stop too, or print a bomb's text
  if (doc && !fault.any) {
    NoteCutAttributes(fault, where, warnings);
    return doc;
  }
  return ParseHtmlText(decoded.text, where, warnings, stop);
}

}  // namespace tavolin
