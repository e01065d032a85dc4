/*
 * Builds a name template in the temporary directory, lets mkstemp create the file, and returns its
 * path without an open descriptor.
 */
#include "platform/temp_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tavolin {

std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = (dir && *dir) ? dir : "/tmp";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

TempFile CreateTempFile() {
  TempFile result;
  // mkstemp overwrites the six X's in place, so it needs a writable string.
  std::string name = TempDirectory() + "/TAVXXXXXX";
  int fd = mkstemp(name.data());
  if (fd < 0) {
    result.status = TempFileStatus::kNotCreated;
    result.error = errno;
    return result;
  }
  if (close(fd) != 0) {
    result.status = TempFileStatus::kNotCreated;
    result.error = errno;
    // errno is saved first because unlink may change it.
    unlink(name.c_str());
    return result;
  }
  result.path = std::move(name);
  return result;
}

}  // namespace tavolin
