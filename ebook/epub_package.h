// An EPUB's package: the rootfile that META-INF/container.xml names, and from its package file
// the title, the authors and the reading order (the spine), with each document's path inside
// the container resolved.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <vector>

#include "ebook/ebook_info.h"   // CWarnings
#include "ebook/text_writer.h"  // BookTitle
#include "ebook/zip_archive.h"

namespace tavolin {

struct EpubDocument {
  std::string path;       // the zip entry
  bool html = false;      // text/html, read with the HTML parser; else an XHTML or XML document
  bool linear = true;     // false: a spine item of linear="no" (notes, appendices, a contents)
  bool contents = false;  // the EPUB 3 navigation document (manifest property "nav")
};

struct EpubPackage {
  BookTitle book;
  // In reading order: the linear documents in spine order, then the others in spine order.
  std::vector<EpubDocument> spine;
  CWarnings warnings;
};

// Reads the container and the package file: the first rootfile of the package type that the
// zip holds. A book without META-INF/container.xml is read from one that lies in a folder of the
// zip (a book zipped with the folder it was made in), else from its first package file (.opf),
// with a warning. False with one line in *failure when there is no package file, or it lies
// outside the container or is unreadable.
// Without `spine`, only the title and authors are read (for a book's name).
bool ReadEpubPackage(CZipArchive& zip, const std::string& path, EpubPackage& package,
                     std::string* failure, bool spine = true);

// The title and authors of a package file's <metadata> (of the package element `package`),
// also of the older form that holds them in <dc-metadata> (dc:Title, dc:Creator).
BookTitle ReadPackageMetadata(const xmlNode* package);

// Adds the rules of the stylesheets that `doc` (the zip entry `base`) links inside `zip` to
// `sheet`; one that is missing, outside the container or unreadable is left out.
class CStyleSheet;
void AddLinkedStyles(CZipArchive& zip, const std::string& base, const xmlDoc* doc,
                     CStyleSheet& sheet);

// `href` (a relative URL: percent-encoded, maybe with a fragment) resolved against the folder
// of `base` (a zip entry). Empty when it leaves the container or is not a relative path (an
// absolute path, a URL of a scheme such as "http:" or "file:"); a colon in a name that is no
// such URL ("ch:1.xhtml") is part of the name.
std::string ResolveHref(const std::string& base, const std::string& href);

// A media type in lower case, without its parameters and spaces ("text/html").
std::string BareMediaType(const std::string& type);

}  // namespace tavolin
