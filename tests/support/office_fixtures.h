// Small word-processor documents made by the tests: the zip entries of DOCX and ODT files
// built from their XML, and OLE compound files whose directory names the given streams.
#pragma once

#include <string>
#include <vector>

#include "tests/support/zip_fixtures.h"

namespace tavolin::test {

// An XML part whose root element `root` (such as "w:styles") declares the namespaces of the
// word-processing markup (w, mc, m, wps, v, r) and holds `inner`.
std::string WordPart(const std::string& root, const std::string& inner);

// The core properties (docProps/core.xml) with this title and dc:creator.
std::string CoreProperties(const std::string& title, const std::string& creator);

// A DOCX: word/document.xml with `body` inside <w:body>, then `parts` (styles, numbering,
// notes, core properties ... by their entry names), without relationships unless `parts`
// brings them.
std::vector<ZipEntry> DocxEntries(const std::string& body, const std::vector<ZipEntry>& parts = {});

// An ODT: its mimetype and manifest, content.xml with `automaticStyles` and `text` (inside
// office:text), styles.xml with `styles` (inside office:styles) and meta.xml with `meta`
// (inside office:meta). The namespaces office, text, table, style, draw, svg, fo, dc and meta
// are declared.
std::vector<ZipEntry> OdtEntries(const std::string& text, const std::string& automaticStyles = "",
                                 const std::string& styles = "", const std::string& meta = "");

// An OLE compound file of 512-byte sectors whose directory holds a root entry and one stream
// for each name.
std::string OleFile(const std::vector<std::string>& streams);

}  // namespace tavolin::test
