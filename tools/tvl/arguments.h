// Argument parsing shared by tvl's subcommands, by the options each command declares: options
// may stand before or after the operands, as "--name VALUE" or "--name=VALUE"; "--" ends the
// options.
#pragma once

#include <csignal>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "font/code_page.h"
#include "font/han_simplifier.h"

namespace tavolin::tvl {

// Exit statuses of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnreachable = 3;  // the port matches nothing or nobody answered
inline constexpr int kExitInterrupted = 128 + SIGINT;  // what a shell expects after ^C

struct Command;
struct Arguments;

// One option of a command, or one entry of its help that explains an operand. The parser and
// the help both read it, so that an option is spelled, and said to take a value, in one place.
struct Option {
  const char* name = nullptr;   // "--output"; none for an entry that explains an operand
  const char* alias = nullptr;  // another spelling, "-o"
  const char* value = nullptr;  // what the help calls its value; none for an option without one
  const char* label = nullptr;  // the entry's left column when it is not "ALIAS, NAME VALUE"
  // Its lines in the help, after the first indented under it. An option whose help is empty
  // shares the entry of the next option.
  const char* help = "";
  bool once = false;  // given twice it is a usage error, since one of them is a mistake
  // Run on the parsed arguments before the command when the option is given: nothing when all
  // is well, else the exit status after the message.
  std::optional<int> (*apply)(const Arguments& args) = nullptr;
};

// The option of `command` spelled `spelling` (its name or its alias), or none.
const Option* FindOption(const Command& command, const std::string& spelling);

struct Arguments {
  const Command* command = nullptr;  // whose options these are
  std::vector<std::string> operands;
  std::map<std::string, std::string> values;  // options that take a value, by their name
  std::set<std::string> flags;                // options without a value that were given
  bool help = false;                          // -h or --help
  size_t firstLiteral = SIZE_MAX;             // operands from here on came after "--"
  std::string error;                          // the first usage error, empty when none

  // An option is read through its declaration, by whichever spelling it was given.
  bool Has(const Option& option) const { return values.count(option.name) != 0; }
  std::string Value(const Option& option, const std::string& fallback = "") const;
  bool Flag(const Option& option) const { return flags.count(option.name) != 0; }
};

// Parses argv[1..argc) by the options of `command`.
Arguments ParseArguments(int argc, char** argv, const Command& command);

// ParseCodePage and ParseCodePageArgument, the words of --codepage and CODEPAGE, are the code
// page rows' (font/code_page.h), which the window's command line takes too.

// An --input-encoding value: "auto", "raw" (any letter case, given back in lower case) or an
// encoding name that iconv can read from; nothing for anything else.
std::optional<std::string> ParseInputEncoding(const std::string& text);

// "tvl CMD: LINE": every line a command writes about itself starts so.
std::string Prefixed(const Command& command, const std::string& line);

// Writes Prefixed(command, line) on stderr.
void Say(const Command& command, const std::string& line);

// Says MESSAGE as Say does; returns kExitFailed (the work failed). (`Fail` in tvl is only
// platform/failure.h's, which fills a `std::string* failure` and returns false.)
int WorkFailed(const Command& command, const std::string& message);
int WorkFailed(const Arguments& args, const std::string& message);

// Prints "tvl CMD: MESSAGE" and a pointer to --help on stderr; returns kExitUsage.
int UsageError(const Command& command, const std::string& message);
int UsageError(const Arguments& args, const std::string& message);

}  // namespace tavolin::tvl
