// tvl: the command-line tool over the book builder, the fonts and the link.
#include <cstdio>
#include <cstring>

#include "tools/tvl/commands.h"

namespace {

using tavolin::tvl::Command;
using tavolin::tvl::Commands;

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: tvl COMMAND [ARGS...]\n"
      "\n"
      "Builds TVL book files for the handheld from plain-text files and sends them to it.\n"
      "\n"
      "commands:\n",
      out);
  // The list is read from the command table, so a new entry there appears here too. Names are
  // padded to 12 columns to line up the summaries.
  for (const Command* command : Commands())
    std::fprintf(out, "  %-12s %s\n", command->name, command->summary);
  std::fputs(
      "\n"
      "'tvl COMMAND --help' explains a command. Exit status: 0 success, 1 the work failed,\n"
      "2 usage error, 3 the handheld could not be reached.\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  // A missing command is a usage error, so the text goes to stderr with the usage status; help
  // that was asked for goes to stdout with success.
  if (argc < 2) {
    PrintUsage(stderr);
    return tavolin::tvl::kExitUsage;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    PrintUsage(stdout);
    return tavolin::tvl::kExitOk;
  }
  for (const Command* command : Commands()) {
    // Shifting by one puts the command's name at argv[0], since RunCommand parses from argv[1].
    if (std::strcmp(argv[1], command->name) == 0)
      return tavolin::tvl::RunCommand(*command, argc - 1, argv + 1);
  }
  std::fprintf(stderr, "tvl: unknown command '%s'\n\n", argv[1]);
  PrintUsage(stderr);
  return tavolin::tvl::kExitUsage;
}
