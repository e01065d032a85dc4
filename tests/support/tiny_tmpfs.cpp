#include "tests/support/tiny_tmpfs.h"

#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace tavolin::test {

TinyTmpfs::TinyTmpfs(size_t bytes) {
  if (geteuid() != 0) return;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  mounted_ =
      mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

bool TinyTmpfs::MakeReadOnly() {
  return mounted_ && mount(nullptr, dir_.path().c_str(), nullptr,
                           MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

TinyTmpfs::~TinyTmpfs() {
  // Lazily, so that a file a failed test left open cannot keep the mount.
  if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
}

}  // namespace tavolin::test
