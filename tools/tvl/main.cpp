// tvl: the command-line tool over the book builder, the fonts and the link.
#include <cstdio>
#include <cstring>

#include "tools/tvl/arguments.h"
#include "tools/tvl/commands.h"

namespace {

const char kUsage[] =
    "usage: tvl COMMAND [ARGS...]\n"
    "\n"
    "Builds TVL book files for the handheld from plain-text files and sends them to it.\n"
    "\n"
    "commands:\n"
    "  build        build a book file from a text file\n"
    "  info         show the header, block and page index of a book file\n"
    "  page         show the text of one page of a book file\n"
    "  fonts        list the font families and fonts\n"
    "  send         build books and download them to the handheld\n"
    "  gb2312-font  make the 16 x 16 GB2312 glyph file from GNU Unifont\n"
    "  qzf0-font    make a QZF0 font file of one code page\n"
    "\n"
    "'tvl COMMAND --help' explains a command. Exit status: 0 success, 1 the work failed,\n"
    "2 usage error, 3 the handheld could not be reached.\n";

struct Command {
  const char* name;
  int (*run)(int, char**);
};

const Command kCommands[] = {
    {"build", tavolin::tvl::RunBuild},        {"info", tavolin::tvl::RunInfo},
    {"page", tavolin::tvl::RunPage},          {"fonts", tavolin::tvl::RunFonts},
    {"send", tavolin::tvl::RunSend},          {"gb2312-font", tavolin::tvl::RunGb2312Font},
    {"qzf0-font", tavolin::tvl::RunQzf0Font},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return tavolin::tvl::kExitUsage;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    std::fputs(kUsage, stdout);
    return tavolin::tvl::kExitOk;
  }
  for (const Command& command : kCommands) {
    if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "tvl: unknown command '%s'\n\n%s", argv[1], kUsage);
  return tavolin::tvl::kExitUsage;
}
