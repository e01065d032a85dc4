// The subcommands of tvl, one table entry each: main() finds the entry, parses the arguments by
// its options (answering --help and usage errors alike for every command) and calls its run.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tools/tvl/arguments.h"

namespace tavolin::tvl {

// One example of a command's manual page: a command line as typed in a shell (one or more
// lines; every line that starts with "tvl NAME" must parse by the command's options) and what
// it does.
struct Example {
  const char* command;
  const char* explanation;
};

// "tvl NAME --help" is the synopsis, the description, the list of the options and the epilogue,
// each after an empty line; the manual page tvl-NAME(1) is made of the same entries (see
// man_page.h) and the examples.
struct Command {
  const char* name;
  const char* summary;      // its line in "tvl --help"
  const char* synopsis;     // "usage: tvl NAME ..." lines
  const char* description;  // what the command does
  // Every option, in the order the help lists them, with the entries that explain operands.
  std::vector<Option> options = {};
  const char* epilogue = nullptr;      // paragraphs after the options, the last "Exit status: ..."
  std::vector<Example> examples = {};  // the EXAMPLES of its manual page
  // Arguments with a single leading "-" are operands, not options ("-h" included).
  bool dashOperands = false;
  // Runs the command on parsed arguments; returns the exit status.
  int (*run)(const Arguments& args) = nullptr;
};

extern const Command kBuildCommand;
extern const Command kTextCommand;
extern const Command kInfoCommand;
extern const Command kPageCommand;
extern const Command kRenderCommand;
extern const Command kFontsCommand;
extern const Command kFormatsCommand;
extern const Command kSendCommand;
extern const Command kGb2312FontCommand;
extern const Command kQzf0FontCommand;

// Every command, in the order "tvl --help" lists them.
std::span<const Command* const> Commands();

// Parses, answers --help and usage errors, and runs `command` on argv[1..argc).
int RunCommand(const Command& command, int argc, char** argv);

}  // namespace tavolin::tvl
