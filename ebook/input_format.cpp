#include "ebook/input_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <sstream>

#include "ebook/ascii_case.h"
#include "ebook/docx_reader.h"
#include "ebook/epub_reader.h"
#include "ebook/fb2_reader.h"
#include "ebook/html_reader.h"
#include "ebook/mobi_reader.h"
#include "ebook/odt_reader.h"
#include "ebook/ole_reader.h"
#include "ebook/palmdoc_reader.h"
#include "ebook/pdf_reader.h"
#include "ebook/rtf_reader.h"
#include "ebook/txtz_reader.h"
#include "ebook/zip_archive.h"
#include "platform/binary_file.h"

namespace tavolin {
namespace {

// The file dialog's words, in the window's language (the views translate them).
constexpr const char* kTextWord = "文本文件";
constexpr const char* kEbookWord = "电子书";

// Content tests run in this order, the first that takes the file wins; the text row comes last.
const InputFormat kFormats[] = {
    {.id = "epub",
     .name = "EPUB",
     .extensions = ".epub",
     .reads = "EPUB 2 and 3 books: the documents of the spine in reading order",
     .filterWord = kEbookWord,
     .container = FormatContainer::kZip,
     .matches = IsEpub,
     .claimsByName = true,
     .output = FormatOutput::kBookText,
     .readBook = ReadEpub},
    {.id = "fb2",
     .name = "FB2",
     .extensions = ".fb2",
     .reads = "FictionBook 2: the bodies, then the notes",
     .filterWord = kEbookWord,
     .matches = IsFb2,
     .output = FormatOutput::kBookText,
     .readBook = ReadFb2},
    {.id = "fb2-zip",
     .name = "FB2",
     .extensions = ".fb2.zip .fbz",
     .reads = "a zip of FictionBook 2 files: each .fb2 in it, in its order",
     .filterWord = kEbookWord,
     .container = FormatContainer::kZip,
     .matches = IsFb2Zip,
     .claimsByName = true,
     .output = FormatOutput::kBookText,
     .readBook = ReadFb2Zip},
    {.id = "html",
     .name = "HTML",
     .extensions = ".html .htm",
     .reads = "a web page: its body, without scripts, navigation and hidden elements",
     .filterWord = kEbookWord,
     .matches = IsHtml,
     .output = FormatOutput::kBookText,
     .readBook = ReadHtml},
    {.id = "xhtml",
     .name = "XHTML",
     .extensions = ".xhtml",
     .reads = "an XHTML page, read as HTML where it is not well-formed XML",
     .filterWord = kEbookWord,
     .matches = IsXhtml,
     .output = FormatOutput::kBookText,
     .readBook = ReadXhtml},
    {.id = "txtz",
     .name = "TXTZ",
     .extensions = ".txtz",
     .reads = "a zip of a text and its metadata.opf: the text, read as any text",
     .filterWord = kEbookWord,
     .container = FormatContainer::kZip,
     .matches = IsTxtz,
     .claimsByName = true,
     .output = FormatOutput::kRawText,
     .readRaw = ReadTxtz},
    {.id = "htmlz",
     .name = "HTMLZ",
     .extensions = ".htmlz",
     .reads = "a zip of a web page and its metadata.opf: the page, with its stylesheet",
     .filterWord = kEbookWord,
     .container = FormatContainer::kZip,
     .matches = IsHtmlz,
     .claimsByName = true,
     .output = FormatOutput::kBookText,
     .readBook = ReadHtmlz},
    {.id = "mobi",
     .name = "MOBI",
     .extensions = ".mobi .azw3 .azw .prc",
     .reads = "MOBI, KF8 (AZW3) and PRC books without DRM: the text parts in reading order",
     .filterWord = kEbookWord,
     .matches = IsMobi,
     .claimsByName = true,
     .output = FormatOutput::kBookText,
     .readBook = ReadMobiBook},
    {.id = "palmdoc",
     .name = "PalmDoc",
     .extensions = ".pdb",
     .reads = "PalmDoc texts (TEXt/REAd): the text, read as any text",
     .filterWord = kEbookWord,
     .matches = IsPalmDoc,
     .output = FormatOutput::kRawText,
     .readRaw = ReadPalmDocText},
    {.id = "pdb",
     .name = "PDB",
     .extensions = ".pdb",
     .reads = "other Palm databases (eReader, Plucker, zTXT, iSilo): refused, named by kind",
     .filterWord = kEbookWord,
     .matches = IsOtherPalmBook,
     .output = FormatOutput::kBookText,
     .readBook = RefusePalmBook},
    {.id = "pdf",
     .name = "PDF",
     .extensions = ".pdf",
     .reads =
         "PDF documents: the pages' text as paragraphs, without page numbers and running heads",
     .filterWord = kEbookWord,
     .matches = IsPdf,
     .claimsByName = true,
     .output = FormatOutput::kBookText,
     .readBook = ReadPdf},
    {.id = "docx",
     .name = "DOCX",
     .extensions = ".docx",
     .reads = "Word documents: paragraphs, headings, lists, tables, then the notes",
     .filterWord = kEbookWord,
     .container = FormatContainer::kZip,
     .matches = IsDocx,
     .claimsByName = true,
     .output = FormatOutput::kBookText,
     .readBook = ReadDocx},
    {.id = "odt",
     .name = "ODT",
     .extensions = ".odt",
     .reads = "OpenDocument texts: paragraphs, headings, lists, tables, then the notes",
     .filterWord = kEbookWord,
     .container = FormatContainer::kZip,
     .matches = IsOdt,
     .claimsByName = true,
     .output = FormatOutput::kBookText,
     .readBook = ReadOdt},
    {.id = "rtf",
     .name = "RTF",
     .extensions = ".rtf",
     .reads = "RTF documents: paragraphs, headings, list markers, tables, then the notes",
     .filterWord = kEbookWord,
     .matches = IsRtf,
     .output = FormatOutput::kBookText,
     .readBook = ReadRtf},
    {.id = "doc",
     .name = "DOC",
     .extensions = ".doc",
     .reads = "old binary Word documents and protected DOCX files: refused (save as .docx)",
     .filterWord = kEbookWord,
     .matches = IsOleFile,
     .output = FormatOutput::kBookText,
     .readBook = ReadOle},
    {.id = "text",
     .name = "text",
     .extensions = ".txt",
     .reads = "any other file: a text, in the book's code page or an encoding it is found in",
     .filterWord = kTextWord,
     .extensionCaseMatters = true},
};

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The first bytes of the file; nothing when it cannot be read.
std::optional<std::string> ReadHead(const std::string& path) {
  int error = 0;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return std::nullopt;
  std::string head(FormatProbe::kHeadBytes, '\0');
  const int64_t have = ReadFull(fd, head.data(), head.size(), error);
  close(fd);
  head.resize(have > 0 ? static_cast<size_t>(have) : 0);
  return head;
}

// The longest extension of `format` that `name` ends in; empty for none.
std::string MatchedExtension(const std::string& name, const InputFormat& format) {
  const std::string lower = AsciiLower(name);
  std::string best;
  for (const std::string& extension : format.Extensions()) {
    const bool ends = EndsWith(format.extensionCaseMatters ? name : lower, extension);
    if (ends && extension.size() > best.size()) best = extension;
  }
  return best;
}

}  // namespace

FormatProbe::FormatProbe(std::string path, std::string head)
    : path_(std::move(path)), head_(std::move(head)), lowerName_(AsciiLower(path_)) {
  if (head_.size() > kHeadBytes) head_.resize(kHeadBytes);
}

FormatProbe::~FormatProbe() = default;

bool FormatProbe::HasExtension(std::string_view extension) const {
  return EndsWith(lowerName_, AsciiLower(extension));
}

CZipArchive* FormatProbe::Zip() const {
  if (!zipOpened_) {
    zipOpened_ = true;
    ZipLimits limits;
    limits.entryBytes = 1 << 10;  // the tests read small entries only (a mimetype is a line)
    zip_ = CZipArchive::Open(path_, nullptr, limits);
  }
  return zip_.get();
}

const std::vector<std::string>& FormatProbe::ZipNames() const {
  static const std::vector<std::string> kNone;
  const CZipArchive* zip = Zip();
  return zip ? zip->Names() : kNone;
}

bool FormatProbe::ZipHas(const std::string& name) const {
  const CZipArchive* zip = Zip();
  return zip && zip->Has(name);
}

std::string FormatProbe::ZipSmallEntry(const std::string& name) const {
  CZipArchive* zip = Zip();
  std::string bytes;
  if (!zip || !zip->Read(name, bytes, nullptr)) bytes.clear();
  return bytes;
}

std::vector<std::string> InputFormat::Extensions() const {
  std::vector<std::string> list;
  std::istringstream words(extensions ? extensions : "");
  for (std::string word; words >> word;) list.push_back(word);
  return list;
}

std::span<const InputFormat> InputFormats() {
  return kFormats;
}

const InputFormat& TextFormat() {
  return kFormats[std::size(kFormats) - 1];
}

const InputFormat* FindInputFormat(std::string_view id) {
  for (const InputFormat& format : kFormats)
    if (id == format.id) return &format;
  return nullptr;
}

const InputFormat* FormatOfName(const std::string& path) {
  const InputFormat* found = nullptr;
  size_t longest = 0;
  for (const InputFormat& format : kFormats) {
    const size_t length = MatchedExtension(path, format).size();
    if (length > longest) {
      longest = length;
      found = &format;
    }
  }
  return found;
}

const InputFormat& SniffInputFormat(const std::string& path) {
  // A file that cannot be read is left to the text's reading, which says why.
  std::optional<std::string> head = ReadHead(path);
  if (!head) return TextFormat();
  return SniffInputFormat(path, std::move(*head));
}

const InputFormat& SniffInputFormat(const std::string& path, std::string head) {
  const InputFormat* byName = FormatOfName(path);
  if (byName && !byName->claimsByName) byName = nullptr;
  // A zip is looked into by the rows of zips only, and so is a file that one of them claims by
  // its name; any other file by the rows that test the first bytes.
  const bool zip = LooksLikeZip(head) || (byName && byName->container == FormatContainer::kZip);
  const FormatContainer container = zip ? FormatContainer::kZip : FormatContainer::kFile;
  const FormatProbe probe(path, std::move(head));
  for (const InputFormat& format : kFormats) {
    if (format.container == container && format.matches && format.matches(probe)) return format;
  }
  if (byName && byName->container == container) return *byName;
  return TextFormat();
}

std::string NameWithoutExtension(const std::string& fileName, const InputFormat& format) {
  const std::string extension = MatchedExtension(fileName, format);
  if (!extension.empty() && fileName.size() > extension.size())
    return fileName.substr(0, fileName.size() - extension.size());
  const size_t dot = fileName.rfind('.');
  return dot != std::string::npos && dot > 0 ? fileName.substr(0, dot) : fileName;
}

}  // namespace tavolin
