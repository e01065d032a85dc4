// tvl build: one text file to one book file, completed as the window completes a new entry.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "book/book_builder.h"
#include "book/book_font.h"
#include "book/source_examination.h"
#include "book/text_chain.h"
#include "font/font_registry.h"
#include "model/book_entry.h"
#include "model/font_catalog.h"
#include "model/name_charset.h"
#include "model/progress_reporter.h"
#include "platform/output_target.h"
#include "platform/temp_file.h"
#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/shared_options.h"
#include "tools/tvl/text_report.h"

namespace tavolin::tvl {
namespace {

const char kSynopsis[] =
    "usage: tvl build INPUT -o OUTPUT [--codepage CP] [--input-encoding ENC]\n"
    "                 [--family FAMILY] [--font NAME] [--name NAME] [--font-dir DIR]\n"
    "                 [--reflow] [--simplified WHEN] [--typeset [--language LL]]\n";

const char kDescription[] =
    "Builds the book file OUTPUT from the plain-text file INPUT, or from an e-book or a\n"
    "document (EPUB, FB2, HTML, MOBI, AZW3, PalmDoc, TXTZ, HTMLZ, PDF, DOCX, ODT, RTF: see\n"
    "'tvl formats'), which is read into its text first (see 'tvl text --help').\n";

const char kEpilogue[] =
    "How texts are taken: with auto, a text that starts with a byte-order mark (UTF-32LE,\n"
    "UTF-32BE, UTF-8, UTF-16LE, UTF-16BE), UTF-16 without one, valid UTF-8 holding a byte\n"
    "of 0x80 or more, and a 7-bit text with ISO-2022 escapes are converted into the code\n"
    "page. With --codepage auto (the default), any other text is converted from the encoding\n"
    "the detector names, unless that is the code page's own (CP1252 or ISO-8859-1, CP1251,\n"
    "CP1250, or GB2312 pairs only): such a text, ASCII and a text the detector cannot tell\n"
    "are taken byte for byte. With a code page named, a legacy text is taken byte for byte\n"
    "(a warning says when it looks like another encoding), so a text already in the code\n"
    "page gives the same book as ever. UTF-16 without a mark is told by its zero bytes, or\n"
    "for Chinese, Japanese and Korean by the pattern of its characters; a mark before UTF-8\n"
    "is left out.\n"
    "\n"
    "A file that is no text (a program, a picture, an archive, over 1% NUL or 10% control\n"
    "bytes) is refused when the code page is chosen for it (auto); with a code page named or\n"
    "--input-encoding raw its bytes are built, with a warning.\n"
    "\n"
    "The code page auto chooses: the non-Latin script with the most letters decides when it\n"
    "has a tenth of them: Cyrillic gives cyrillic, Greek and Chinese or Japanese give gb2312\n"
    "(which holds the Greek alphabet and the kana), another script the code page holding most\n"
    "of its letters (a warning names the script). Otherwise latin2 when it holds more of the\n"
    "text's accented letters than latin1, else latin1. A text whose letters are at least 5%\n"
    "kana is Japanese: --simplified auto leaves its kanji as they are.\n"
    "\n"
    "A converted text is composed (NFC) first. Characters the code page cannot hold become\n"
    "their base letter (\"o\" for U+0151 in latin1), are transliterated or become \"?\"; one\n"
    "line on stderr says how many and where the first is. A text that is not valid in its\n"
    "encoding fails the build with the byte offset of the fault.\n"
    "\n"
    "A family or font that cannot be opened is kept in the book's header as given, and the\n"
    "pages are laid out in the code page's default font; a warning says which. On failure one\n"
    "line says why (a missing GB2312 glyph file, a book beyond 65535 pages or 16 MiB, ...).\n"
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

// What the user should know about a book that was built: how its text was taken, whether it
// looks hard-wrapped, and what of its end is left out.
void ReportTheText(const CBookEntry& entry, const BookBuildReport& report, bool guessed) {
  for (const std::string& line : SourceTextLines(entry, report.source, guessed))
    Say(kBuildCommand, line);
  if (entry.typeset)
    for (const std::string& line : TypesetLines(entry, report.typeset)) Say(kBuildCommand, line);
  // An e-book's text is one line per paragraph: never hard-wrapped.
  const SourceText& source = entry.source;
  if (!entry.reflow && source.FormatFor(entry.inputEncoding).output != FormatOutput::kBookText) {
    if (std::optional<int> width = source.wrap.For(entry.codePage))
      Say(kBuildCommand, entry.sourcePath + " looks wrapped at " + std::to_string(*width) +
                             " characters a line; --reflow joins its lines into paragraphs");
  }
  const std::optional<unsigned> firstLeftOutPage = report.firstLeftOutPage;
  if (firstLeftOutPage && report.loneLeadByte)
    Say(kBuildCommand, "warning: the text ends in half a GB2312 character (a lead byte at byte " +
                           std::to_string(*report.loneLeadByte) +
                           " with no byte after it), which is left out of the book");
  else if (firstLeftOutPage)
    Say(kBuildCommand, "warning: the text from page " + std::to_string(*firstLeftOutPage) +
                           " on fits no page (a character larger than the screen) and is left "
                           "out of the book");
}

// A name the locale's charset cannot hold travels in the code page's charset, and a Chinese
// one may have been made simplified: the user sees on the handheld what this line says.
void SayWhereTheNameGoes(const CBookEntry& entry, const HandheldBookName& name) {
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
  std::string output = args.Value(kOutputOption);
  if (output.empty()) return UsageError(args, "no OUTPUT given (-o OUTPUT)");
  std::string why;
  std::optional<CodePageArgument> codePage = CodePageOption(args, &why);
  if (!codePage) return UsageError(args, why);
  const std::optional<std::string> inputEncoding = InputEncodingOption(args, &why);
  if (!inputEncoding) return UsageError(args, why);
  if (!SimplifiedOption(args, &why)) return UsageError(args, why);

  // Checked before anything is read or built: replacing the text by its own book loses it.
  OutputOptions options;
  options.inputs = {args.operands[0]};
  std::string error;
  if (!OutputIsNoInput(output, options.inputs, &error)) return WorkFailed(args, error);

  CFontCatalog catalog;
  catalog.Build();
  SourceText source = ExamineSource(args.operands[0], *inputEncoding, codePage->guess);
  const std::string refused = RefusedText(source, *codePage);
  if (!refused.empty()) return WorkFailed(kBuildCommand, refused);
  const CBookEntry entry =
      TextBookEntry(args, *codePage, *inputEncoding, std::move(source), catalog);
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
  if (ok && !MoveToOutput(builtPath, output, options, &error)) {
    ok = false;
    failure = error;
  }
  if (!ok) return WorkFailed(kBuildCommand, failure);
  ReportTheText(entry, report, codePage->guess);
  SayWhereTheNameGoes(entry, report.name);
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
                             "fifo is written into, a symbolic link is written through, a\n"
                             "block device is refused"),
            kCodePageOption,
            kInputEncodingOption,
            kFamilyOption,
            kFontOption,
            kNameOption,
            kFontDirOption,
            kSimplifiedOption,
            kReflowOption,
            kTypesetOption,
            kLanguageOption,
        },
    .epilogue = kEpilogue,
    .examples =
        {
            {"tvl build story.txt -o story.tvl",
             "A text in Latin1 (Windows-1252), named \"story\" after its file, in the first font\n"
             "of the catalogue for Latin1."},
            {"tvl build roman.fb2 -o roman.tvl",
             "A Russian FB2 e-book: read into its text, named after its title, and built as a\n"
             "cyrillic book, the code page its letters call for (a line on stderr says so)."},
            {"tvl build shu.txt -o shu.tvl --codepage gb2312",
             "A Chinese text in UTF-8 or GB2312 as a GB2312 book; the GB2312 glyph file\n"
             "must be in a font folder (see tvl fonts)."},
            {"tvl build notes.txt -o notes.tvl --family QZInternal --font bold --name \"My notes\"",
             "Another font and another name."},
            {"tvl build old.txt -o old.tvl --codepage cyrillic --input-encoding KOI8-R",
             "A Russian text in KOI8-R, converted into the Cyrillic code page."},
            {"tvl build gpl.txt -o gpl.tvl --reflow",
             "A text that ends every line after some 70 characters: its paragraphs joined into\n"
             "lines, so that the handheld breaks them at its screen width."},
            {"tvl build roman.txt -o roman.tvl --typeset --language de",
             "Pages set as a typesetter would: no line starts with a space the handheld\n"
             "wrapped onto it, and long words are hyphenated in German."},
        },
    .run = RunBuild,
};

}  // namespace tavolin::tvl
