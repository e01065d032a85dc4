// E-book reading on arbitrary markup and zips: an HTML page, an XHTML document, an FB2 book,
// an EPUB whose one document is the input, and the input itself as an EPUB's zip. Every read
// must return; a text it gives must be valid UTF-8, hold no two empty lines in a row, no line
// with a space at either end and no empty line at its end.
//
// Input: the kind byte (its value modulo 5 in the order above), then the document's bytes.
#include <zip.h>

#include <cstdlib>
#include <string>

#include "ebook/ebook_reader.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tavolin;
using namespace tavolin::fuzz;
namespace fs = std::filesystem;

namespace {

const char kContainer[] =
    "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:"
    "xmlns:container\"><rootfiles><rootfile full-path=\"OEBPS/content.opf\" "
    "media-type=\"application/oebps-package+xml\"/></rootfiles></container>";
const char kPackage[] =
    "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
    "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>T</dc:title></metadata>"
    "<manifest><item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
    "</manifest><spine><itemref idref=\"c\"/></spine></package>";

bool WriteEpub(const fs::path& path, const std::string& document) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  const std::pair<const char*, std::string> entries[] = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml", kContainer},
      {"OEBPS/content.opf", kPackage},
      {"OEBPS/c.xhtml", document},
  };
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(archive, name, source, 0) < 0) {
      zip_source_free(source);
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    auto with = [&](uint8_t kind, const std::string& text) {
      Bytes bytes = {kind};
      Append(bytes, ToBytes(text));
      seed(bytes);
    };
    with(0,
         "<html><head><title>T</title></head><body><h1>H</h1><p>a&nbsp;b<br>c</p><ul><li>x"
         "<li>y</ul><table><tr><td>1<td>2</table><pre>p\n q</pre></body></html>");
    with(1,
         "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>山路"
         "<ruby>を<rt>x</rt></ruby>\n登る &mdash;</p><div hidden=\"\">h</div></body></html>");
    with(2,
         "<?xml version=\"1.0\"?><FictionBook><description><title-info><book-title>B"
         "</book-title></title-info></description><body><section><title><p>S</p></title>"
         "<poem><stanza><v>v</v></stanza></poem><empty-line/><p>a&b</p></section></body>"
         "</FictionBook>");
    with(3, "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>One</p></body></html>");
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  const uint8_t kind = in.U8() % 5;
  const Bytes rest = in.Rest();
  const std::string document(rest.begin(), rest.end());
  const fs::path dir = FreshDir("ebook");
  static const char* const kNames[] = {"page.html", "page.xhtml", "book.fb2", "book.epub",
                                       "raw.epub"};
  static const char* const kFormats[] = {"html", "xhtml", "fb2", "epub", "epub"};
  const fs::path path = dir / kNames[kind];
  if (kind == 3) {
    if (!WriteEpub(path, document)) return 0;
  } else {
    WriteFile(path, rest);
  }
  std::string text;
  EbookInfo info;
  EbookReadOptions options;
  options.limits.entryBytes = 1 << 20;  // small limits keep each run short
  options.limits.totalBytes = 4 << 20;
  const bool ok = ReadEbook(
      path.string(), *FindInputFormat(kFormats[kind]), options,
      [&](std::string_view piece) {
        text += piece;
        return true;
      },
      info, nullptr);
  if (ok) CheckEbookText(text);
  SniffInputFormat(path.string());
  return 0;
}
