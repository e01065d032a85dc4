#include "ebook/html_reader.h"

#include <uchardet.h>

#include <algorithm>
#include <cctype>
#include <cstring>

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

constexpr size_t kDeclarationWindow = 4096;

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

// The value after `key` and "=" (quoted or not) at `from`, in lower case.
std::string ValueAfter(const std::string& text, size_t from, size_t end, const char* key) {
  size_t at = text.find(key, from);
  if (at == std::string::npos || at >= end) return std::string();
  at += std::strlen(key);
  while (at < end && (text[at] == ' ' || text[at] == '=' || text[at] == '"' || text[at] == '\''))
    ++at;
  size_t stop = at;
  while (stop < end &&
         (std::isalnum(static_cast<unsigned char>(text[stop])) || std::strchr("-_:.", text[stop])))
    ++stop;
  return text.substr(at, stop - at);
}

// The charset that the document's <meta> elements or XML declaration name.
std::string DeclaredCharset(std::string_view bytes) {
  const std::string head = AsciiLower(bytes.substr(0, kDeclarationWindow));
  if (head.rfind("<?xml", 0) == 0) {
    const std::string declared = ValueAfter(head, 0, head.find("?>"), "encoding");
    if (!declared.empty()) return declared;
  }
  for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    const size_t end = std::min(head.find('>', at), head.size());
    const std::string declared = ValueAfter(head, at, end, "charset");
    if (!declared.empty()) return declared;
  }
  return std::string();
}

bool IsKnownToIconv(const std::string& name) {
  return TextCodec("UTF-8", name).IsOpen();
}

std::string DetectedCharset(std::string_view bytes) {
  uchardet_t detector = uchardet_new();
  uchardet_handle_data(detector, bytes.data(), bytes.size());
  uchardet_data_end(detector);
  std::string name = uchardet_get_charset(detector);
  uchardet_delete(detector);
  return name.empty() || name == "ASCII" ? "WINDOWS-1252" : name;
}

// `bytes` in `encoding` as UTF-8; a byte that is no character there becomes U+FFFD.
bool ToUtf8(std::string_view bytes, const std::string& encoding, std::string& out) {
  TextCodec codec("UTF-8", encoding);
  if (!codec.IsOpen()) return false;
  out = codec.ConvertReplacing(bytes, "\xEF\xBF\xBD");
  return true;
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

bool ReadPage(const std::string& path, const EbookReadOptions& options, CTextWriter& writer,
              EbookInfo& info, bool infoOnly, bool xhtml, std::string* failure) {
  std::string bytes;
  if (!ReadWholeFile(path, options.limits.entryBytes, bytes, failure)) return false;
  XmlDocPtr doc =
      xhtml ? ParseXhtmlBytes(bytes, options.encoding) : ParseHtmlBytes(bytes, options.encoding);
  bytes.clear();
  if (!doc) return Fail(failure, path + " holds no HTML document");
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

std::string HtmlEncoding(std::string_view bytes) {
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return "UTF-8";
  if (bytes.rfind("\xFF\xFE", 0) == 0) return "UTF-16LE";
  if (bytes.rfind("\xFE\xFF", 0) == 0) return "UTF-16BE";
  std::string declared = DeclaredCharset(bytes);
  if (declared == "gb2312" || declared == "gbk" || declared == "x-gbk" || declared == "cp936" ||
      declared == "gb_2312-80" || declared == "csgb2312")
    return "GB18030";
  if (!declared.empty() && declared.rfind("utf-16", 0) != 0 && IsKnownToIconv(declared))
    return declared;
  // Valid UTF-8 without a zero byte (which no text of markup holds).
  if (IsValidUtf8(bytes) && bytes.find('\0') == std::string_view::npos) return "UTF-8";
  return DetectedCharset(bytes);
}

XmlDocPtr ParseHtmlBytes(std::string_view bytes, const std::string& named) {
  std::string encoding = named.empty() ? HtmlEncoding(bytes) : named;
  // Valid UTF-8 goes to the parser as it is (a MOBI book's one document of megabytes).
  if (AsciiLower(encoding) == "utf-8" && IsValidUtf8(bytes)) {
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.remove_prefix(3);
    return ParseHtml(bytes, "UTF-8");
  }
  // Else through iconv, also from UTF-8: a byte that is not UTF-8 becomes U+FFFD, so that the
  // parser never passes broken sequences on. An encoding iconv does not know is read as UTF-8.
  std::string utf8;
  if (!ToUtf8(bytes, encoding, utf8)) ToUtf8(bytes, "UTF-8", utf8);
  if (utf8.rfind("\xEF\xBB\xBF", 0) == 0) utf8.erase(0, 3);
  return ParseHtml(utf8, "UTF-8");
}

XmlDocPtr ParseXhtmlBytes(std::string_view bytes, const std::string& named) {
  MarkupFault fault;
  XmlDocPtr doc = ParseXml(bytes, named, &fault);
  if (doc && !fault.any) return doc;
  return ParseHtmlBytes(bytes, named);
}

}  // namespace tavolin
