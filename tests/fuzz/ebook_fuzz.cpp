// E-book reading on arbitrary markup and zips: an HTML page, an XHTML document, an FB2 book,
// an EPUB whose one document is the input, the input itself as an EPUB's zip, and as a zip of
// FB2 books. Every read must return; a text it gives must be valid UTF-8, hold no two empty
// lines in a row, no line with a space at either end and no empty line at its end.
//
// Input: the kind byte (its value modulo 6 in the order above), then the document's bytes.
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ebook/ebook_reader.h"
#include "tests/fuzz/ebook_fuzz_read.h"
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

bool WriteZip(const fs::path& path,
              const std::vector<std::pair<const char*, std::string>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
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

bool WriteEpub(const fs::path& path, const std::string& document) {
  return WriteZip(path, {{"mimetype", "application/epub+zip"},
                         {"META-INF/container.xml", kContainer},
                         {"OEBPS/content.opf", kPackage},
                         {"OEBPS/c.xhtml", document}});
}

const char kFb2[] =
    "<?xml version=\"1.0\"?><FictionBook><description><title-info><book-title>B"
    "</book-title></title-info></description><body><section><title><p>S</p></title>"
    "<poem><stanza><v>v</v></stanza></poem><empty-line/><p>a&b</p></section></body>"
    "</FictionBook>";

// The bytes of a zip of two FB2 books and a Macintosh companion, for a seed.
std::string Fb2ZipBytes() {
  const fs::path path = FreshDir("ebook-seed") / "books.fb2.zip";
  if (!WriteZip(path, {{"__MACOSX/._a.fb2", "x"}, {"a.fb2", kFb2}, {"b.fb2", kFb2}})) return "";
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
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
    with(2, kFb2);
    // Entities of its own, a declaration that does not fit (CP1251 bytes), a NUL byte.
    with(2,
         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE FictionBook [<!ENTITY h "
                     "\"Hero\">]><FictionBook><description><title-info><book-title>\xCA\xED"
                     "</book-title></title-info></description><body><section><p>&h; \xEF\xF0") +
             '\0' + " x</p></section></body></FictionBook>");
    with(0,
         "<html><body><div><div><div><p a=1 b=2 c=3 d e f g>deep</p></div></div></div>"
         "<script>if (a<b c d) {}</script></body></html>");
    with(3, "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>One</p></body></html>");
    with(5, Fb2ZipBytes());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  const uint8_t kind = in.U8() % 6;
  const Bytes rest = in.Rest();
  const std::string document(rest.begin(), rest.end());
  const fs::path dir = FreshDir("ebook");
  static const char* const kNames[] = {"page.html", "page.xhtml", "book.fb2",
                                       "book.epub", "raw.epub",   "books.fb2.zip"};
  static const char* const kFormats[] = {"html", "xhtml", "fb2", "epub", "epub", "fb2-zip"};
  const fs::path path = dir / kNames[kind];
  if (kind == 3) {
    if (!WriteEpub(path, document)) return 0;
  } else {
    WriteFile(path, rest);
  }
  std::string text;
  const bool ok = ReadFuzzedEbook(path, *FindInputFormat(kFormats[kind]), text);
  if (ok) CheckEbookText(text);
  SniffInputFormat(path.string());
  return 0;
}
