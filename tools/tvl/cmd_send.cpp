#include <cstdio>

#include "tools/tvl/commands.h"

namespace tavolin::tvl {

int RunSend(int, char**) {
  std::fprintf(stderr, "tvl send: not available in this build\n");
  return 2;
}

}  // namespace tavolin::tvl
