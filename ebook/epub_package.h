// An EPUB's package: the rootfile that META-INF/container.xml names, and from its package file
// the title, the authors and the reading order (the spine), with each document's path inside
// the container resolved.
#pragma once

#include <string>
#include <vector>

#include "ebook/text_writer.h"  // BookTitle
#include "ebook/zip_archive.h"

namespace tavolin {

struct EpubDocument {
  std::string path;   // the zip entry
  bool html = false;  // text/html, read with the HTML parser; else application/xhtml+xml
};

struct EpubPackage {
  BookTitle book;
  std::vector<EpubDocument> spine;  // in reading order
  std::vector<std::string> warnings;
};

// Reads the container and the package file. False with one line in *failure when either is
// missing or unreadable.
bool ReadEpubPackage(CZipArchive& zip, const std::string& path, EpubPackage& package,
                     std::string* failure);

// `href` (a relative URL: percent-encoded, maybe with a fragment) resolved against the folder
// of `base` (a zip entry). Empty when it leaves the container or is not a relative path.
std::string ResolveHref(const std::string& base, const std::string& href);

}  // namespace tavolin
