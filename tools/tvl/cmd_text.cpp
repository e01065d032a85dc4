// tvl text: the plain text that a book of INPUT is built from, in UTF-8, before it is put into
// the book's code page: an e-book read into text, or a text decoded as its build decodes it.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "book/ebook_source.h"
#include "book/line_joiner.h"
#include "book/source_text.h"
#include "font/code_page_charset.h"
#include "model/book_entry.h"
#include "model/font_catalog.h"
#include "platform/binary_file.h"
#include "platform/failure.h"
#include "platform/output_target.h"
#include "platform/temp_file.h"
#include "platform/text_codec.h"
#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/text_convert.h"
#include "tools/tvl/text_report.h"

namespace tavolin::tvl {
namespace {

using tavolin::Fail;  // the failure line of platform/failure.h, beside the command's own

const char kSynopsis[] =
    "usage: tvl text INPUT [-o OUTPUT] [--codepage CP] [--input-encoding ENC] [--reflow]\n";

const char kDescription[] =
    "Writes the plain text that 'tvl build' builds a book of INPUT from, in UTF-8, before it\n"
    "is put into the book's code page: to see what will be built.\n";

const char kEpilogue[] =
    "E-books: EPUB (.epub), FB2 (.fb2, also zipped: .fb2.zip, .fbz), HTML and XHTML (.html,\n"
    ".htm, .xhtml), MOBI and KF8 (.mobi, .azw3, .azw, .prc), HTMLZ (.htmlz) and PDF (.pdf);\n"
    "documents: Word (.docx), OpenDocument text (.odt) and RTF (.rtf); all found from their\n"
    "content. Their text is the title, the authors and an empty line, then one line per\n"
    "paragraph; a heading follows an empty line; a document's footnotes and endnotes follow\n"
    "its text. Scripts, navigation, hidden elements and hidden or deleted text, the readings\n"
    "of ruby and printed page numbers are left out. A PDF's lines are joined into paragraphs,\n"
    "read column by column, without its page numbers and running heads; a PDF that needs a\n"
    "password or holds no text (a scan) is refused. A PalmDoc (.pdb) or a TXTZ (.txtz) holds\n"
    "a text, written as any text is. A book with DRM is refused, and so is an old binary Word\n"
    "document (.doc) or a password-protected one: save it as .docx. Any other file is a text.\n"
    "\n"
    "Exit status: 0 written, 1 INPUT cannot be read (nothing is written), 2 usage error.\n";

bool ReadAll(const std::string& path, std::string& bytes, std::string* failure) {
  int error = 0;
  UniqueFd in = OpenRegularFileForReading(path, error);
  if (!in.IsOpen()) return Fail(failure, "cannot read " + path + ": " + ErrorText(error));
  bytes.clear();
  std::string piece(1 << 16, '\0');
  for (;;) {
    const int64_t n = ReadAt(in.Get(), bytes.size(), piece.data(), piece.size(), error);
    if (n < 0) return Fail(failure, "cannot read " + path + ": " + ErrorText(error));
    if (n == 0) return true;
    bytes.append(piece.data(), static_cast<size_t>(n));
  }
}

// Decodes `bytes` from `encoding` into UTF-8, failing at an invalid sequence as the build does.
bool DecodeText(const std::string& path, const std::string& bytes, const std::string& encoding,
                std::string& utf8, std::string* failure) {
  TextCodec codec("UTF-8", encoding);
  if (!codec.IsOpen())
    return Fail(failure,
                "cannot convert " + path + ": iconv does not know the encoding " + encoding);
  std::string_view in = bytes;
  char buffer[1 << 14];
  for (;;) {
    std::span<char> room(buffer);
    const int why = codec.Convert(in, room);
    utf8.append(buffer, static_cast<size_t>(room.data() - buffer));
    if (why == 0) return true;
    if (why == E2BIG) continue;
    return Fail(failure, path + " is not valid " + encoding + ": " +
                             (why == EILSEQ ? "an invalid byte sequence"
                                            : "the text ends inside a character") +
                             " at byte offset " + std::to_string(in.data() - bytes.data()));
  }
}

std::string Joined(const std::string& text, CodePage codePage) {
  CLineJoiner joiner(codePage);
  std::string out;
  joiner.Feed(text, out);
  joiner.Finish(out);
  return out;
}

// The lines of a UTF-8 text joined as the build joins them once the text is in the code page.
// Only a code page of pairs (GB2312) decides by the bytes of a character: there a character
// the book holds is a pair (the ideographic space a blank one) and one it cannot hold a
// single-byte stand-in, so each goes through the joiner as such a placeholder, which it keeps
// in order, and comes back after.
std::string JoinedUtf8(const std::string& utf8, CodePage codePage) {
  const CharFramer framer = FramerFor(codePage);
  std::unique_ptr<CCodePageCharset> charset =
      framer.HasPairs() ? CCodePageCharset::Create(codePage) : nullptr;
  if (!charset) return Joined(utf8, codePage);
  // A stand-in is a control byte that the text does not hold, which the joiner takes as any
  // single-byte character.
  char standIn = 1;
  while (standIn < 0x1F && utf8.find(standIn) != std::string::npos) ++standIn;
  if (utf8.find(standIn) != std::string::npos) return Joined(utf8, kLatin1);
  std::string placeheld;
  std::vector<std::string_view> chars;  // the characters behind the placeholders, in order
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      placeheld += utf8[i++];
      continue;
    }
    // The text comes from the decoder, valid; a stray byte would be one character U+FFFD.
    const size_t length = std::max<size_t>(1, Utf8SequenceAt(utf8, i));
    const char32_t c = length > 1 ? DecodeUtf8Sequence(utf8, i, length) : char32_t{0xFFFD};
    chars.emplace_back(utf8.data() + i, length);
    i += length;
    if (c == 0x3000) {
      placeheld += "\xA1\xA1";
    } else if (charset->Holds(c)) {
      placeheld += "\xB0\xA1";
    } else {
      placeheld += standIn;
    }
  }
  const std::string joined = Joined(placeheld, codePage);
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < joined.size(); ++i) {
    const bool pair = framer.TakesNext(static_cast<uint8_t>(joined[i]));
    if (!pair && joined[i] != standIn) {
      out += joined[i];
      continue;
    }
    if (pair) ++i;  // its second byte
    if (next < chars.size()) out += chars[next++];
  }
  return out;
}

