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

const Option kUtf8Option = {.name = "--utf8",
                            .help = "convert from the book's code page to UTF-8 for display"};

const char kDescription[] =
    "Writes the text of page N (1 = the first page) of a book file to standard output, as the\n"
    "bytes of the book's code page.\n";

const char kEpilogue[] =
    "On a terminal, control characters of the text (an escape sequence, C1 controls) are\n"
    "shown as \\xNN or \\uNNNN; to a file or a pipe the bytes go as they are.\n"
    "\n"
    "Exit status: 0 written, 1 the book has no page N or the file is no book, 2 usage error.\n";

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
  if (!book || !book->ReadPage(static_cast<uint32_t>(page - 1), text, &error))
    return WorkFailed(args, error);
  if (args.Flag(kUtf8Option)) {
    std::string utf8;
    if (!ToUtf8(text, book->Info().codePage, utf8, &error)) return WorkFailed(args, error);
    text = utf8;
  }
  // A terminal gets the control characters escaped; a file or pipe gets the bytes as they are.
  if (StdoutIsTerminal()) text = EscapeControls(text, args.Flag(kUtf8Option), true);
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    return WorkFailed(args, std::string("cannot write standard output: ") + std::strerror(errno));
  return kExitOk;  // the program checks the last flush of standard output as it ends
}

}  // namespace

const Command kPageCommand = {
    .name = "page",
    .summary = "show the text of one page of a book file",
    .synopsis = "usage: tvl page BOOK.tvl N [--utf8]\n",
    .description = kDescription,
    .options = {kUtf8Option},
    .epilogue = kEpilogue,
    .examples =
        {
            {"tvl page story.tvl 1", "The first page, as the bytes of the book's code page."},
            {"tvl page roman.tvl 2 --utf8",
             "The second page of a Cyrillic book, for the terminal."},
        },
    .run = RunPage,
};

}  // namespace tavolin::tvl
