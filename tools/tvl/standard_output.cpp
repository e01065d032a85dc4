#include "tools/tvl/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/tvl/arguments.h"

namespace tavolin::tvl {

int FinishStandardOutput(const std::string& name, int status) {
  // An earlier failed write leaves the error flag even when the last flush succeeds.
  const bool earlier = std::ferror(stdout) != 0;
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  int error = flushed ? 0 : errno;
  // EBADF of the close alone: standard output was closed from the start and nothing was
  // written to it (a write would have failed above).
  if (std::fclose(stdout) != 0 && error == 0 && errno != EBADF) error = errno ? errno : EIO;
  if (!earlier && flushed && error == 0) return status;
  if (status != kExitOk) return status;
  std::fprintf(stderr, "%s: cannot write standard output: %s\n", name.c_str(),
               std::strerror(error ? error : EIO));
  return kExitFailed;
}

}  // namespace tavolin::tvl
