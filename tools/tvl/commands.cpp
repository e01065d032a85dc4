#include "tools/tvl/commands.h"

#include <cstdio>

#include "model/name_charset.h"
#include "tools/tvl/usage_text.h"

namespace tavolin::tvl {

std::span<const Command* const> Commands() {
  static const Command* const kCommands[] = {
      &kBuildCommand, &kTextCommand,    &kInfoCommand, &kPageCommand,       &kRenderCommand,
      &kFontsCommand, &kFormatsCommand, &kSendCommand, &kGb2312FontCommand, &kQzf0FontCommand,
  };
  return kCommands;
}

int RunCommand(const Command& command, int argc, char** argv) {
  const Arguments args = ParseArguments(argc, argv, command);
  if (args.help) {
    std::fputs(UsageText(command).c_str(), stdout);
    return kExitOk;
  }
  if (!args.error.empty()) return UsageError(command, args.error);
  // A name charset that would put NUL bytes, "/" or byte-order marks into names is refused
  // before anything is built or sent.
  const std::string refusal = CNameCharset::RefusalOfEnvironment();
  if (!refusal.empty()) {
    Say(command, refusal);
    return kExitUsage;
  }
  // What an option does before the command runs (--font-dir: the font folder), in the order
  // the options are declared.
  for (const Option& option : command.options) {
    if (!option.apply || !(args.Has(option) || args.Flag(option))) continue;
    if (const std::optional<int> status = option.apply(args)) return *status;
  }
  return command.run(args);
}

}  // namespace tavolin::tvl
