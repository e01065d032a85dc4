#include "tests/fuzz/tvl_send_parse.h"

#include "tools/tvl/cmd_send.cpp"

namespace tavolin::fuzz {

SendParse ParseSendOptions(int argc, char** argv) {
  tvl::SendOptions options;
  SendParse parse;
  parse.ok = tvl::ParseOptions(argc, argv, options, parse.error, parse.help);
  parse.connectTimeoutMs = options.connectTimeout.count();
  parse.positional = options.positional;
  return parse;
}

}  // namespace tavolin::fuzz
