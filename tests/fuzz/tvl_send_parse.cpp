#include "tests/fuzz/tvl_send_parse.h"

#include "tools/tvl/cmd_send.cpp"

namespace tavolin::fuzz {

SendParse ParseSendOptions(int argc, char** argv, const CFontCatalog& catalog) {
  const tvl::Arguments args = tvl::ParseArguments(argc, argv, tvl::kSendCommand);
  SendParse parse;
  parse.help = args.help;
  parse.error = args.error;
  parse.positional = args.operands;
  if (parse.error.empty() && !parse.help) {
    tvl::SendRequest request;
    parse.error = tvl::ParseSend(args, catalog, request);
    parse.connectTimeoutMs = request.connectTimeout.count();
    if (request.replyTimeout) parse.replyTimeoutMs = request.replyTimeout->count();
  }
  parse.ok = parse.error.empty() && !parse.help;
  return parse;
}

}  // namespace tavolin::fuzz
