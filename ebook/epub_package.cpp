#include "ebook/epub_package.h"

#include <set>
#include <unordered_map>

#include "ebook/html_walker.h"
#include "ebook/markup_document.h"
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

// The first rootfile of the package type in META-INF/container.xml.
bool FindRootfile(CZipArchive& zip, const std::string& path, std::string& rootfile,
                  std::string* failure) {
  std::string bytes;
  if (!zip.Read("META-INF/container.xml", bytes, failure)) return false;
  XmlDocPtr doc = ParseXml(bytes, "", nullptr);
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  for (const xmlNode* file : ChildElements(ChildElement(root, "rootfiles"), "rootfile")) {
    if (Attribute(file, "media-type") != kPackageType) continue;
    rootfile = ResolveHref("", Attribute(file, "full-path"));
    if (!rootfile.empty()) return true;
  }
  return Fail(failure,
              path + ": META-INF/container.xml names no package file (" + kPackageType + ")");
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

void ReadSpine(const xmlNode* root, const std::string& opfPath, const std::string& path,
               EpubPackage& package) {
  struct Item {
    std::string href;
    std::string type;
    std::string properties;
  };
  std::unordered_map<std::string, Item> manifest;
  for (const xmlNode* item : ChildElements(ChildElement(root, "manifest"), "item"))
    manifest.emplace(Attribute(item, "id"),
                     Item{Attribute(item, "href"), Attribute(item, "media-type"),
                          " " + Attribute(item, "properties") + " "});
  std::set<std::string> read;
  std::vector<EpubDocument> aside;  // the items of linear="no", after the linear ones
  for (const xmlNode* ref : ChildElements(ChildElement(root, "spine"), "itemref")) {
    const bool linear = Attribute(ref, "linear") != "no";
    const auto item = manifest.find(Attribute(ref, "idref"));
    if (item == manifest.end()) continue;
    const std::string& type = item->second.type;
    if (type != "application/xhtml+xml" && type != "text/html") continue;
    const std::string entry = ResolveHref(opfPath, item->second.href);
    if (entry.empty()) {
      package.warnings.push_back(path + ": the spine's document " + item->second.href +
                                 " lies outside the book and is skipped");
      continue;
    }
    if (!read.insert(entry).second) continue;
    const bool contents = item->second.properties.find(" nav ") != std::string::npos;
    (linear ? package.spine : aside).push_back({entry, type == "text/html", linear, contents});
  }
  package.spine.insert(package.spine.end(), aside.begin(), aside.end());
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
  // A scheme ("http:", "file:") or an absolute path points outside the container.
  const size_t colon = relative.find(':');
  if (colon != std::string::npos && relative.find('/') > colon) return std::string();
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

bool ReadEpubPackage(CZipArchive& zip, const std::string& path, EpubPackage& package,
                     std::string* failure) {
  std::string opfPath;
  if (!FindRootfile(zip, path, opfPath, failure)) return false;
  std::string bytes;
  if (!zip.Read(opfPath, bytes, failure)) return false;
  XmlDocPtr doc = ParseXml(bytes, "", nullptr);
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!root || LocalName(root) != "package")
    return Fail(failure, path + ": the package file " + opfPath + " is not an EPUB package");
  package.book = ReadPackageMetadata(root);
  ReadSpine(root, opfPath, path, package);
  return true;
}

}  // namespace tavolin
