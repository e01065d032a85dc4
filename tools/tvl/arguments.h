// Argument parsing shared by tvl's subcommands: options may stand before or after the
// operands, as "--name VALUE" or "--name=VALUE"; "--" ends the options.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "font/code_page.h"

namespace tavolin::tvl {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Arguments {
  std::vector<std::string> operands;
  std::map<std::string, std::string> values;  // options that take a value, by name
  std::set<std::string> flags;                // options without a value that were given
  bool help = false;                          // -h or --help
  std::string error;                          // a usage error, empty when none

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  std::string Value(const std::string& name, const std::string& fallback = "") const;
};

// Parses argv[1..argc) of a subcommand. `valueOptions` and `flagOptions` list the accepted
// names with their dashes ("--font", "-o").
Arguments ParseArguments(int argc, char** argv, const std::set<std::string>& valueOptions,
                         const std::set<std::string>& flagOptions);

// "0".."3" or latin1, cyrillic, gb2312, latin2 (any letter case).
std::optional<CodePage> ParseCodePage(const std::string& text);

// Prints "tvl CMD: MESSAGE" and a pointer to --help on stderr; returns kExitUsage.
int UsageError(const char* command, const std::string& message);

}  // namespace tavolin::tvl
