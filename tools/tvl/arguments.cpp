#include "tools/tvl/arguments.h"

#include <strings.h>
#include <cstdio>

namespace tavolin::tvl {

std::string Arguments::Value(const std::string& name, const std::string& fallback) const {
  auto it = values.find(name);
  return it == values.end() ? fallback : it->second;
}

Arguments ParseArguments(int argc, char** argv, const std::set<std::string>& valueOptions,
                         const std::set<std::string>& flagOptions) {
  Arguments args;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      args.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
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
    if (valueOptions.count(name)) {
      if (!inlineValue) {
        if (i + 1 >= argc) {
          if (args.error.empty()) args.error = name + " needs a value";
          continue;
        }
        value = argv[++i];
      }
      args.values[name] = value;
    } else if (flagOptions.count(name) && !inlineValue) {
      args.flags.insert(name);
    } else if (args.error.empty()) {
      args.error = "unknown option " + arg;
    }
  }
  return args;
}

std::optional<CodePage> ParseCodePage(const std::string& text) {
  static const char* const kNames[] = {"latin1", "cyrillic", "gb2312", "latin2"};
  for (CodePage cp = 0; cp < 4; ++cp) {
    if (text == std::to_string(cp) || strcasecmp(text.c_str(), kNames[cp]) == 0) return cp;
  }
  return std::nullopt;
}

int UsageError(const char* command, const std::string& message) {
  std::fprintf(stderr, "tvl %s: %s\nTry 'tvl %s --help'.\n", command, message.c_str(), command);
  return kExitUsage;
}

}  // namespace tavolin::tvl
