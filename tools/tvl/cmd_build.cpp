// tvl build: one text file to one book file, completed as the window completes a new entry.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "book/book_builder.h"
#include "book/book_file.h"
#include "book/book_font.h"
#include "book/source_text.h"
#include "book/wrap_detector.h"
#include "font/font_registry.h"
#include "model/book_entry.h"
#include "model/font_catalog.h"
#include "model/name_charset.h"
#include "model/progress_reporter.h"
#include "platform/output_target.h"
#include "platform/temp_file.h"
#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/text_report.h"

namespace tavolin::tvl {
namespace {

const char kSynopsis[] =
    "usage: tvl build INPUT -o OUTPUT [--codepage CP] [--input-encoding ENC]\n"
    "                 [--family FAMILY] [--font NAME] [--name NAME] [--font-dir DIR]\n"
    "                 [--reflow] [--simplified WHEN]\n";

const char kDescription[] =
    "Builds the book file OUTPUT from the plain-text file INPUT, or from an e-book or a\n"
    "document (EPUB, FB2, HTML, PDF, DOCX, ODT, RTF), which is read into its text first (see\n"
    "'tvl text --help').\n";

const char kEpilogue[] =
    "How texts are taken: with auto, a text that starts with a byte-order mark (UTF-32LE,\n"
    "UTF-32BE, UTF-8, UTF-16LE, UTF-16BE), UTF-16 without one, valid UTF-8 holding a byte\n"
    "of 0x80 or more, and a 7-bit text with ISO-2022 escapes are converted into the code\n"
    "page. With --codepage auto, any other text is converted from the encoding the detector\n"
    "names, unless that is the code page's own (CP1252 or ISO-8859-1, CP1251, CP1250, or\n"
    "GB2312 pairs only): such a text, ASCII and a text the detector cannot tell are taken\n"
    "byte for byte. With a code page named, a legacy text is taken byte for byte (a warning\n"
    "says when it looks like another encoding), so a text already in the code page gives\n"
    "the same book as ever.\n"
    "\n"
    "The code page auto chooses: the non-Latin script with the most letters decides when it\n"
    "has a tenth of them: Cyrillic gives cyrillic, Greek and Chinese or Japanese give gb2312\n"
    "(which holds the Greek alphabet and the kana), another script the code page holding most\n"
    "of its letters (a warning names the script). Otherwise latin2 when it holds more of the\n"
    "text's accented letters than latin1, else latin1.\n"
    "\n"
    "A converted text is composed (NFC) first. Characters the code page cannot hold become\n"
    "their base letter (\"o\" for U+0151 in latin1), are transliterated or become \"?\"; one\n"
    "line on stderr says how many and where the first is. A text that is not valid in its\n"
    "encoding fails the build with the byte offset of the fault.\n"
    "\n"
    "Exit status: 0 built, 1 the build failed or OUTPUT is INPUT (no OUTPUT is written),\n"
    "2 usage error.\n";

// The header keeps the font names given, whatever they are; the pages are laid out in that
// font when it opens, else in the default font of the code page. The user should know when
// the pages are not in the font the book names, or are in a font made for other text.
void WarnAboutTheFont(const CBookEntry& entry, const CFontCatalog& catalog) {
  const std::string named = entry.fontFamily + " " + entry.fontName;
  FontHandle font = OpenNamedFont(entry.fontFamily, entry.fontName);
  if (!font) {
    const auto fallback = catalog.DefaultFontFor(entry.codePage);
    Say(kBuildCommand, "warning: the font " + named +
                           " cannot be opened; the pages are laid out in " +
                           (fallback ? fallback->first + " " + fallback->second
                                     : std::string("the default font")) +
                           ", the default font of code page " + std::to_string(entry.codePage) +
                           ", and the book still names " + named);
  } else if (font->GetCodePage() != entry.codePage) {
    Say(kBuildCommand, "warning: the pages are laid out in " + named + ", a font for code page " +
                           std::to_string(font->GetCodePage()) + "; the text is code page " +
                           std::to_string(entry.codePage));
  }
}

// The offset of a lead byte that ends the text with no byte to pair with, when the text was
// taken as it is: the layout leaves such half a character out, and the user should hear that,
// not that a character is too large for a page.
std::optional<uint64_t> LoneLeadByteAt(const CBookEntry& entry, const BookBuildReport& report) {
  const CharFramer framer = FramerFor(entry.codePage);
  if (!framer.HasPairs() || report.source.status != SourceTextResult::Status::kRaw)
    return std::nullopt;
  std::ifstream in(entry.sourcePath, std::ios::binary);
  std::optional<uint64_t> lead;
  uint64_t offset = 0;
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i, ++offset) {
      if (lead)
        lead.reset();
      else if (framer.TakesNext(static_cast<uint8_t>(chunk[i])))
        lead = offset;
    }
  }
  return lead;
}

