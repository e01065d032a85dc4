// tvl formats: the table of the formats a book's source may come in (ebook/input_format.h).
#include <algorithm>
#include <cstdio>
#include <string>

#include "ebook/input_format.h"
#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"

namespace tavolin::tvl {
namespace {

const char kDescription[] =
    "Lists the formats that build, text, render and send read: each with its name, the\n"
    "extensions of its files and what is taken of such a file.\n";

const char kEpilogue[] =
    "A file's format is found from its content; the extension is only a hint (a zip named\n"
    ".epub that cannot be read still fails as an EPUB). Any file no format takes is a text.\n"
    "With --input-encoding raw every file is a text, taken as its bytes.\n"
    "\n"
    "Exit status: 0 listed, 2 usage error.\n";

int RunFormats(const Arguments& args) {
  if (!args.operands.empty()) return UsageError(args, "unexpected " + args.operands[0]);
  size_t nameWidth = 6, extensionsWidth = 10;
  for (const InputFormat& format : InputFormats()) {
    nameWidth = std::max(nameWidth, std::string(format.name).size());
    extensionsWidth = std::max(extensionsWidth, std::string(format.extensions).size());
  }
  const int names = static_cast<int>(nameWidth), extensions = static_cast<int>(extensionsWidth);
  std::printf("%-*s  %-*s  %s\n", names, "FORMAT", extensions, "EXTENSIONS", "READS");
  for (const InputFormat& format : InputFormats())
    std::printf("%-*s  %-*s  %s\n", names, format.name, extensions, format.extensions,
                format.reads);
  return kExitOk;
}

}  // namespace

const Command kFormatsCommand = {
    .name = "formats",
    .summary = "list the formats of texts and e-books that books are built from",
    .synopsis = "usage: tvl formats\n",
    .description = kDescription,
    .epilogue = kEpilogue,
    .examples = {{"tvl formats", "The formats, their extensions and what is read of each."}},
    .run = RunFormats,
};

}  // namespace tavolin::tvl
