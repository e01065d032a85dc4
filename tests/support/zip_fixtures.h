// Small zip archives and EPUB books made by the tests, with libzip.
#pragma once

#include <string>
#include <vector>

namespace tavolin::test {

struct ZipEntry {
  std::string name;
  std::string bytes;
  bool stored = false;  // without compression (an EPUB's mimetype)
};

// Writes the entries, in this order, as a zip archive at `path`; false when libzip fails.
bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries);

// An XHTML content document with `body` inside its <body>.
std::string Xhtml(const std::string& body, const std::string& head = "<title>t</title>");

// A package file with `metadata` inside <metadata>, and the manifest and spine as given.
std::string Opf(const std::string& metadata, const std::string& manifest, const std::string& spine);

// The entries of an EPUB: the mimetype and a container naming OEBPS/content.opf, then `opf`
// as OEBPS/content.opf, then `files` (names relative to the zip's root).
std::vector<ZipEntry> EpubEntries(const std::string& opf, const std::vector<ZipEntry>& files);

}  // namespace tavolin::test
