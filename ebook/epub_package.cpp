#include "ebook/epub_package.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "ebook/ascii_case.h"
#include "ebook/html_walker.h"
#include "ebook/markup_document.h"
#include "ebook/markup_encoding.h"
#include "ebook/style_sheet.h"
#include "platform/failure.h"

namespace tavolin {
namespace {

constexpr char kPackageType[] = "application/oebps-package+xml";
constexpr char kOpfNamespace[] = "http://www.idpf.org/2007/opf";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

constexpr char kContainer[] = "META-INF/container.xml";

// An XML entry of the book parsed (the container, the package file); false with *failure
// when it cannot be read, or not whole.
bool ReadXmlEntry(CZipArchive& zip, const std::string& path, const std::string& entry,
                  XmlDocPtr& doc, std::string* failure, const XmlStream* stream = nullptr) {
  std::string bytes;
  if (!zip.Read(entry, bytes, failure)) return false;
  const DecodedMarkup decoded = DecodeMarkup(bytes, "", MarkupKind::kXml);
  std::string().swap(bytes);
  MarkupFault fault;
  doc = ParseXml(decoded.text, "UTF-8", &fault, stream);
  if (!fault.stop.empty())
    return Fail(failure, path + ": its " + entry + " cannot be read whole: " + fault.stop);
  return true;
}

// The entries that a container (the zip entry `container`, whose folder is the book's root)
// names as package files, in its order; those that lie outside the book are in `outside`.
bool Rootfiles(CZipArchive& zip, const std::string& path, const std::string& container,
               std::vector<std::string>& files, std::string& outside, std::string* failure) {
  XmlDocPtr doc;
  if (!ReadXmlEntry(zip, path, container, doc, failure)) return false;
  const std::string root = container.substr(0, container.size() - std::strlen(kContainer));
  const xmlNode* top = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  for (const xmlNode* file : ChildElements(ChildElement(top, "rootfiles"), "rootfile")) {
    if (BareMediaType(Attribute(file, "media-type")) != kPackageType) continue;
    const std::string named = CollapseSpace(Attribute(file, "full-path"));
    const std::string entry = ResolveHref(root + "x", named);
    if (entry.empty() || entry.rfind(root, 0) != 0) {
      if (outside.empty()) outside = named;
    } else {
      files.push_back(entry);
    }
  }
  return true;
}

// The shallowest entry whose name ends in `end` (in any letter case); empty for none.
std::string Shallowest(const CZipArchive& zip, const std::string& end) {
  std::string best;
  size_t depth = std::string::npos;
  for (const std::string& name : zip.Names()) {
    const std::string lower = AsciiLower(name);
    if (IsMacCompanion(name) || lower.size() < end.size() ||
        lower.compare(lower.size() - end.size(), end.size(), end) != 0)
      continue;
    const size_t slashes = static_cast<size_t>(std::count(name.begin(), name.end(), '/'));
    if (slashes < depth) {
      best = name;
      depth = slashes;
    }
  }
  return best;
}

// The package file: the first rootfile of the container that the zip holds.
bool FindPackageFile(CZipArchive& zip, const std::string& path, std::string& opf,
                     CWarnings& warnings, std::string* failure) {
  std::string container = zip.Has(kContainer) ? kContainer : "";
  if (container.empty()) {
    container = Shallowest(zip, "/" + AsciiLower(kContainer));
    if (!container.empty())
      warnings.Add("container", path + ": its " + kContainer +
                                    " is missing; the book is read from " + container);
  }
  std::vector<std::string> files;
  std::string outside;
  if (!container.empty() && !Rootfiles(zip, path, container, files, outside, failure)) return false;
  for (const std::string& file : files) {
    if (!zip.Has(file)) continue;
    if (file != files.front())
      warnings.Add("rootfile", path + ": the package file " + files.front() +
                                   " that its container names is missing; " + file + " is read");
    opf = file;
    return true;
  }
  if (!outside.empty() && files.empty())
    return Fail(failure, path + ": " + container + " names the package file " + outside +
                             ", which lies outside the book");
  opf = Shallowest(zip, ".opf");
  if (opf.empty()) {
    if (container.empty())
      return Fail(failure, path + ": the zip entry " + kContainer +
                               " is missing, and no package file (.opf) is in the zip");
    return Fail(failure, path + ": " + container + " names no package file (" + kPackageType +
                             ") that the zip holds");
  }
  warnings.Add("rootfile", path + ": " +
                               (container.empty() ? std::string("the zip holds no ") + kContainer
                                                  : container + " names no package file it holds") +
                               "; the package file " + opf + " is read");
  return true;
}

// "#id" refinements of the package's <meta refines="#id" property="...">.
std::unordered_map<std::string, std::string> Refinements(const xmlNode* metadata,
                                                         const char* property) {
  std::unordered_map<std::string, std::string> values;
  for (const xmlNode* meta : ChildElements(metadata, "meta")) {
    const std::string refines = Attribute(meta, "refines");
    if (refines.size() < 2 || refines[0] != '#' || Attribute(meta, "property") != property)
      continue;
    values.emplace(refines.substr(1), CollapsedText(meta));
  }
  return values;
}

void ReadMetadata(const xmlNode* metadata, BookTitle& book) {
  const auto titleTypes = Refinements(metadata, "title-type");
  for (const xmlNode* title : ChildElements(metadata, "title")) {
    const std::string text = CollapsedText(title);
    if (text.empty()) continue;
    const auto type = titleTypes.find(Attribute(title, "id"));
    if (type != titleTypes.end() && type->second == "main") {
      book.title = text;
      break;
    }
    if (book.title.empty()) book.title = text;
  }
  const auto roles = Refinements(metadata, "role");
  std::vector<std::string> all, authors;
  for (const xmlNode* creator : ChildElements(metadata, "creator")) {
    const std::string name = CollapsedText(creator);
    if (name.empty()) continue;
    all.push_back(name);
    const auto refined = roles.find(Attribute(creator, "id"));
    const std::string role = refined != roles.end()
                                 ? refined->second
                                 : PrefixedAttribute(creator, "opf", kOpfNamespace, "role");
    if (role == "aut") authors.push_back(name);
  }
  book.authors = authors.empty() ? all : authors;
}

// The kinds of spine items read as documents, and whether by the HTML parser.
bool IsDocumentType(const std::string& type, bool& html) {
  html = type == "text/html";
  return html || type == "application/xhtml+xml" || type == "text/xml" ||
         type == "application/xml" || type == "text/x-oeb1-document";
}

struct ManifestItem {
  std::string href;
  std::string type;  // bare, as BareMediaType gives it
  bool nav = false;  // the EPUB 3 navigation document
};

struct SpineRef {
  std::string id;
  bool linear = true;
};

// The manifest and the spine, as the parse streams them.
struct PackageParts {
  std::vector<std::pair<std::string, ManifestItem>> items;  // by id
  std::vector<SpineRef> spine;

