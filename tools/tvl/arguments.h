// Argument parsing shared by tvl's subcommands: options may stand before or after the
// operands, as "--name VALUE" or "--name=VALUE"; "--" ends the options.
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

struct Arguments {
  const Command* command = nullptr;  // whose options these are
  std::vector<std::string> operands;
  std::map<std::string, std::string> values;  // options that take a value, by name
  std::set<std::string> flags;                // options without a value that were given
  bool help = false;                          // -h or --help
  size_t firstLiteral = SIZE_MAX;             // operands from here on came after "--"
  std::string error;                          // the first usage error, empty when none

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  std::string Value(const std::string& name, const std::string& fallback = "") const;
  bool Flag(const std::string& name) const { return flags.count(name) != 0; }
};

// The value of -o or --output (which are one option, given at most once), else `fallback`.
std::string OutputOption(const Arguments& args, const std::string& fallback = "");

// Applies --font-dir when given: it must name a directory. Nothing when all is well (or the
// option is not given), else the exit status after the message: 2 for an empty value, 1 for a
// path that is missing, no directory, or links in a circle.
std::optional<int> ApplyFontDirOption(const Arguments& args);

// Parses argv[1..argc) by the options of `command`.
Arguments ParseArguments(int argc, char** argv, const Command& command);

// "0".."3" or latin1, cyrillic, gb2312, latin2 (any letter case).
std::optional<CodePage> ParseCodePage(const std::string& text);

// A code page argument of build and send: as ParseCodePage, or "auto" (any letter case), which
// asks for the code page to be guessed from the text.
struct CodePageArgument {
  bool guess = false;
  CodePage codePage = kLatin1;  // when !guess
};
std::optional<CodePageArgument> ParseCodePageArgument(const std::string& text);

// An --input-encoding value: "auto", "raw" (any letter case, given back in lower case) or an
// encoding name that iconv can read from; nothing for anything else.
std::optional<std::string> ParseInputEncoding(const std::string& text);

// The --input-encoding that `args` gives, "auto" when none; nothing, with the usage error's words
// in *failure, for a value that names no encoding.
std::optional<std::string> InputEncodingOption(const Arguments& args, std::string* failure);

// The --codepage that `args` gives, latin1 when none; nothing, with the usage error's words in
// *failure, for a value that names no code page.
std::optional<CodePageArgument> CodePageOption(const Arguments& args, std::string* failure);

// The --simplified that `args` gives (auto, always or never), auto when none; nothing, with the
// usage error's words in *failure, for another value.
std::optional<SimplifiedChinese> SimplifiedOption(const Arguments& args, std::string* failure);

// Prints "tvl CMD: MESSAGE" and a pointer to --help on stderr; returns kExitUsage.
int UsageError(const Command& command, const std::string& message);
int UsageError(const Arguments& args, const std::string& message);

}  // namespace tavolin::tvl
