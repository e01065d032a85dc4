// The subcommands of tvl, one table entry each: main() finds the entry, parses the arguments by
// its options (answering --help and usage errors alike for every command) and calls its run.
#pragma once

#include <set>
#include <span>
#include <string>

#include "tools/tvl/arguments.h"

namespace tavolin::tvl {

struct Command {
  const char* name;
  const char* summary;  // its line in "tvl --help"
  // The text of "tvl NAME --help"; its first paragraph, the synopsis, follows a usage error.
  const char* usage;
  std::set<std::string> valueOptions = {};  // options that take a value, with their dashes
  std::set<std::string> flagOptions = {};   // options without a value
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
extern const Command kSendCommand;
extern const Command kGb2312FontCommand;
extern const Command kQzf0FontCommand;

// Every command, in the order "tvl --help" lists them.
std::span<const Command* const> Commands();

// Parses, answers --help and usage errors, and runs `command` on argv[1..argc).
int RunCommand(const Command& command, int argc, char** argv);

}  // namespace tavolin::tvl
