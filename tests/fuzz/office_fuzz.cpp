// The word-processor readers on arbitrary parts and files: a DOCX whose main document is the
// input, a DOCX whose styles, numbering and notes are the input, an ODT whose content is the
// input, an ODT whose styles are the input, an RTF, the input itself as a DOCX's or an ODT's
// zip, and the input as an OLE compound file (after the signature). Every read must return; a
// text it gives must be valid UTF-8, hold no two empty lines in a row, no line with a space at
// either end and no empty line at its end.
//
// Input: the kind byte (its value modulo 8 in the order above), then the bytes.
#include <zip.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ebook/ebook_reader.h"
#include "tests/fuzz/ebook_fuzz_read.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tavolin;
using namespace tavolin::fuzz;
namespace fs = std::filesystem;

namespace {

const char kWord[] =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";
const char kOdf[] =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\"";

std::string Part(const std::string& root, const char* namespaces, const std::string& inner) {
  return "<?xml version=\"1.0\"?><" + root + namespaces + ">" + inner + "</" + root + ">";
}

// A document that uses what the fuzzed parts define: a style, a list, a note.
const std::string& FixedDocument() {
  static const std::string document = Part(
      "w:document", kWord,
      "<w:body><w:p><w:pPr><w:pStyle w:val=\"1\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId "
      "w:val=\"1\"/></w:numPr></w:pPr><w:r><w:rPr><w:rStyle w:val=\"2\"/></w:rPr><w:t>a</w:t>"
      "<w:footnoteReference w:id=\"1\"/><w:endnoteReference w:id=\"1\"/></w:r></w:p></w:body>");
  return document;
}

const std::string& FixedContent() {
  static const std::string content =
      Part("office:document-content", kOdf,
           "<office:body><office:text><text:list text:style-name=\"L1\"><text:list-item><text:p "
           "text:style-name=\"P1\">a<text:span text:style-name=\"T1\">b</text:span></text:p>"
           "</text:list-item></text:list></office:text></office:body>");
  return content;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

bool WriteZip(const fs::path& path, const Entries& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(archive, name.c_str(), source, 0) < 0) {
      zip_source_free(source);
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;
}

Entries Docx(const std::string& document, const std::string& parts) {
  Entries entries = {{"word/document.xml", document}};
  if (!parts.empty())
    for (const char* name : {"word/styles.xml", "word/numbering.xml", "word/footnotes.xml",
                             "word/endnotes.xml", "docProps/core.xml"})
      entries.emplace_back(name, parts);
  return entries;
}

Entries Odt(const std::string& content, const std::string& styles) {
  return {{"mimetype", "application/vnd.oasis.opendocument.text"},
          {"content.xml", content},
          {"styles.xml", styles},
          {"meta.xml", styles}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    auto with = [&](uint8_t kind, const std::string& text) {
      Bytes bytes = {kind};
      Append(bytes, ToBytes(text));
      seed(bytes);
    };
    with(0, Part("w:document", kWord,
                 "<w:body><w:p><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:r><w:t>H</w:t>"
                 "</w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>c</w:t><w:br/><w:tab/></w:r>"
                 "</w:p></w:tc></w:tr></w:tbl><w:p><w:r><w:fldChar w:fldCharType=\"begin\"/>"
                 "</w:r><w:r><w:instrText>X</w:instrText></w:r><w:r><w:fldChar "
                 "w:fldCharType=\"separate\"/></w:r><w:del><w:r><w:delText>d</w:delText></w:r>"
                 "</w:del><w:r><w:rPr><w:vanish/></w:rPr><w:t>v</w:t></w:r></w:p></w:body>"));
    with(1, Part("w:styles", kWord,
                 "<w:style w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:basedOn "
                 "w:val=\"1\"/></w:style><w:abstractNum w:abstractNumId=\"1\"><w:lvl "
                 "w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum><w:num "
                 "w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num><w:footnote w:id=\"1\">"
                 "<w:p><w:r><w:t>n</w:t></w:r></w:p></w:footnote>"));
    with(2, Part("office:document-content", kOdf,
                 "<office:body><office:text><text:h>H</text:h><text:p>a<text:s/>b<text:tab/>"
                 "<text:line-break/><text:note><text:note-body><text:p>n</text:p>"
                 "</text:note-body></text:note></text:p><table:table><table:table-row>"
                 "<table:table-cell><text:p>c</text:p></table:table-cell></table:table-row>"
                 "</table:table></office:text></office:body>"));
    with(3, Part("office:document-styles", kOdf,
                 "<office:automatic-styles><text:list-style style:name=\"L1\">"
                 "<text:list-level-style-number text:level=\"1\" style:num-format=\"1\"/>"
                 "</text:list-style></office:automatic-styles>"));
    with(4,
         "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset134 S;}}{\\info{\\title T}}"
         "{\\stylesheet{\\s1 heading 1;}}\\pard\\s1 H\\par{\\listtext 1.\\tab}\\f0 \\'d6\\'d0"
         "\\u20013?\\par\\trowd\\intbl a\\cell b\\cell\\row{\\super\\chftn}{\\footnote n}"
         "{\\*\\x y}{\\pict\\bin2 ab}}");
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  const uint8_t kind = in.U8() % 8;
  const Bytes rest = in.Rest();
  const std::string input(rest.begin(), rest.end());
  const fs::path dir = FreshDir("office");
  static const char* const kNames[] = {"a.docx", "b.docx", "c.odt", "d.odt",
                                       "e.rtf",  "f.docx", "g.odt", "h.doc"};
  const fs::path path = dir / kNames[kind];
  bool written = true;
  switch (kind) {
    case 0:
    case 1:
      written = WriteZip(path, kind == 0 ? Docx(input, "") : Docx(FixedDocument(), input));
      break;
    case 2:
    case 3:
      written = WriteZip(path, kind == 2 ? Odt(input, "") : Odt(FixedContent(), input));
      break;
    case 7:
      WriteFile(path, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + input);
      break;
    default:
      WriteFile(path, rest);
  }
  if (!written) return 0;
  const InputFormat& found = SniffInputFormat(path.string());
  static const char* const kFormats[] = {"docx", "docx", "odt", "odt", "rtf", "docx", "odt", "doc"};
  std::string text;
  const bool ok = ReadFuzzedEbook(path, *FindInputFormat(kFormats[kind]), text);
  if (ok) CheckEbookText(text);
  EbookInfo info;
  if (found.IsRead()) ReadEbookInfo(path.string(), found, info, nullptr);
  return 0;
}
