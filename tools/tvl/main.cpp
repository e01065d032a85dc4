// tvl: the command-line tool over the book builder, the fonts and the link.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/tvl/commands.h"
#include "tools/tvl/interrupt_cleanup.h"
#include "tools/tvl/standard_output.h"
#include "tools/tvl/terminal_text.h"

namespace {

using tavolin::tvl::Command;
using tavolin::tvl::Commands;

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: tvl COMMAND [ARGS...]\n"
      "\n"
      "Builds TVL book files for the handheld from texts, e-books and documents, shows what\n"
      "they hold and sends them to it.\n"
      "\n"
      "commands:\n",
      out);
  for (const Command* command : Commands())
    std::fprintf(out, "  %-12s %s\n", command->name, command->summary);
  std::fputs(
      "\n"
      "'tvl COMMAND --help' or 'man tvl-COMMAND' explains a command; 'tvl --version' prints\n"
      "the version. Exit status: 0 success, 1 the work failed, 2 usage error, 3 (send) the\n"
      "port matches nothing or the handheld could not be reached, 128 + N stopped by signal N.\n",
      out);
}

int Run(int argc, char** argv, std::string& name) {
  if (argc < 2) {
    PrintUsage(stderr);
    return tavolin::tvl::kExitUsage;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    PrintUsage(stdout);
    return tavolin::tvl::kExitOk;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("tvl (Tavolin) %s\n", TAVOLIN_VERSION);
    return tavolin::tvl::kExitOk;
  }
  for (const Command* command : Commands()) {
    if (std::strcmp(argv[1], command->name) != 0) continue;
    name = std::string("tvl ") + command->name;
    return tavolin::tvl::RunCommand(*command, argc - 1, argv + 1);
  }
  // One line, as for a command's usage error: the whole usage would bury what went wrong.
  const std::string word = tavolin::tvl::EscapeControls(argv[1], true, false);
  if (argv[1][0] == '-') {
    std::fprintf(stderr, "tvl: unknown option '%s'. See 'tvl --help'.\n", word.c_str());
  } else {
    std::fprintf(stderr, "tvl: '%s' is not a tvl command. See 'tvl --help'.\n", word.c_str());
  }
  return tavolin::tvl::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Beyond a file size limit (ulimit -f) a write then fails with EFBIG, and the command's own
  // failure path says so and removes what it made, instead of the signal ending it silently.
  std::signal(SIGXFSZ, SIG_IGN);
  // Before anything is made: a stop from here on leaves no temporary file behind.
  if (std::string why; !tavolin::tvl::StartInterruptCleanup(&why)) {
    std::fprintf(stderr, "tvl: %s\n", why.c_str());
    return tavolin::tvl::kExitFailed;
  }
  std::string name = "tvl";
  const int status = Run(argc, argv, name);
  return tavolin::tvl::FinishStandardOutput(name, status);
}
