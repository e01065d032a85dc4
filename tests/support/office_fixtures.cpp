#include "tests/support/office_fixtures.h"

#include <cstdint>

namespace tavolin::test {
namespace {

const char kWordNamespaces[] =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

const char kOdfNamespaces[] =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " office:version=\"1.2\"";

std::string Root(const std::string& root, const char* namespaces, const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<" + root + namespaces +
         ">" + inner + "</" + root + ">";
}

void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}
void Put16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// One 128-byte directory entry: its name in UTF-16LE and its type (5 root, 2 stream).
void DirectoryEntry(std::string& sector, size_t at, const std::string& name, char type) {
  for (size_t i = 0; i < name.size() && i < 31; ++i) Put16(sector, at + 2 * i, name[i]);
  Put16(sector, at + 0x40, static_cast<uint16_t>(2 * (name.size() + 1)));
  sector[at + 0x42] = type;
  Put32(sector, at + 0x44, 0xFFFFFFFF);  // no siblings, no child
  Put32(sector, at + 0x48, 0xFFFFFFFF);
  Put32(sector, at + 0x4C, 0xFFFFFFFF);
  Put32(sector, at + 0x74, 0xFFFFFFFE);  // no data
}

}  // namespace

std::string WordPart(const std::string& root, const std::string& inner) {
  return Root(root, kWordNamespaces, inner);
}

std::string CoreProperties(const std::string& title, const std::string& creator) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
         title + "</dc:title><dc:creator>" + creator + "</dc:creator></cp:coreProperties>";
}

std::vector<ZipEntry> DocxEntries(const std::string& body, const std::vector<ZipEntry>& parts) {
  std::vector<ZipEntry> entries = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
       "content-types\"><Override PartName=\"/word/document.xml\" ContentType=\"application/"
       "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
      {"word/document.xml", WordPart("w:document", "<w:body>" + body + "</w:body>")},
  };
  entries.insert(entries.end(), parts.begin(), parts.end());
  return entries;
}

std::vector<ZipEntry> OdtEntries(const std::string& text, const std::string& automaticStyles,
                                 const std::string& styles, const std::string& meta) {
  return {
      {"mimetype", "application/vnd.oasis.opendocument.text", true},
      {"META-INF/manifest.xml",
       "<?xml version=\"1.0\"?><manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:"
       "opendocument:xmlns:manifest:1.0\"><manifest:file-entry manifest:full-path=\"/\" "
       "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/><manifest:file-entry "
       "manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
       "</manifest:manifest>"},
      {"content.xml", Root("office:document-content", kOdfNamespaces,
                           "<office:automatic-styles>" + automaticStyles +
                               "</office:automatic-styles><office:body><office:text>" + text +
                               "</office:text></office:body>")},
      {"styles.xml", Root("office:document-styles", kOdfNamespaces,
                          "<office:styles>" + styles + "</office:styles>")},
      {"meta.xml",
       Root("office:document-meta", kOdfNamespaces, "<office:meta>" + meta + "</office:meta>")},
  };
}

std::string OleFile(const std::vector<std::string>& streams) {
  // The header, then sector 0 (the allocation table) and the directory's sectors from 1 on.
  const size_t directorySectors = (streams.size() + 1 + 3) / 4;
  std::string file(512 * (2 + directorySectors), '\0');
  file.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  Put16(file, 0x18, 0x3E);
  Put16(file, 0x1A, 3);
  Put16(file, 0x1C, 0xFFFE);
  Put16(file, 0x1E, 9);  // 512-byte sectors
  Put16(file, 0x20, 6);
  Put32(file, 0x2C, 1);  // one sector of the allocation table ...
  Put32(file, 0x30, 1);  // ... and the directory from sector 1
  Put32(file, 0x38, 4096);
  Put32(file, 0x3C, 0xFFFFFFFE);
  Put32(file, 0x44, 0xFFFFFFFE);
  for (size_t i = 0; i < 109; ++i) Put32(file, 0x4C + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
  const size_t table = 512;
  for (size_t i = 0; i < 128; ++i) Put32(file, table + 4 * i, 0xFFFFFFFF);
  Put32(file, table, 0xFFFFFFFD);  // sector 0 holds the table itself
  for (size_t i = 0; i < directorySectors; ++i)
    Put32(file, table + 4 * (1 + i), i + 1 == directorySectors ? 0xFFFFFFFE : 2 + i);
  std::vector<std::pair<std::string, char>> entries = {{"Root Entry", 5}};
  for (const std::string& name : streams) entries.push_back({name, 2});
  for (size_t i = 0; i < entries.size(); ++i)
    DirectoryEntry(file, 1024 + 128 * i, entries[i].first, entries[i].second);
  return file;
}

}  // namespace tavolin::test
