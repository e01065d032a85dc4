#include "platform/output_target.h"

#include "platform/failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tavolin {
namespace {

// As many links as the kernel follows in one path lookup.
constexpr int kMaxLinks = 40;

}  // namespace

bool ResolveOutputTarget(const std::string& output, OutputTarget& target, std::string* failure) {
  namespace fs = std::filesystem;
  if (output == "-") {
    target = {OutputTarget::Kind::kStdout, output};
    return true;
  }
  // Follows the links by hand: a dangling link names the file to create, and that file is
  // where the bytes go, not a new file put in the link's place.
  fs::path path(output);
  struct stat st {};
  int links = 0;
  while (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    fs::path next = fs::read_symlink(path, ec);
    if (ec || ++links > kMaxLinks) {
      return Fail(failure,
                  "cannot write " + output + ": " + std::strerror(ec ? ec.value() : ELOOP));
    }
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  target.path = path.string();
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    // New names, regular files, and directories (whose rename then fails with its reason).
    target.kind = OutputTarget::Kind::kReplace;
    return true;
  }
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
    target.kind = OutputTarget::Kind::kStream;
    return true;
  }
  return Fail(failure, "cannot write " + output + ": " +
                           (S_ISBLK(st.st_mode)
                                ? "it is a block device; a book or font is never written over one"
                                : "not a regular file"));
}

int OpenOutputStream(const OutputTarget& target) {
  if (target.kind == OutputTarget::Kind::kStdout) return STDOUT_FILENO;
  int fd;
  do {
    // No O_TRUNC: a device or fifo has nothing to cut; O_NOCTTY keeps a terminal from becoming
    // ours.
    fd = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace tavolin
