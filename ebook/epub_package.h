// An EPUB's package: the rootfile that META-INF/container.xml names, and from its package file
// the title, the authors and the reading order (the spine), with each document's path inside
// the container resolved.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <vector>

#include "ebook/text_writer.h"  // BookTitle
#include "ebook/zip_archive.h"

namespace tavolin {

struct EpubDocument {
  std::string path;       // the zip entry
  bool html = false;      // text/html, read with the HTML parser; else application/xhtml+xml
  bool linear = true;     // false: a spine item of linear="no" (notes, appendices, a contents)
  bool contents = false;  // the EPUB 3 navigation document (manifest property "nav")
};

struct EpubPackage {
  BookTitle book;
  // In reading order: the linear documents in spine order, then the others in spine order.
  std::vector<EpubDocument> spine;
  std::vector<std::string> warnings;
};

// Reads the container and the package file. False with one line in *failure when either is
// missing or unreadable.
bool ReadEpubPackage(CZipArchive& zip, const std::string& path, EpubPackage& package,
                     std::string* failure);

// The title and authors of a package file's <metadata> (of the package element `package`),
// also of the older form that holds them in <dc-metadata> (dc:Title, dc:Creator).
BookTitle ReadPackageMetadata(const xmlNode* package);

// Adds the rules of the stylesheets that `doc` (the zip entry `base`) links inside `zip` to
// `sheet`; one that is missing, outside the container or unreadable is left out.
class CStyleSheet;
void AddLinkedStyles(CZipArchive& zip, const std::string& base, const xmlDoc* doc,
                     CStyleSheet& sheet);

// `href` (a relative URL: percent-encoded, maybe with a fragment) resolved against the folder
// of `base` (a zip entry). Empty when it leaves the container or is not a relative path.
std::string ResolveHref(const std::string& base, const std::string& href);

}  // namespace tavolin
