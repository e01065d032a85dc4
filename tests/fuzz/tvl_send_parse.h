// tvl send's parsing (the shared argument parser by send's options, then send's own checks),
// reached from the fuzz target. The checks are internal to cmd_send.cpp, so tvl_send_parse.cpp
// takes that file in whole: the fuzzer runs the very code that tvl runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/font_catalog.h"

namespace tavolin::fuzz {

struct SendParse {
  bool ok = false;
  bool help = false;
  std::string error;
  int64_t connectTimeoutMs = 0;
  int64_t replyTimeoutMs = -1;  // -1: not given
  std::vector<std::string> positional;
};

SendParse ParseSendOptions(int argc, char** argv, const CFontCatalog& catalog);

}  // namespace tavolin::fuzz