// What the user should know about a book that was built: how its text was taken, whether it
// looks hard-wrapped, and what of its end is left out.
void ReportTheText(const CBookEntry& entry, const BookBuildReport& report,
                   const CodePageGuess* guess, std::optional<unsigned> firstLeftOutPage) {
  for (const std::string& line : SourceTextLines(entry, report.source, guess))
    Say(kBuildCommand, line);
  // An e-book's text is one line per paragraph: never hard-wrapped.
  if (!entry.reflow && !SourceFormatOf(entry.sourcePath, entry.inputEncoding).IsRead()) {
    if (std::optional<int> width = WrapWidthOfFile(entry.sourcePath, entry.codePage))
      Say(kBuildCommand, entry.sourcePath + " looks wrapped at " + std::to_string(*width) +
                             " characters a line; --reflow joins its lines into paragraphs");
  }
  if (const auto lone = firstLeftOutPage ? LoneLeadByteAt(entry, report) : std::nullopt)
    Say(kBuildCommand, "warning: the text ends in half a GB2312 character (a lead byte at byte " +
                           std::to_string(*lone) +
                           " with no byte after it), which is left out of the book");
  else if (firstLeftOutPage)
    Say(kBuildCommand, "warning: the text from page " + std::to_string(*firstLeftOutPage) +
                           " on fits no page (a character larger than the screen) and is left "
                           "out of the book");
}

// A name the locale's charset cannot hold travels in the code page's charset, and a Chinese
// one may have been made simplified: the user sees on the handheld what this line says.
void SayWhereTheNameGoes(const CBookEntry& entry) {
  const HandheldBookName name =
      BookNameForHandheld(entry.bookName, entry.codePage, entry.simplified);
  if (!name.inCodePage && name.simplified == 0) return;
  std::string line = "the book name " + entry.bookName;
  if (name.simplified > 0)
    line += " is made simplified (" + BookNameToUtf8(name.bytes, entry.codePage) + ")";
  if (name.inCodePage) {
    line += std::string(name.simplified > 0 ? " and" : "") + " is written in " + name.charset +
            ", the charset of the book's code page: the name charset " +
            CNameCharset::FromEnvironment().Name() + " of the locale cannot hold it";
  }
  Say(kBuildCommand, line);
}

