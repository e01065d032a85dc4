// tvl page: the text of one page of a book file, decoded through the compressed text reader.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "book/book_file.h"
#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"
#include "tools/tvl/terminal_text.h"
#include "tools/tvl/text_convert.h"

namespace tavolin::tvl {
namespace {

const char kUsage[] =
    "usage: tvl page BOOK.tvl N [--utf8]\n"
    "\n"
    "Writes the text of page N (1 = the first page) of a book file to standard output, as the\n"
    "bytes of the book's code page.\n"
    "\n"
    "  --utf8  convert from the book's code page to UTF-8 for display\n"
    "\n"
    "On a terminal, control characters of the text (an escape sequence, C1 controls) are\n"
    "shown as \\xNN or \\uNNNN; to a file or a pipe the bytes go as they are.\n";

int RunPage(const Arguments& args) {
  if (args.operands.size() != 2) return UsageError(args, "give BOOK.tvl and a page number");
  const std::string& number = args.operands[1];
  unsigned long page = 0;
  // A book holds at most 65535 pages (a 16-bit count).
  if (number.empty() || number.size() > 6 ||
      number.find_first_not_of("0123456789") != std::string::npos ||
      (page = std::stoul(number)) == 0 || page > 65535)
    return UsageError(args, "the page number must be 1 to 65535: " + number);

  std::string error;
  std::optional<CBookFile> book = CBookFile::Open(args.operands[0], &error);
  std::string text;
  if (!book || !book->ReadPage(static_cast<uint32_t>(page - 1), text, &error)) {
    std::fprintf(stderr, "tvl page: %s\n", error.c_str());
    return kExitFailed;
  }
  if (args.flags.count("--utf8")) {
    std::string utf8;
    if (!ToUtf8(text, book->Info().codePage, utf8, &error)) {
      std::fprintf(stderr, "tvl page: %s\n", error.c_str());
      return kExitFailed;
    }
    text = utf8;
  }
  // A terminal gets the control characters escaped; a file or pipe gets the bytes as they are.
  if (StdoutIsTerminal()) text = EscapeControls(text, args.flags.count("--utf8") != 0, true);
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    std::fprintf(stderr, "tvl page: cannot write standard output: %s\n", std::strerror(errno));
    return kExitFailed;
  }
  return kExitOk;  // the program checks the last flush of standard output as it ends
}

}  // namespace

const Command kPageCommand = {
    .name = "page",
    .summary = "show the text of one page of a book file",
    .usage = kUsage,
    .flagOptions = {"--utf8"},
    .run = RunPage,
};

}  // namespace tavolin::tvl
