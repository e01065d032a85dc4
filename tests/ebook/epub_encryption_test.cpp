// An EPUB whose META-INF/encryption.xml encrypts a document of its spine is ciphertext: it is
// refused as protected by DRM, never read into a book of bytes. Obfuscated fonts alone leave the
// text readable.
#include <gtest/gtest.h>

#include "ebook/ebook_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_fixtures.h"

namespace tavolin {
namespace {

using test::ZipEntry;

// An encryption.xml whose EncryptedData name these paths, with the method given.
std::string Encryption(const std::vector<std::string>& uris, const std::string& method) {
  std::string xml =
      "<?xml version=\"1.0\"?><encryption "
      "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
      "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\">";
  for (const std::string& uri : uris) {
    xml += "<enc:EncryptedData><enc:EncryptionMethod Algorithm=\"" + method +
           "\"/><enc:CipherData><enc:CipherReference URI=\"" + uri +
           "\"/></enc:CipherData></enc:EncryptedData>";
  }
  return xml + "</encryption>";
}

TEST(EpubEncryption, EncryptedSpineDocumentsAreRefusedAsProtected) {
  const std::string opf =
      test::Opf("<dc:title>Locked</dc:title>",
                "<item id=\"a\" href=\"Text/ch%201.xhtml\" media-type=\"application/xhtml+xml\"/>"
                "<item id=\"f\" href=\"Fonts/f.otf\" media-type=\"font/otf\"/>",
                "<itemref idref=\"a\"/>");
  const std::string aes = "http://www.w3.org/2001/04/xmlenc#aes128-cbc";
  const struct {
    const char* name;
    std::string encryption;  // empty: no META-INF/encryption.xml
    bool refused;
    std::string folder = "";  // the folder the book was zipped in, when it was
  } cases[] = {
      {"no encryption.xml", "", false},
      {"the chapter encrypted (its URI percent-encoded, from the container's root)",
       Encryption({"OEBPS/Fonts/f.otf", "OEBPS/Text/ch%201.xhtml"}, aes), true},
      {"a book zipped in its folder: its paths start there",
       Encryption({"OEBPS/Text/ch%201.xhtml"}, aes), true, "book/"},
      {"only the font obfuscated",
       Encryption({"OEBPS/Fonts/f.otf"}, "http://www.idpf.org/2008/embedding"), false},
      {"a path that is no document of the spine", Encryption({"OEBPS/Text/other.xhtml"}, aes),
       false},
      {"an encryption.xml that is no XML", "<<not xml", false},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZipEntry> files = {{"OEBPS/Text/ch 1.xhtml", test::Xhtml("<p>Readable words.</p>")},
                                   {"OEBPS/Fonts/f.otf", std::string("\x8F\x12\x00\xFE", 4)}};
    if (!c.encryption.empty()) files.push_back({"META-INF/encryption.xml", c.encryption});
    std::vector<ZipEntry> entries = test::EpubEntries(opf, files);
    for (ZipEntry& entry : entries) entry.name = c.folder + entry.name;
    const std::string path = (dir.path() / "book.epub").string();
    ASSERT_TRUE(test::WriteZip(path, entries));
    std::string text, failure;
    EbookInfo info;
    const bool read = ReadEbook(
        path, *FindInputFormat("epub"), EbookReadOptions{},
        [&](std::string_view piece) {
          text += piece;
          return true;
        },
        info, &failure);
    EXPECT_EQ(read, !c.refused) << failure;
    if (c.refused) {
      EXPECT_EQ(failure, path + " is protected by DRM (" + c.folder +
                             "META-INF/encryption.xml encrypts " + c.folder +
                             "OEBPS/Text/ch 1.xhtml), which cannot be read; only books without "
                             "DRM are");
      EXPECT_EQ(text, "");
    } else {
      EXPECT_NE(text.find("Readable words."), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace tavolin