int RunBuild(const Arguments& args) {
  if (args.operands.size() != 1)
    return UsageError(args, args.operands.empty() ? "no INPUT given" : "more than one INPUT");
  std::string output = args.Value("--output");
  if (output.empty()) return UsageError(args, "no OUTPUT given (-o OUTPUT)");
  std::string why;
  std::optional<CodePageArgument> codePage = CodePageOption(args, &why);
  if (!codePage) return UsageError(args, why);
  const std::optional<std::string> inputEncoding = InputEncodingOption(args, &why);
  if (!inputEncoding) return UsageError(args, why);
  if (!SimplifiedOption(args, &why)) return UsageError(args, why);
  // A text that is converted is Unicode: its letters choose the code page unless one is given.
  if (!args.Has("--codepage")) codePage->guess = TextIsConverted(args.operands[0], *inputEncoding);

  CFontCatalog catalog;
  catalog.Build();
  CodePageGuess guess;
  const CBookEntry entry = TextBookEntry(args, *codePage, *inputEncoding, catalog, &guess);

  // Checked before anything is built: replacing the text by its own book loses the text.
  OutputOptions options;
  options.inputs = {entry.sourcePath};
  std::string error;
  if (!OutputIsNoInput(output, options.inputs, &error)) return Fail(args, error);
  // A temporary directory that takes no file leaves the built book beside its output.
  SetTempFallbackFolder(OutputFolder(output));
  NullProgressReporter quiet;
  std::string builtPath;
  BookBuildReport report;
  bool ok = BuildBook(entry, builtPath, quiet, &report);
  std::string failure = report.failure;
  // No font of the catalogue for the code page (a glyph file only in the working directory):
  // the book would name no font, and the window and tvl send refuse such a text as well.
  if (ok && entry.fontFamily.empty() && entry.fontName.empty()) {
    ok = false;
    failure = NoFontReason(entry.codePage);
  }
  // A complete book may still leave out the end of its text, when a character there does not
  // fit on an empty page; the book is as the handheld expects it, but the user should know.
  // Read before the move, since OUTPUT may be a pipe that cannot be read back.
  std::optional<unsigned> firstLeftOutPage;
  if (ok) {
    std::optional<CBookFile> book = CBookFile::Open(builtPath, &error);
    if (book && !book->PagesHoldWholeText()) firstLeftOutPage = book->Info().pageCount + 1u;
  }
  if (ok && !MoveToOutput(builtPath, output, options, &error)) {
    ok = false;
    failure = error;
  }
  if (!ok) return Fail(kBuildCommand, failure);
  ReportTheText(entry, report, codePage->guess ? &guess : nullptr, firstLeftOutPage);
  SayWhereTheNameGoes(entry);
  WarnAboutTheFont(entry, catalog);
  return kExitOk;
}

}  // namespace

const Command kBuildCommand = {
    .name = "build",
    .summary = "build a book file from a text file or an e-book",
    .synopsis = kSynopsis,
    .description = kDescription,
    .options =
        {
            OutputFileOption("OUTPUT",
                             "the book file to write (\"-\": standard output); a device or a\n"
                             "fifo is written into, a symbolic link is written through"),
            {.name = "--codepage",
             .value = "CP",
             .help = "the book's code page: latin1 or 0 (Windows CP1252), cyrillic or\n"
                     "1 (CP1251), gb2312 or 2 (the GB2312 characters of CP936), latin2\n"
                     "or 3 (CP1250); or auto: chosen by the script of the text's\n"
                     "letters. Without it, a text that is converted (Unicode, or\n"
                     "--input-encoding NAME) gets auto, a text taken raw latin1"},
            {.name = "--input-encoding",
             .value = "ENC",
             .help = "how INPUT is read: auto (the default), raw, or any encoding iconv\n"
                     "knows (UTF-8, UTF-16, GBK, GB18030, BIG5, KOI8-R, CP866,\n"
                     "ISO-8859-2, ...; see iconv -l)"},
            {.name = "--family",
             .value = "FAMILY",
             .help = "font family (QZInternal, Rom, GB2312X16, QZExternal)"},
            {.name = "--font",
             .value = "NAME",
             .help = "font of the family; with only one of --family and --font, or\n"
                     "neither, both become the code page's default"},
            {.name = "--name",
             .value = "NAME",
             .help = "book name on the handheld (default: the file name without its\n"
                     "extension, an e-book's title); at most 18 bytes in the name\n"
                     "charset of LANG or TAVOLIN_NAME_CHARSET (in the code page's\n"
                     "when LANG's cannot hold it), see docs/names.md"},
            FontDirOption("the one font folder to read (default: those that exist of\n"
                          "./font, ~/.local/share/tavolin/font and the installation's,\n"
                          "the first that holds a font file winning; see 'tvl fonts')"),
            {.name = "--simplified",
             .value = "WHEN",
             .help = "for a GB2312 book: auto (the default) makes a converted text\n"
                     "simplified (OpenCC t2s) when it holds Han characters GB2312\n"
                     "lacks, always whenever it is converted, never not at all"},
            {.name = "--reflow",
             .help = "join the lines of a hard-wrapped text into paragraphs, so that\n"
                     "the handheld breaks them at its screen width: a blank line or an\n"
                     "indented line starts a paragraph; without it, a text that looks\n"
                     "wrapped is named in a hint on stderr"},
        },
    .epilogue = kEpilogue,
    .run = RunBuild,
};

}  // namespace tavolin::tvl
