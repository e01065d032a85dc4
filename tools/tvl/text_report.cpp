#include "tools/tvl/text_report.h"

#include <cstdio>

#include "platform/text_codec.h"
#include "tools/tvl/commands.h"

namespace tavolin::tvl {

std::string GuessLine(const std::string& sourcePath, const CodePageGuess& guess) {
  const CodePageInfo* row = FindCodePage(guess.codePage);
  const std::string word = row ? row->word : std::to_string(guess.codePage);
  return std::string(guess.uncertain ? "warning: " : "") + "code page " + word + " for " +
         sourcePath + ": " + guess.reason;
}

std::vector<std::string> SourceTextLines(const CBookEntry& book, const SourceTextResult& result,
                                         const CodePageGuess* guess) {
  std::vector<std::string> lines;
  for (const std::string& warning : result.warnings) lines.push_back("warning: " + warning);
  if (result.simplified > 0) lines.push_back(book.sourcePath + ": " + SimplifiedSummary(result));
  if (result.replaced > 0) {
    const std::string lost = guess && !guess->lostScript.empty()
                                 ? "warning: the handheld cannot show " + guess->lostScript + "; "
                                 : std::string();
    lines.push_back(lost + book.sourcePath + ": " + ReplacedSummary(result, book.codePage));
  }
  const bool isAuto = IsAutoInputEncoding(book.inputEncoding);
  if (result.status == SourceTextResult::Status::kRaw && isAuto && !guess) {
    const std::string hint = RawTextHint(book.sourcePath, book.codePage);
    if (!hint.empty()) lines.push_back("warning: " + hint);
  }
  return lines;
}

bool TextIsConverted(const std::string& path, const std::string& inputEncoding) {
  if (IsRawInputEncoding(inputEncoding)) return false;
  if (!IsAutoInputEncoding(inputEncoding)) return true;
  // An e-book is read into Unicode text.
  if (SourceFormatOf(path, inputEncoding).IsRead()) return true;
  return !SniffSourceText(path).encoding.empty();
}

CBookEntry TextBookEntry(const Arguments& args, CodePageArgument codePage,
                         std::string inputEncoding, const CFontCatalog& catalog,
                         CodePageGuess* guessed) {
  const std::string& path = args.operands[0];
  if (codePage.guess) {
    const CodePageGuess guess = GuessCodePage(path, inputEncoding);
    // An unreadable TEXT is reported by the build.
    if (guess.readable) {
      codePage.codePage = guess.codePage;
      inputEncoding = guess.inputEncoding;
      Say(*args.command, GuessLine(path, guess));
      if (guessed) *guessed = guess;
    }
  }
  CBookEntry entry;
  entry.sourcePath = path;
  entry.codePage = codePage.codePage;
  entry.inputEncoding = inputEncoding;
  entry.bookName = args.Value("--name");
  entry.fontFamily = args.Value("--family");
  entry.fontName = args.Value("--font");
  entry.reflow = args.Flag("--reflow");
  entry.simplified = SimplifiedOption(args, nullptr).value_or(SimplifiedChinese::kAuto);
  entry.CompleteEntry(catalog);
  return entry;
}

}  // namespace tavolin::tvl
