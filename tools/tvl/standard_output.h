// Standard output as the end of a command: what it wrote must have arrived, or the command
// failed, whatever the command itself returned.
#pragma once

#include <string>

namespace tavolin::tvl {

// Flushes and closes standard output. When that fails, or an earlier write to it did, a
// command that succeeded says "NAME: cannot write standard output: REASON" on stderr and its
// status becomes 1; a command that failed has said why already and keeps its status.
int FinishStandardOutput(const std::string& name, int status);

}  // namespace tavolin::tvl
