#include "tools/tvl/arguments.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "book/text_chain.h"
#include "font/font_registry.h"
#include "tools/tvl/commands.h"

namespace tavolin::tvl {

std::string Arguments::Value(const Option& option, const std::string& fallback) const {
  auto it = values.find(option.name);
  return it == values.end() ? fallback : it->second;
}

const Option* FindOption(const Command& command, const std::string& spelling) {
  for (const Option& option : command.options) {
    if (!option.name) continue;  // an operand's entry of the help
    if (spelling == option.name || (option.alias && spelling == option.alias)) return &option;
  }
  return nullptr;
}

namespace {

// "more than one -o/--output given"
std::string TwiceError(const Option& option) {
  return std::string("more than one ") + (option.alias ? std::string(option.alias) + "/" : "") +
         option.name + " given";
}

// Takes the option argv[i] (with its value, from argv[i + 1] unless inline) into `args`.
void TakeOption(int argc, char** argv, int& i, Arguments& args) {
  const std::string arg = argv[i];
  std::string spelling = arg, value;
  bool inlineValue = false;
  if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
    spelling = arg.substr(0, eq);
    value = arg.substr(eq + 1);
    inlineValue = true;
  }
  std::string error;
  const Option* option = FindOption(*args.command, spelling);
  if (option && option->value) {
    if (!inlineValue && i + 1 >= argc) {
      error = spelling + " needs a value";
    } else {
      if (!inlineValue) value = argv[++i];
      if (option->once && args.Has(*option)) error = TwiceError(*option);
      args.values[option->name] = value;
    }
  } else if (option && !inlineValue) {
    args.flags.insert(option->name);
  } else {
    error = "unknown option " + arg;
  }
  if (args.error.empty()) args.error = error;
}

}  // namespace

Arguments ParseArguments(int argc, char** argv, const Command& command) {
  Arguments args;
  args.command = &command;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    const bool isOption =
        command.dashOperands ? arg.rfind("--", 0) == 0 : arg.size() >= 2 && arg[0] == '-';
    if (optionsEnded || !isOption) {
      args.operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
      args.firstLiteral = args.operands.size();
    } else if (arg == "-h" || arg == "--help") {
      args.help = true;
    } else {
      TakeOption(argc, argv, i, args);
    }
  }
  return args;
}

std::optional<std::string> ParseInputEncoding(const std::string& text) {
  for (const char* word : {kInputEncodingAuto, kInputEncodingRaw}) {
    if (strcasecmp(text.c_str(), word) == 0) return std::string(word);
  }
  if (IsKnownInputEncoding(text)) return text;
  return std::nullopt;
}

std::string Prefixed(const Command& command, const std::string& line) {
  return std::string("tvl ") + command.name + ": " + line;
}

void Say(const Command& command, const std::string& line) {
  std::fprintf(stderr, "%s\n", Prefixed(command, line).c_str());
}

int WorkFailed(const Command& command, const std::string& message) {
  Say(command, message);
  return kExitFailed;
}

int WorkFailed(const Arguments& args, const std::string& message) {
  return WorkFailed(*args.command, message);
}

// One line that says what is wrong, then where the whole usage is, as every command does.
int UsageError(const Command& command, const std::string& message) {
  Say(command, message);
  std::fprintf(stderr, "Try 'tvl %s --help'.\n", command.name);
  return kExitUsage;
}

int UsageError(const Arguments& args, const std::string& message) {
  return UsageError(*args.command, message);
}

}  // namespace tavolin::tvl
