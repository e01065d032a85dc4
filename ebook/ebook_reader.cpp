#include "ebook/ebook_reader.h"

#include <libxml/xmlstring.h>
#include <uchardet.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "ebook/ascii_case.h"
#include "ebook/docx_document.h"
#include "ebook/epub_package.h"
#include "ebook/fb2_book.h"
#include "ebook/html_walker.h"
#include "ebook/markup_document.h"
#include "ebook/odt_document.h"
#include "ebook/ole_document.h"
#include "ebook/rtf_document.h"
#include "platform/failure.h"
#include "platform/regular_file.h"
#include "platform/text_codec.h"

namespace tavolin {
namespace {

constexpr size_t kDeclarationWindow = 4096;

// A file that is not in a zip is held whole, within the limit of one zip entry.
bool ReadWholeFile(const std::string& path, uint64_t limit, std::string& bytes,
                   std::string* failure) {
  int error = 0;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return Fail(failure, "cannot read " + path + ": " + OpenErrorText(error));
  bytes.clear();
  for (;;) {
    const size_t at = bytes.size();
    bytes.resize(at + (1 << 16));
    const ssize_t n = read(fd, bytes.data() + at, 1 << 16);
    if (n < 0 && errno == EINTR) {
      bytes.resize(at);
      continue;
    }
    if (n < 0) {
      error = errno;
      close(fd);
      return Fail(failure, "cannot read " + path + ": " + std::strerror(error));
    }
    bytes.resize(at + static_cast<size_t>(n));
    if (n == 0) break;
    if (bytes.size() > limit) {
      close(fd);
      return Fail(failure, path + " is larger than " + std::to_string(limit >> 20) +
                               " MB, more than an e-book may be");
    }
  }
  close(fd);
  return true;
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

XmlDocPtr ParseHtmlBytes(std::string_view bytes, const std::string& named) {
  std::string encoding = named.empty() ? HtmlEncoding(bytes) : named;
  // Through iconv even from UTF-8: a byte that is not UTF-8 becomes U+FFFD, so that the parser
  // never passes broken sequences on. An encoding iconv does not know is read as UTF-8.
  std::string utf8;
  if (!ToUtf8(bytes, encoding, utf8)) ToUtf8(bytes, "UTF-8", utf8);
  if (utf8.rfind("\xEF\xBB\xBF", 0) == 0) utf8.erase(0, 3);
  return ParseHtml(utf8, "UTF-8");
}

// An XHTML document; one that is not well-formed XML is read by the HTML parser instead, which
// is made for markup of that kind.
XmlDocPtr ParseXhtmlBytes(std::string_view bytes, const std::string& named) {
  MarkupFault fault;
  XmlDocPtr doc = ParseXml(bytes, named, &fault);
  if (doc && !fault.any) return doc;
  return ParseHtmlBytes(bytes, named);
}

std::string FaultWarning(const std::string& what, const MarkupFault& fault) {
  return what + " is not well-formed XML (first at line " + std::to_string(fault.line) +
         ", column " + std::to_string(fault.column) +
         (fault.message.empty() ? "" : ": " + fault.message) + "); it was read on past it";
}

class Reader {
 public:
  Reader(const std::string& path, const EbookReadOptions& options, const TextPieceSink& sink,
         EbookInfo& info, std::string* failure)
      : path_(path), options_(options), writer_(sink), info_(info), failure_(failure) {}

  bool Run(EbookKind kind, bool infoOnly) {
    infoOnly_ = infoOnly;
    bool ok = false;
    switch (kind) {
      case EbookKind::kEpub:
        ok = Epub();
        break;
      case EbookKind::kFb2:
      case EbookKind::kFb2Zip:
        ok = Fb2(kind == EbookKind::kFb2Zip);
        break;
      case EbookKind::kHtml:
      case EbookKind::kXhtml:
        ok = Html(kind == EbookKind::kXhtml);
        break;
      case EbookKind::kDocx:
        ok = ReadDocx(path_, options_, writer_, info_, infoOnly_, failure_);
        break;
      case EbookKind::kOdt:
        ok = ReadOdt(path_, options_, writer_, info_, infoOnly_, failure_);
        break;
      case EbookKind::kRtf:
        ok = ReadRtf(path_, options_, writer_, info_, infoOnly_, failure_);
        break;
      case EbookKind::kOle:
        return RefuseOleDocument(path_, failure_);
      case EbookKind::kNone:
        return Fail(failure_, path_ + " is not an e-book");
    }
    if (!ok || infoOnly_) return ok;
    if (!writer_.Finish())
      return Fail(failure_, "cannot write the text of " + path_ + ": the output failed");
    if (writer_.BodyLines() == 0) return Fail(failure_, path_ + ": the book holds no text");
    return true;
  }

 private:
  // The title and authors, and the header of the text unless only they are asked for.
  void Begin(const BookTitle& book) {
    info_.title = book.title;
    info_.authors = book.authors;
    if (!infoOnly_) writer_.Header(book);
  }

  bool Epub() {
    std::unique_ptr<CZipArchive> zip = CZipArchive::Open(path_, failure_, options_.limits);
    if (!zip) return false;
    EpubPackage package;
    if (!ReadEpubPackage(*zip, path_, package, failure_)) return false;
    info_.warnings = package.warnings;
    if (!infoOnly_ && package.spine.empty())
      return Fail(failure_, path_ + ": the EPUB's spine names no document to read");
    Begin(package.book);
    if (infoOnly_) return true;
    std::string bytes;
    for (const EpubDocument& document : package.spine) {
      if (!zip->Has(document.path)) {
        info_.warnings.push_back(path_ + ": the spine's document " + document.path +
                                 " is not in the book and is skipped");
        continue;
      }
      if (!zip->Read(document.path, bytes, failure_)) return false;
      XmlDocPtr doc = document.html ? ParseHtmlBytes(bytes, "") : ParseXhtmlBytes(bytes, "");
      bytes.clear();
      if (doc) WriteHtmlText(doc.get(), writer_);
      if (writer_.Failed()) break;
    }
    return true;
  }

  bool Fb2(bool zipped) {
    std::string bytes;
    std::string where = path_;
    if (zipped) {
      std::unique_ptr<CZipArchive> zip = CZipArchive::Open(path_, failure_, options_.limits);
      if (!zip) return false;
      std::string entry;
      for (const std::string& name : zip->Names())
        if (name.size() > 4 && AsciiLower(name).compare(name.size() - 4, 4, ".fb2") == 0) {
          entry = name;
          break;
        }
      if (entry.empty()) return Fail(failure_, path_ + ": the zip holds no .fb2 file");
      if (!zip->Read(entry, bytes, failure_)) return false;
      where = path_ + " (" + entry + ")";
    } else if (!ReadWholeFile(path_, options_.limits.entryBytes, bytes, failure_)) {
      return false;
    }
    MarkupFault fault;
    XmlDocPtr doc = ParseXml(bytes, options_.encoding, &fault);
    bytes.clear();
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root || LocalName(root) != "fictionbook")
      return Fail(failure_, where + " is not an FB2 book (no FictionBook element)");
    if (fault.any) info_.warnings.push_back(FaultWarning(where, fault));
    Begin(ReadFb2Title(doc.get()));
    if (!infoOnly_) WriteFb2Text(doc.get(), writer_);
    return true;
  }

  bool Html(bool xhtml) {
    std::string bytes;
    if (!ReadWholeFile(path_, options_.limits.entryBytes, bytes, failure_)) return false;
    XmlDocPtr doc = xhtml ? ParseXhtmlBytes(bytes, options_.encoding)
                          : ParseHtmlBytes(bytes, options_.encoding);
    bytes.clear();
    if (!doc) return Fail(failure_, path_ + " holds no HTML document");
    Begin(ReadHtmlTitle(doc.get()));
    if (!infoOnly_) WriteHtmlText(doc.get(), writer_);
    return true;
  }

  const std::string& path_;
  const EbookReadOptions& options_;
  CTextWriter writer_;
  EbookInfo& info_;
  std::string* failure_;
  bool infoOnly_ = false;
};

}  // namespace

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

bool ReadEbook(const std::string& path, EbookKind kind, const EbookReadOptions& options,
               const TextPieceSink& sink, EbookInfo& info, std::string* failure) {
  info = EbookInfo();
  return Reader(path, options, sink, info, failure).Run(kind, false);
}

bool ReadEbookInfo(const std::string& path, EbookKind kind, EbookInfo& info, std::string* failure) {
  info = EbookInfo();
  const EbookReadOptions options;
  return Reader(
             path, options, [](std::string_view) { return true; }, info, failure)
      .Run(kind, true);
}

}  // namespace tavolin
