#include "tools/tvl/arguments.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "book/source_text.h"
#include "font/font_registry.h"
#include "tools/tvl/commands.h"

namespace tavolin::tvl {

std::string Arguments::Value(const std::string& name, const std::string& fallback) const {
  auto it = values.find(name);
  return it == values.end() ? fallback : it->second;
}

std::string OutputOption(const Arguments& args, const std::string& fallback) {
  if (args.Has("-o")) return args.Value("-o");
  return args.Value("--output", fallback);
}

std::optional<int> ApplyFontDirOption(const Arguments& args) {
  if (!args.Has("--font-dir")) return std::nullopt;
  const std::string dir = args.Value("--font-dir");
  // An empty path would make every font name a path from the root directory.
  if (dir.empty()) return UsageError(args, "--font-dir needs a directory, not an empty value");
  struct stat st {};
  const int error = ::stat(dir.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (error != 0) {
    std::fprintf(stderr, "tvl %s: --font-dir %s: %s\n", args.command->name, dir.c_str(),
                 std::strerror(error));
    return kExitFailed;
  }
  SetFontDirectory(dir);
  return std::nullopt;
}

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
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      args.firstLiteral = args.operands.size();
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      args.help = true;
      continue;
    }
    std::string name = arg, value;
    bool inlineValue = false;
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inlineValue = true;
    }
    if (command.valueOptions.count(name)) {
      if (!inlineValue) {
        if (i + 1 >= argc) {
          if (args.error.empty()) args.error = name + " needs a value";
          continue;
        }
        value = argv[++i];
      }
      // A second output would silently win over the first, and one of them is a mistake.
      const bool output = name == "-o" || name == "--output";
      if (output && (args.Has("-o") || args.Has("--output")) && args.error.empty())
        args.error = "more than one -o/--output given";
      args.values[name] = value;
    } else if (command.flagOptions.count(name) && !inlineValue) {
      args.flags.insert(name);
    } else if (args.error.empty()) {
      args.error = "unknown option " + arg;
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

// One line that says what is wrong, then where the whole usage is, as every command does.
int UsageError(const Command& command, const std::string& message) {
  std::fprintf(stderr, "tvl %s: %s\nTry 'tvl %s --help'.\n", command.name, message.c_str(),
               command.name);
  return kExitUsage;
}

int UsageError(const Arguments& args, const std::string& message) {
  return UsageError(*args.command, message);
}

}  // namespace tavolin::tvl
