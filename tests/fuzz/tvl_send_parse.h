// tvl send's switch parser, reached from the fuzz target. It is internal to cmd_send.cpp, so
// tvl_send_parse.cpp takes that file in whole: the fuzzer runs the very code that tvl runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavolin::fuzz {

struct SendParse {
  bool ok = false;
  bool help = false;
  std::string error;
  int64_t connectTimeoutMs = 0;
  std::vector<std::string> positional;
};

SendParse ParseSendOptions(int argc, char** argv);

}  // namespace tavolin::fuzz
