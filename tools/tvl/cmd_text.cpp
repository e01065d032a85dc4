// tvl text: the plain text that a book of INPUT is built from, in UTF-8, before it is put into
// the book's code page: an e-book read into text, or a text decoded as its build decodes it.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "book/line_joiner.h"
#include "book/source_examination.h"
#include "book/text_chain.h"
#include "book/text_store.h"
#include "book/typeset_stage.h"
#include "model/book_entry.h"
#include "model/font_catalog.h"
#include "platform/binary_file.h"
#include "platform/failure.h"
#include "platform/output_target.h"
#include "platform/temp_file.h"
#include "platform/text_codec.h"
#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/shared_options.h"
#include "tools/tvl/text_report.h"

namespace tavolin::tvl {
namespace {

const char kSynopsis[] =
    "usage: tvl text INPUT [-o OUTPUT] [--codepage CP] [--input-encoding ENC] [--reflow]\n"
    "                [--simplified WHEN] [--typeset [--language LL]]\n";

const char kDescription[] =
    "Writes the plain text that 'tvl build' builds a book of INPUT from, in UTF-8: as it is\n"
    "read, before it is put into a code page; with --codepage, what the book of that code\n"
    "page holds (the characters it cannot hold replaced, its lines joined as the book's are).\n";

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

// The chain of what the book of INPUT holds with a code page given (what `tvl page --utf8`
// shows of it), or of the text as read without: joined as the build joins it, a raw text's
// bytes shown in the code page (without one, in the code page the build would choose).
TextChain TapChain(const CBookEntry& entry, bool codePageGiven) {
  TextChain chain = codePageGiven ? TextChain(entry.source, entry.inputEncoding, entry.codePage)
                                  : TextChain::AsRead(entry.source, entry.inputEncoding);
  chain.SetSimplified(entry.simplified);
  // Text as read that is not raw is UTF-8, which the joiner takes as Latin1 bytes would be.
  const CodePage codePage = codePageGiven || chain.IsRaw() ? entry.codePage : kLatin1;
  // An e-book's text has one line per paragraph already.
  const bool bookText =
      entry.source.FormatFor(entry.inputEncoding).output == FormatOutput::kBookText;
  if (entry.reflow && !bookText) {
    chain.AddStage([codePage](TextSink& next) -> std::unique_ptr<TextSink> {
      return std::make_unique<CLineJoinStage>(next, codePage);
    });
  }
  // Typeset, it is the text the book holds: laid out in the book's font to know its lines.
  if (codePageGiven && entry.typeset) {
    chain.AddStage([&entry](TextSink& next) -> std::unique_ptr<TextSink> {
      return std::make_unique<TypesetStage>(next, entry.codePage, entry.fontFamily, entry.fontName,
                                            entry.language);
    });
  }
  if (codePageGiven || chain.IsRaw()) {
    chain.AddStage([codePage](TextSink& next) -> std::unique_ptr<TextSink> {
      return std::make_unique<CodePageUtf8Stage>(next, codePage);
    });
  }
  return chain;
}

// The text of the chain, once it is whole, to OUTPUT: nothing is written when it fails.
bool WriteText(const TextStore& text, const std::string& output, const OutputOptions& options,
               std::string* failure) {
  OutputFile file;
  if (!file.Open(output, options, failure)) return false;
  std::string why;
  if (!text.CopyTo([&](std::string_view piece) { return file.Write(piece, &why); }))
    return Fail(failure, why.empty() ? "cannot read back the text in " + text.Where() : why);
  return file.Commit(failure);
}

int RunText(const Arguments& args) {
  if (args.operands.size() != 1)
    return UsageError(args, args.operands.empty() ? "no INPUT given" : "more than one INPUT");
  const std::string output = args.Value(kOutputOption, "-");
  std::string why;
  std::optional<CodePageArgument> codePage = CodePageOption(args, &why);
  if (!codePage) return UsageError(args, why);
  const std::optional<std::string> inputEncoding = InputEncodingOption(args, &why);
  if (!inputEncoding) return UsageError(args, why);
  if (args.Flag(kTypesetOption) && !args.Has(kCodePageOption))
    return UsageError(args,
                      "--typeset lays the text out in the font of a book of its code page; "
                      "give --codepage");
  if (!SimplifiedOption(args, &why)) return UsageError(args, why);
  OutputOptions options;
  options.inputs = {args.operands[0]};
  if (!OutputIsNoInput(output, options.inputs, &why)) return WorkFailed(kTextCommand, why);
  // A temporary directory that takes no file leaves a large text beside the output.
  SetTempFallbackFolder(OutputFolder(output));

  CFontCatalog catalog;
  catalog.Build();
  const bool codePageGiven = args.Has(kCodePageOption);
  SourceText source = ExamineSource(args.operands[0], *inputEncoding, codePage->guess);
  // What a build of the text refuses, tvl text refuses too.
  const std::string refused = RefusedText(source, *codePage);
  if (!refused.empty()) return WorkFailed(kTextCommand, refused);
  // Without a code page the guess matters only to a text that is not Unicode: it says how the
  // bytes are read.
  const bool sayTheGuess = codePageGiven || !source.IsConverted();
  const CBookEntry entry =
      TextBookEntry(args, *codePage, *inputEncoding, std::move(source), catalog, sayTheGuess);
  TextChain chain = TapChain(entry, codePageGiven);
  TextStore text;
  const SourceTextResult result = chain.Run(text);
  const bool ok = result.status == SourceTextResult::Status::kFailed
                      ? Fail(&why, result.failure)
                      : WriteText(text, output, options, &why);
  if (!ok) return WorkFailed(kTextCommand, why);
  for (const std::string& warning : result.warnings) Say(kTextCommand, "warning: " + warning);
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
            WithHelp(kCodePageOption,
                     "the text of a book of this code page, as 'tvl page --utf8' shows\n"
                     "it: latin1, cyrillic, gb2312, latin2 (or 0 to 3), or auto (guessed\n"
                     "as for 'tvl build'); without it, the text as read, a text that is\n"
                     "not Unicode in the code page auto chooses (said on stderr)"),
            WithHelp(kInputEncodingOption, "how INPUT is read, as for 'tvl build'"),
            WithHelp(kReflowOption,
                     "join the lines of a hard-wrapped text into paragraphs, as for\n"
                     "'tvl build' (an e-book's text has one line per paragraph already)"),
            WithHelp(kSimplifiedOption,
                     "with --codepage gb2312, when the text is made simplified, as for\n"
                     "'tvl build' (auto, always, never)"),
            kTypesetOption,
            kLanguageOption,
        },
    .epilogue = kEpilogue,
    .examples =
        {
            {"tvl text novel.epub | less", "The text a book of an EPUB is built from."},
            {"tvl text manual.pdf -o manual.txt",
             "A PDF's paragraphs, without its page numbers and running heads, into a file."},
            {"tvl text roman.fb2 --codepage cyrillic | less",
             "What the Cyrillic book of an FB2 holds, letter for letter."},
            {"tvl text old.txt --input-encoding KOI8-R",
             "A text in KOI8-R as UTF-8: how its build decodes it."},
            {"tvl text story.txt --codepage latin1 --typeset",
             "The text as a typeset Latin1 book holds it: a line end where the handheld\n"
             "would wrap a space, and the hyphens of split words."},
        },
    .run = RunText,
};

}  // namespace tavolin::tvl
