#include "tests/support/zip_fixtures.h"

#include <zip.h>

namespace tavolin::test {

bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const ZipEntry& entry : entries) {
    // libzip reads the buffers when the archive is closed; the entries outlive that.
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    const zip_int64_t index =
        source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      zip_source_free(source);
      zip_discard(archive);
      return false;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  return zip_close(archive) == 0;
}

std::string Xhtml(const std::string& body, const std::string& head) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\" "
         "xmlns:epub=\"http://www.idpf.org/2007/ops\">\n<head>" +
         head + "</head>\n<body>" + body + "</body>\n</html>\n";
}

std::string Opf(const std::string& metadata, const std::string& manifest,
                const std::string& spine) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">\n"
         "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:opf=\"http://www.idpf.org/2007/opf\">" +
         metadata + "</metadata>\n<manifest>" + manifest + "</manifest>\n<spine>" + spine +
         "</spine>\n</package>\n";
}

std::vector<ZipEntry> EpubEntries(const std::string& opf, const std::vector<ZipEntry>& files) {
  std::vector<ZipEntry> entries = {
      {"mimetype", "application/epub+zip", true},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
       "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
       "<rootfile full-path=\"OEBPS/content.opf\" "
       "media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n"},
      {"OEBPS/content.opf", opf},
  };
  entries.insert(entries.end(), files.begin(), files.end());
  return entries;
}

}  // namespace tavolin::test
