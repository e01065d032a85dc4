#include "tools/tvl/text_report.h"

#include <cstdio>

#include "book/source_examination.h"
#include "platform/text_codec.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/entry_notes.h"
#include "tools/tvl/shared_options.h"

namespace tavolin::tvl {

std::string GuessLine(const std::string& sourcePath, const CodePageGuess& guess) {
  const CodePageInfo* row = FindCodePage(guess.codePage);
  const std::string word = row ? row->word : std::to_string(guess.codePage);
  return std::string(guess.uncertain ? "warning: " : "") + "code page " + word + " for " +
         sourcePath + ": " + guess.reason;
}

std::vector<std::string> SourceTextLines(const CBookEntry& book, const SourceTextResult& result,
                                         bool guessed) {
  std::vector<std::string> lines;
  // A raw text's guess has said it already.
  const bool guessSaidIt = guessed && book.source.guess && IsRawInputEncoding(book.inputEncoding);
  if (const std::string notText = NotATextWarning(book.source); !notText.empty() && !guessSaidIt)
    lines.push_back("warning: " + notText);
  for (const std::string& warning : result.warnings) lines.push_back("warning: " + warning);
  if (result.simplified > 0) lines.push_back(book.sourcePath + ": " + SimplifiedSummary(result));
  if (result.replaced > 0) {
    const std::string& script =
        guessed && book.source.guess ? book.source.guess->lostScript : std::string();
    const std::string lost =
        script.empty() ? std::string() : "warning: the handheld cannot show " + script + "; ";
    lines.push_back(lost + book.sourcePath + ": " + ReplacedSummary(result, book.codePage));
  }
  const bool isAuto = IsAutoInputEncoding(book.inputEncoding);
  if (result.status == SourceTextResult::Status::kRaw && isAuto && !guessed) {
    const std::string hint = RawTextHint(book.source, book.codePage);
    if (!hint.empty()) lines.push_back("warning: " + hint);
  }
  return lines;
}

std::string RefusedText(const SourceText& source, const CodePageArgument& codePage) {
  if (!codePage.guess) return std::string();
  const std::string refusal = NotATextRefusal(source);
  if (refusal.empty()) return refusal;
  return refusal + "; name a code page (--codepage latin1) or --input-encoding raw to take its " +
         "bytes as they are";
}

CBookEntry TextBookEntry(const Arguments& args, CodePageArgument codePage,
                         std::string inputEncoding, SourceText source, const CFontCatalog& catalog,
                         bool sayTheGuess) {
  const std::string path = source.path;
  // An unreadable TEXT is reported by the build.
  if (codePage.guess && source.guess && source.guess->readable) {
    codePage.codePage = source.guess->codePage;
    inputEncoding = source.guess->inputEncoding;
    if (sayTheGuess) Say(*args.command, GuessLine(path, *source.guess));
  }
  if (!codePage.guess) source.guess.reset();  // a code page was given: no guess is the book's
  CBookEntry entry;
  entry.sourcePath = path;
  entry.codePage = codePage.codePage;
  entry.inputEncoding = inputEncoding;
  entry.bookName = args.Value(kNameOption);
  entry.fontFamily = args.Value(kFamilyOption);
  entry.fontName = args.Value(kFontOption);
  entry.reflow = args.Flag(kReflowOption);
  entry.typeset = args.Flag(kTypesetOption);
  entry.language = args.Value(kLanguageOption);
  entry.simplified = SimplifiedOption(args, nullptr).value_or(SimplifiedChinese::kAuto);
  entry.source = std::move(source);
  entry.CompleteEntry(catalog);
  const std::string family = args.Value(kFamilyOption);
  const std::string font = args.Value(kFontOption);
  if (std::string note = LoneFontOptionNote(family, font, &entry); !note.empty())
    Say(*args.command, note);
  if (std::string note = CutNameNote(args.Value(kNameOption), entry); !note.empty())
    Say(*args.command, note);
  return entry;
}

std::vector<std::string> TypesetLines(const CBookEntry& book, const TypesetReport& report) {
  std::vector<std::string> lines;
  const bool pairs = FramerFor(book.codePage).HasPairs();
  const TypesetCounts& counts = report.counts;
  std::string done = "typeset " + book.sourcePath + ": " + std::to_string(counts.spaces) +
                     " wrapped spaces became line ends";
  if (pairs) {
    done += ", " + std::to_string(counts.marks) + " lines ended early to keep marks together";
  } else {
    done += ", " + std::to_string(counts.hyphenated) + " lines end in a split word";
    if (!report.dictionary.empty())
      done += " (" + report.language + (report.guessed ? ", found from its words" : "") + ")";
  }
  lines.push_back(done);
  if (pairs) return lines;
  if (report.language.empty()) {
    lines.push_back("warning: the language of " + book.sourcePath +
                    " is not told by its words; no word is split (--language LL names it)");
  } else if (report.dictionary.empty()) {
    lines.push_back("warning: no hyphenation dictionary for " + report.language + " in " +
                    kHyphenationFolder + " (Debian's hyphen-* packages); no word is split");
  }
  return lines;
}

}  // namespace tavolin::tvl
