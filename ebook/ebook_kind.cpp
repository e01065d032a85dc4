#include "ebook/ebook_kind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <optional>

#include "ebook/ascii_case.h"
#include "ebook/docx_document.h"
#include "ebook/odt_document.h"
#include "ebook/ole_document.h"
#include "ebook/rtf_document.h"
#include "ebook/zip_archive.h"
#include "platform/regular_file.h"

namespace tavolin {
namespace {

constexpr size_t kHeadBytes = 4096;

bool EndsWith(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// The first bytes of the file; nothing when it cannot be read.
std::optional<std::string> ReadHead(const std::string& path) {
  int error = 0;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return std::nullopt;
  std::string head(kHeadBytes, '\0');
  size_t have = 0;
  while (have < head.size()) {
    const ssize_t n = read(fd, head.data() + have, head.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  close(fd);
  head.resize(have);
  return head;
}

// The head as ASCII: a UTF-16 text loses its zero bytes, which is enough to find its markup.
std::string AsciiHead(const std::string& head) {
  const bool utf16 = head.size() >= 2 && ((head[0] == '\xFF' && head[1] == '\xFE') ||
                                          (head[0] == '\xFE' && head[1] == '\xFF') ||
                                          head[0] == '\0' || head[1] == '\0');
  std::string ascii;
  for (size_t i = 0; i < head.size(); ++i) {
    if (utf16 && head[i] == '\0') continue;
    ascii += head[i];
  }
  if (ascii.rfind("\xEF\xBB\xBF", 0) == 0) ascii.erase(0, 3);
  if (ascii.size() >= 2 && (ascii.rfind("\xFF\xFE", 0) == 0 || ascii.rfind("\xFE\xFF", 0) == 0))
    ascii.erase(0, 2);
  return AsciiLower(ascii);
}

// A document that starts (after white space, an XML declaration, comments and a doctype) with
// <FictionBook or <html; with an HTML name, one that starts with any element (a page saved
// without its <html>, such as "<head>..." or "<p>...").
EbookKind MarkupKind(const std::string& head, bool htmlName, bool xhtmlName) {
  const std::string text = AsciiHead(head);
  size_t at = 0;
  bool xml = false;
  for (;;) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    auto skipTo = [&](const char* end) {
      const size_t found = text.find(end, at);
      at = found == std::string::npos ? text.size() : found + std::strlen(end);
    };
    if (text.compare(at, 5, "<?xml") == 0) {
      xml = true;
      skipTo("?>");
    } else if (text.compare(at, 4, "<!--") == 0) {
      skipTo("-->");
    } else if (text.compare(at, 14, "<!doctype html") == 0) {
      return xml || xhtmlName ? EbookKind::kXhtml : EbookKind::kHtml;
    } else if (text.compare(at, 2, "<!") == 0) {
      skipTo(">");
    } else {
      break;
    }
  }
  if (text.compare(at, 12, "<fictionbook") == 0) return EbookKind::kFb2;
  const bool html =
      text.compare(at, 5, "<html") == 0 &&
      (at + 5 == text.size() || !std::isalnum(static_cast<unsigned char>(text[at + 5])));
  const bool element = at + 1 < text.size() && text[at] == '<' &&
                       std::isalpha(static_cast<unsigned char>(text[at + 1]));
  if (html || ((htmlName || xhtmlName) && element))
    return xml || xhtmlName ? EbookKind::kXhtml : EbookKind::kHtml;
  return EbookKind::kNone;
}

EbookKind ZipKind(const std::string& path, EbookKind hinted) {
  ZipLimits limits;
  limits.entryBytes = 1 << 10;  // the mimetype is a line
  std::unique_ptr<CZipArchive> zip = CZipArchive::Open(path, nullptr, limits);
  if (!zip) return hinted;
  std::string mimetype;
  if (zip->Read("mimetype", mimetype, nullptr) && mimetype.rfind("application/epub+zip", 0) == 0)
    return EbookKind::kEpub;
  if (IsOdt(*zip)) return EbookKind::kOdt;
  if (IsDocx(*zip)) return EbookKind::kDocx;
  if (zip->Has("META-INF/container.xml")) return EbookKind::kEpub;
  for (const std::string& name : zip->Names())
    if (EndsWith(AsciiLower(name), ".fb2")) return EbookKind::kFb2Zip;
  return hinted;
}

}  // namespace

bool HasEbookExtension(const std::string& path) {
  const std::string name = AsciiLower(path);
  for (const char* end :
       {".epub", ".fb2", ".fb2.zip", ".fbz", ".html", ".htm", ".xhtml", ".docx", ".odt", ".rtf"})
    if (EndsWith(name, end)) return true;
  return false;
}

EbookKind SniffEbookKind(const std::string& path) {
  // A file that cannot be read is left to the text's reading, which says why.
  const std::optional<std::string> read = ReadHead(path);
  if (!read) return EbookKind::kNone;
  const std::string& head = *read;
  const std::string name = AsciiLower(path);
  EbookKind hinted = EbookKind::kNone;
  if (EndsWith(name, ".epub")) hinted = EbookKind::kEpub;
  if (EndsWith(name, ".fbz") || EndsWith(name, ".fb2.zip")) hinted = EbookKind::kFb2Zip;
  if (EndsWith(name, ".docx")) hinted = EbookKind::kDocx;
  if (EndsWith(name, ".odt")) hinted = EbookKind::kOdt;
  if (IsRtf(head)) return EbookKind::kRtf;
  if (IsOleFile(head)) return EbookKind::kOle;
  if (LooksLikeZip(head) || hinted != EbookKind::kNone) return ZipKind(path, hinted);
  return MarkupKind(head, EndsWith(name, ".html") || EndsWith(name, ".htm"),
                    EndsWith(name, ".xhtml"));
}

const char* EbookKindName(EbookKind kind) {
  switch (kind) {
    case EbookKind::kEpub:
      return "EPUB";
    case EbookKind::kFb2:
    case EbookKind::kFb2Zip:
      return "FB2";
    case EbookKind::kHtml:
      return "HTML";
    case EbookKind::kXhtml:
      return "XHTML";
    case EbookKind::kDocx:
      return "DOCX";
    case EbookKind::kOdt:
      return "ODT";
    case EbookKind::kRtf:
      return "RTF";
    case EbookKind::kOle:
      return "OLE";
    case EbookKind::kNone:
      break;
  }
  return "text";
}

}  // namespace tavolin
