#include "tools/tvl/commands.h"

#include <cstdio>

#include "model/name_charset.h"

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
  // A name charset that would put NUL bytes, "/" or byte-order marks into names is refused
  // before anything is built or sent.
  const std::string refusal = CNameCharset::RefusalOfEnvironment();
  if (!refusal.empty()) {
    std::fprintf(stderr, "tvl %s: %s\n", command.name, refusal.c_str());
    return kExitUsage;
  }
  return command.run(args);
}

}  // namespace tavolin::tvl
