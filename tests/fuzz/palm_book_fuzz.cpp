// The readers of Palm databases and of the zips with a metadata.opf on arbitrary bytes: the
// input as a MOBI book, as a PalmDoc text, as a MOBI 6 or KF8 book whose document it is, as the
// page of an HTMLZ or the text of a TXTZ, and as a file of whatever format it is found to be.
// Every read must return without reading outside the file; a book's text must be valid UTF-8
// with the line rules of the e-book readers (CheckEbookText).
//
// Input: the kind byte (its value modulo 6 in the order above), then the bytes.
#include <string>

#include "ebook/ebook_reader.h"
#include "tests/fuzz/ebook_fuzz_read.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/palm_fixtures.h"
#include "tests/support/zip_fixtures.h"

using namespace tavolin;
using namespace tavolin::fuzz;
namespace fs = std::filesystem;

namespace {

const char kOpf[] =
    "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\"><metadata><dc-"
    "metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:Title>T</dc:Title></dc-metadata>"
    "</metadata></package>";

// The file the kind makes of the bytes, and the row it is read by (null: the sniffed one).
const InputFormat* Prepare(uint8_t kind, const std::string& bytes, const fs::path& path) {
  test::MobiBook book;
  book.exth = {{503, "T"}, {100, "A"}};
  switch (kind) {
    case 0:
      WriteFile(path, bytes);
      return FindInputFormat("mobi");
    case 1:
      WriteFile(path, bytes);
      return FindInputFormat("palmdoc");
    case 2:
      book.html = bytes;
      book.kf8 = bytes.size() % 2 == 1;
      if (book.kf8) book.css = ".x { display: none } p.y { float: left }";
      WriteFile(path, test::MobiBytes(book));
      return FindInputFormat("mobi");
    case 3:
      if (!test::WriteZip(path, {{"index.html", bytes}, {"metadata.opf", kOpf}})) return nullptr;
      return FindInputFormat("htmlz");
    case 4:
      if (!test::WriteZip(path, {{"index.txt", bytes}, {"metadata.opf", kOpf}})) return nullptr;
      return FindInputFormat("txtz");
    default:
      WriteFile(path, bytes);
      return &SniffInputFormat(path.string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    auto with = [&](uint8_t kind, const std::string& bytes) {
      Bytes out = {kind};
      Append(out, ToBytes(bytes));
      seed(out);
    };
    test::MobiBook book;
    book.exth = {{503, "Title"}, {100, "Author"}};
    book.html = "<html><body><p>One</p><mbp:pagebreak/><p>Two&amp;<b>three</b></p></body></html>";
    with(0, test::MobiBytes(book));
    book.kf8 = true;
    book.css = ".n { float: right }";
    with(0, test::MobiBytes(book));
    with(1, test::PalmDocBytes("Text", "Some text, some text, some more text.\r\n"));
    with(2, "<p>a<span class=\"x\">b</span><ol start=\"3\"><li>c</ol></p>");
    with(3, "<html><head><style>.x{display:none}</style></head><body><p>p</p></body></html>");
    with(4, "plain \xCF\xF0\xE8\xE2\xE5\xF2\n");
    with(5, test::PalmDocBytes("T", "x", false));
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  const uint8_t kind = in.U8() % 6;
  const Bytes rest = in.Rest();
  const std::string bytes(rest.begin(), rest.end());
  const fs::path path = FreshDir("palm") / (kind >= 3 && kind <= 4 ? "book.zip" : "book.pdb");
  const InputFormat* format = Prepare(kind, bytes, path);
  if (!format || !format->IsRead()) return 0;
  std::string text;
  const bool ok = ReadFuzzedEbook(path, *format, text);
  if (ok && format->output == FormatOutput::kBookText) CheckEbookText(text);
  return 0;
}
