/*
 * Opens a path without blocking, checks what was opened, and only then hands the descriptor out in
 * ordinary blocking mode.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavolin {

int OpenRegularFile(const std::string& path, int& error) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat st {};
  // Testing the descriptor rather than the path means that the file checked is the file opened,
  // even if the name changes hands meanwhile.
  error = ::fstat(fd, &st) != 0 ? errno
          : S_ISREG(st.st_mode) ? 0
          : S_ISDIR(st.st_mode) ? EISDIR
                                : kNotRegularFile;
  if (error != 0) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::string OpenErrorText(int error) {
  if (error == kNotRegularFile) return "not a regular file";
  return std::strerror(error);
}

}  // namespace tavolin
