#include "ebook/whole_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/binary_file.h"
#include "platform/failure.h"

namespace tavolin {

bool ReadWholeFile(const std::string& path, uint64_t limit, std::string& bytes,
                   std::string* failure) {
  int error = 0;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return Fail(failure, "cannot read " + path + ": " + ErrorText(error));
  bytes.clear();
  for (;;) {
    const size_t at = bytes.size();
    bytes.resize(at + (1 << 16));
    const ssize_t n = ReadSome(fd, bytes.data() + at, 1 << 16);
    if (n < 0) {
      error = errno;
      close(fd);
      return Fail(failure, "cannot read " + path + ": " + std::strerror(error));
    }
    bytes.resize(at + static_cast<size_t>(n));
    if (n == 0) break;
    if (bytes.size() > limit) {
      close(fd);
      return Fail(failure, path + " is larger than " + std::to_string(limit >> 20) +
                               " MB, more than an e-book may be");
    }
  }
  close(fd);
  return true;
}

}  // namespace tavolin
