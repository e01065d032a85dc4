// Puts a finished book file in place as the user's output file.
#pragma once

#include <string>

#include "tools/tvl/interrupt_cleanup.h"

namespace tavolin::tvl {

// Moves `built` to `output` with the mode 0666 less the umask: a rename, or, when the two lie
// on different file systems, a copy into a new file beside `output` that is renamed over it
// once complete. `output` is never left half-written. A symbolic link is followed (its target
// is replaced); a character device or a fifo is written into and "-" means standard output
// (platform/output_target.h). False with the reason in *failure; `built` is then left where it
// was.
bool MoveToOutput(const std::string& built, const std::string& output, InterruptCleanup& cleanup,
                  std::string* failure = nullptr);

}  // namespace tavolin::tvl
