#include "tools/tvl/text_report.h"

#include <strings.h>

namespace tavolin::tvl {

std::string GuessLine(const std::string& sourcePath, const CodePageGuess& guess) {
  static const char* const kWords[] = {"latin1", "cyrillic", "gb2312", "latin2"};
  return std::string(guess.uncertain ? "warning: " : "") + "code page " + kWords[guess.codePage] +
         " for " + sourcePath + ": " + guess.reason;
}

std::vector<std::string> SourceTextLines(const CBookEntry& book, const SourceTextResult& result,
                                         bool codePageGuessed) {
  std::vector<std::string> lines;
  if (result.replaced > 0)
    lines.push_back(book.sourcePath + ": " + ReplacedSummary(result, book.codePage));
  const bool isAuto = strcasecmp(book.inputEncoding.c_str(), kInputEncodingAuto) == 0;
  if (result.status == SourceTextResult::Status::kRaw && isAuto && !codePageGuessed) {
    const std::string hint = RawTextHint(book.sourcePath, book.codePage);
    if (!hint.empty()) lines.push_back("warning: " + hint);
  }
  return lines;
}

}  // namespace tavolin::tvl
