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

std::string Arguments::Value(const std::string& name, const std::string& fallback) const {
  auto it = values.find(name);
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

std::optional<int> ApplyFontDir(const Arguments& args) {
  const std::string dir = args.Value("--font-dir");
  // An empty path would make every font name a path from the root directory.
  if (dir.empty()) return UsageError(args, "--font-dir needs a directory, not an empty value");
  struct stat st {};
  const int error = ::stat(dir.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (error != 0) return Fail(args, "--font-dir " + dir + ": " + std::strerror(error));
  SetFontDirectory(dir);
  return std::nullopt;
}

}  // namespace

Option OutputFileOption(const char* value, const char* help, const char* label) {
  return {.name = "--output",
          .alias = "-o",
          .value = value,
          .label = label,
          .help = help,
          .once = true};
}

Option FontDirOption(const char* help) {
  return {.name = "--font-dir", .value = "DIR", .help = help, .apply = ApplyFontDir};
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
      if (option->once && args.Has(option->name)) error = TwiceError(*option);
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

std::optional<CodePage> ParseCodePage(const std::string& text) {
  if (const CodePageInfo* row = FindCodePageWord(text)) return row->value;
  for (const CodePageInfo& row : CodePages()) {
    if (text == std::to_string(row.value)) return row.value;
  }
  return std::nullopt;
}

std::optional<CodePageArgument> ParseCodePageArgument(const std::string& text) {
  if (strcasecmp(text.c_str(), "auto") == 0) return CodePageArgument{true, kLatin1};
  if (std::optional<CodePage> codePage = ParseCodePage(text))
    return CodePageArgument{false, *codePage};
  return std::nullopt;
}

std::optional<std::string> ParseInputEncoding(const std::string& text) {
  for (const char* word : {kInputEncodingAuto, kInputEncodingRaw}) {
    if (strcasecmp(text.c_str(), word) == 0) return std::string(word);
  }
  if (IsKnownInputEncoding(text)) return text;
  return std::nullopt;
}

std::optional<std::string> InputEncodingOption(const Arguments& args, std::string* failure) {
  if (!args.Has("--input-encoding")) return std::string(kInputEncodingAuto);
  std::optional<std::string> parsed = ParseInputEncoding(args.Value("--input-encoding"));
  if (!parsed && failure)
    *failure = "unknown input encoding " + args.Value("--input-encoding") +
               " (auto, raw or an encoding iconv knows: iconv -l)";
  return parsed;
}

std::optional<CodePageArgument> CodePageOption(const Arguments& args, std::string* failure) {
  if (!args.Has("--codepage")) return CodePageArgument{};
  std::optional<CodePageArgument> parsed = ParseCodePageArgument(args.Value("--codepage"));
  if (!parsed && failure) *failure = "unknown code page " + args.Value("--codepage");
  return parsed;
}

std::optional<SimplifiedChinese> SimplifiedOption(const Arguments& args, std::string* failure) {
  SimplifiedChinese mode = SimplifiedChinese::kAuto;
  if (!args.Has("--simplified")) return mode;
  if (ParseSimplifiedChinese(args.Value("--simplified"), mode)) return mode;
  if (failure)
    *failure = "--simplified is auto, always or never, not " + args.Value("--simplified");
  return std::nullopt;
}

std::string Prefixed(const Command& command, const std::string& line) {
  return std::string("tvl ") + command.name + ": " + line;
}

void Say(const Command& command, const std::string& line) {
  std::fprintf(stderr, "%s\n", Prefixed(command, line).c_str());
}

int Fail(const Command& command, const std::string& message) {
  Say(command, message);
  return kExitFailed;
}

int Fail(const Arguments& args, const std::string& message) {
  return Fail(*args.command, message);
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