  bool Take(const std::string& parent, const std::string& name,
            const XmlStream::Attributes& attributes) {
    auto value = [&](const char* key) {
      for (const auto& [attribute, text] : attributes)
        if (attribute == key) return CollapseSpace(text);
      return std::string();
    };
    if (parent == "manifest" && name == "item") {
      const std::string properties = " " + value("properties") + " ";
      items.emplace_back(value("id"),
                         ManifestItem{value("href"), BareMediaType(value("media-type")),
                                      properties.find(" nav ") != std::string::npos});
    } else if (parent == "spine" && name == "itemref") {
      spine.push_back({value("idref"), value("linear") != "no"});
    }
    return true;
  }

  // The items by id (the first of an id), made once all are in.
  std::unordered_map<std::string_view, const ManifestItem*> Manifest() const {
    std::unordered_map<std::string_view, const ManifestItem*> manifest;
    manifest.reserve(items.size());
    for (const auto& [id, item] : items) manifest.emplace(id, &item);
    return manifest;
  }
};

void ReadSpine(const PackageParts& parts, const std::string& opfPath, const std::string& path,
               EpubPackage& package) {
  const auto manifest = parts.Manifest();
  std::unordered_set<std::string> read;
  std::vector<EpubDocument> aside;  // the items of linear="no", after the linear ones
  const std::string spine = path + ": the spine's ";
  for (const SpineRef& ref : parts.spine) {
    const auto found = manifest.find(ref.id);
    if (found == manifest.end()) {
      package.warnings.Add(
          "unknown", spine + "item \"" + ref.id + "\" is no item of the manifest and is skipped");
      continue;
    }
    const ManifestItem* item = found->second;
    bool html = false;
    if (!IsDocumentType(item->type, html)) {
      package.warnings.Add("type", spine + "item " + item->href + " (" + item->type +
                                       ") is not a document and is skipped");
      continue;
    }
    const std::string entry = ResolveHref(opfPath, item->href);
    if (entry.empty()) {
      package.warnings.Add(
          "outside", spine + "document " + item->href + " lies outside the book and is skipped");
      continue;
    }
    if (!read.insert(entry).second) continue;
    (ref.linear ? package.spine : aside).push_back({entry, html, ref.linear, item->nav});
  }
  package.spine.insert(package.spine.end(), aside.begin(), aside.end());
}

// A URL that names a place outside the book: one of a scheme ("http://", "mailto:", ...),
// where a name with a colon in it is a file's name.
bool IsUrl(const std::string& href) {
  const size_t colon = href.find(':');
  if (colon == std::string::npos || colon == 0 || href.find('/') < colon) return false;
  const std::string scheme = AsciiLower(href.substr(0, colon));
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  if (href.compare(colon + 1, 2, "//") == 0) return true;
  for (const char* known : {"http", "https", "file", "ftp", "mailto", "data", "javascript", "tel",
                            "urn", "about", "blob", "cid", "mid"})
    if (scheme == known) return true;
  return false;
}

}  // namespace

void AddLinkedStyles(CZipArchive& zip, const std::string& base, const xmlDoc* doc,
                     CStyleSheet& sheet) {
  std::string css;
  for (const std::string& href : LinkedStylesheets(doc)) {
    const std::string entry = ResolveHref(base, href);
    if (!entry.empty() && zip.Has(entry) && zip.Read(entry, css, nullptr)) sheet.Add(css);
  }
}

BookTitle ReadPackageMetadata(const xmlNode* package) {
  BookTitle book;
  const xmlNode* metadata = ChildElement(package, "metadata");
  if (const xmlNode* older = ChildElement(metadata, "dc-metadata")) metadata = older;
  ReadMetadata(metadata, book);
  return book;
}

std::string ResolveHref(const std::string& base, const std::string& href) {
  std::string relative = href.substr(0, href.find_first_of("#?"));
  // A URL ("http:", "file:") or an absolute path points outside the container.
  if (IsUrl(relative)) return std::string();
  relative = PercentDecoded(relative);
  if (relative.empty() || relative[0] == '/') return std::string();
  std::vector<std::string> parts;
  const size_t slash = base.rfind('/');
  std::string joined = (slash == std::string::npos ? "" : base.substr(0, slash + 1)) + relative;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return std::string();
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += (result.empty() ? "" : "/") + part;
  return result;
}

std::string BareMediaType(const std::string& type) {
  return CollapseSpace(AsciiLower(type.substr(0, type.find(';'))));
}

bool ReadEpubPackage(CZipArchive& zip, const std::string& path, EpubPackage& package,
                     std::string* failure, bool spine) {
  std::string opfPath;
  if (!FindPackageFile(zip, path, opfPath, package.warnings, failure)) return false;
  // The manifest and spine are streamed, the metadata (which comes before them) is a tree;
  // without the spine, the parse ends at the manifest.
  PackageParts parts;
  XmlStream stream;
  stream.parents = {"manifest", "spine"};
  stream.element = [&](const std::string& parent, const std::string& name,
                       const XmlStream::Attributes& attributes) {
    return spine && parts.Take(parent, name, attributes);
  };
  XmlDocPtr doc;
  if (!ReadXmlEntry(zip, path, opfPath, doc, failure, &stream)) return false;
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!root || LocalName(root) != "package")
    return Fail(failure, path + ": the package file " + opfPath + " is not an EPUB package");
  package.book = ReadPackageMetadata(root);
  ReadSpine(parts, opfPath, path, package);
  return true;
}

}  // namespace tavolin