// The UTF-8 text of a text file, decoded as the build decodes it.
bool PlainText(const CBookEntry& entry, std::string& utf8, std::string* failure) {
  std::string bytes;
  if (!ReadAll(entry.sourcePath, bytes, failure)) return false;
  std::string encoding;
  size_t start = 0;
  if (IsAutoInputEncoding(entry.inputEncoding)) {
    const SourceTextSniff sniff = SniffSourceText(entry.sourcePath);
    encoding = sniff.encoding;
    start = sniff.bomLength;
  } else if (!IsRawInputEncoding(entry.inputEncoding)) {
    encoding = entry.inputEncoding;
  }
  if (encoding.empty()) {
    // Raw: the bytes are in the code page; they are joined there, as the build joins them.
    if (entry.reflow) bytes = Joined(bytes, entry.codePage);
    return ToUtf8(bytes, entry.codePage, utf8, failure);
  }
  if (!DecodeText(entry.sourcePath, bytes.substr(start), encoding, utf8, failure)) return false;
  if (utf8.rfind("\xEF\xBB\xBF", 0) == 0) utf8.erase(0, 3);  // a mark the decoder passed on
  if (entry.reflow) utf8 = JoinedUtf8(utf8, entry.codePage);
  return true;
}

int RunText(const Arguments& args) {
  if (args.operands.size() != 1)
    return UsageError(args, args.operands.empty() ? "no INPUT given" : "more than one INPUT");
  const std::string output = args.Value("--output", "-");
  std::string why;
  const std::optional<CodePageArgument> codePage = CodePageOption(args, &why);
  if (!codePage) return UsageError(args, why);
  const std::optional<std::string> inputEncoding = InputEncodingOption(args, &why);
  if (!inputEncoding) return UsageError(args, why);
  OutputOptions options;
  options.inputs = {args.operands[0]};
  if (!OutputIsNoInput(output, options.inputs, &why)) return Fail(kTextCommand, why);
  // A temporary directory that takes no file leaves the e-book's text beside the output.
  SetTempFallbackFolder(OutputFolder(output));

  CFontCatalog catalog;
  catalog.Build();
  const CBookEntry entry = TextBookEntry(args, *codePage, *inputEncoding, catalog);
  CEbookSource ebook;
  bool ok = ebook.Read(entry.sourcePath, entry.inputEncoding, &why);
  if (ok && ebook.IsEbook() && ebook.Format().output == FormatOutput::kBookText) {
    ok = MoveToOutput(ebook.TextPath(), output, options, &why);
  } else if (ok) {
    // A PalmDoc's or a TXTZ's text is decoded as a text file's is.
    CBookEntry text = entry;
    if (ebook.IsEbook()) text.sourcePath = ebook.TextPath();
    std::string utf8;
    ok = PlainText(text, utf8, &why) && WriteOutputFile(output, utf8, options, &why);
    for (size_t at = why.find(text.sourcePath); ebook.IsEbook() && at != std::string::npos;
         at = why.find(text.sourcePath, at + entry.sourcePath.size()))
      why.replace(at, text.sourcePath.size(), entry.sourcePath);
  }
  if (!ok) return Fail(kTextCommand, why);
  for (const std::string& warning : ebook.Info().warnings) Say(kTextCommand, "warning: " + warning);
  return kExitOk;
}

}  // namespace

const Command kTextCommand = {
    .name = "text",
    .summary = "write the plain text a book is built from (e-books read into text)",
    .synopsis = kSynopsis,
    .description = kDescription,
    .options =
        {
            OutputFileOption("OUTPUT", "the file to write (default \"-\": standard output)"),
            {.name = "--codepage",
             .value = "CP",
             .help = "the book's code page, as for 'tvl build': a text taken as it is\n"
                     "(raw) is in this code page (default latin1; auto guesses it)"},
            {.name = "--input-encoding",
             .value = "ENC",
             .help = "how INPUT is read, as for 'tvl build'"},
            {.name = "--reflow",
             .help = "join the lines of a hard-wrapped text into paragraphs, as for\n"
                     "'tvl build' (an e-book's text has one line per paragraph already)"},
        },
    .epilogue = kEpilogue,
    .run = RunText,
};

}  // namespace tavolin::tvl
