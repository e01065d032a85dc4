#include "tools/tvl/commands.h"

#include <cstdio>

namespace tavolin::tvl {

std::span<const Command* const> Commands() {
  static const Command* const kCommands[] = {
      &kBuildCommand, &kTextCommand, &kInfoCommand,       &kPageCommand,     &kRenderCommand,
      &kFontsCommand, &kSendCommand, &kGb2312FontCommand, &kQzf0FontCommand,
  };
  return kCommands;
}

int RunCommand(const Command& command, int argc, char** argv) {
  const Arguments args = ParseArguments(argc, argv, command);
  if (args.help) {
    std::fputs(command.usage, stdout);
    return kExitOk;
  }
  if (!args.error.empty()) return UsageError(command, args.error);
  return command.run(args);
}

}  // namespace tavolin::tvl
