#include "tools/tvl/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "book/binary_file.h"

namespace tavolin::tvl {
namespace {

mode_t OutputMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool CopyAcross(const std::string& built, const std::string& output, mode_t mode,
                InterruptCleanup& cleanup, std::string& error) {
  std::filesystem::path target(output);
  std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
  std::string partial = dir + "/.tvl-" + target.filename().string() + "-XXXXXX";
  int fd = cleanup.CreatePartial(partial);
  if (fd < 0) {
    error = "cannot write " + output + ": " + std::strerror(errno);
    return false;
  }
  UniqueFd out(fd);
  int err = 0;
  UniqueFd in = OpenFile(built, O_RDONLY, err);
  bool ok = in.IsOpen() && fchmod(out.Get(), mode) == 0;
  if (!ok && err == 0) err = errno;
  BufferedReader reader(in.Get());
  BufferedWriter writer(out.Get());
  uint8_t chunk[1 << 16];
  for (size_t n; ok && (n = reader.Read(chunk, sizeof chunk)) > 0;) writer.Write(chunk, n);
  if (ok && (reader.Error() || !writer.Flush())) {
    err = reader.Error() ? reader.Error() : writer.Error();
    ok = false;
  }
  if (ok && (err = out.Reset()) != 0) ok = false;
  if (ok && (err = cleanup.CompletePartial(output)) != 0) ok = false;
  if (!ok) {
    unlink(partial.c_str());
    cleanup.ClearPartial();
    error = "cannot write " + output + ": " + std::strerror(err ? err : EIO);
    return false;
  }
  unlink(built.c_str());
  return true;
}

}  // namespace

bool MoveToOutput(const std::string& built, const std::string& output, InterruptCleanup& cleanup,
                  std::string& error) {
  mode_t mode = OutputMode();
  if (chmod(built.c_str(), mode) != 0) {
    error = "cannot set the mode of " + built + ": " + std::strerror(errno);
    return false;
  }
  if (rename(built.c_str(), output.c_str()) == 0) return true;
  if (errno != EXDEV) {
    error = "cannot write " + output + ": " + std::strerror(errno);
    return false;
  }
  return CopyAcross(built, output, mode, cleanup, error);
}

}  // namespace tavolin::tvl
