/*
 * Delivers a finished file to the place the user named, by the cheapest way that fits the target.
 * MoveToOutput resolves the target first: streams and devices get the bytes through
 * CopyIntoStream, and a replaceable file gets a rename. Only when that rename would cross file
 * systems does CopyAcross write a partial file, registered with InterruptCleanup, and rename it
 * into place. Both copying paths delete the built file only after everything has succeeded.
 */
#include "tools/tvl/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "book/binary_file.h"
#include "platform/failure.h"
#include "platform/output_target.h"

namespace tavolin::tvl {
namespace {

mode_t OutputMode() {
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
  // 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Copies `built` into an open device, fifo or standard output and removes it.
bool CopyIntoStream(const std::string& built, const std::string& output, const OutputTarget& target,
                    std::string* failure) {
  int err = 0;
  UniqueFd in = OpenFile(built, O_RDONLY, err);
  if (!in.IsOpen()) {
    Fail(failure, "cannot read " + built + ": " + std::strerror(err));
    return false;
  }
  const int fd = OpenOutputStream(target);
  if (fd < 0) {
    Fail(failure, "cannot write " + output + ": " + std::strerror(errno));
    return false;
  }
  // Standard output stays open for the rest of the program; an opened device is closed here.
  UniqueFd owned(target.kind == OutputTarget::Kind::kStream ? fd : -1);
  // Plain writes: a pipe, a fifo or a terminal has no offset to write at.
  BufferedReader reader(in.Get());
  uint8_t chunk[1 << 16];
  for (size_t n; err == 0 && (n = reader.Read(chunk, sizeof chunk)) > 0;) {
    // write() may take only part of the chunk, so the rest is offered again from where it stopped.
    for (size_t done = 0; done < n;) {
      const ssize_t w = write(fd, chunk + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      // A result of 0 makes no progress and sets no errno; it is reported as EIO rather than
      // retried forever.
      if (w <= 0) {
        err = w < 0 ? errno : EIO;
        break;
      }
      done += static_cast<size_t>(w);
    }
  }
  // The read loop also ends when reading fails, so the reader's error decides whether the end was
  // a real one.
  if (err == 0) err = reader.Error();
  bool ok = err == 0;
  if (ok && (err = owned.Reset()) != 0) ok = false;
  if (!ok) {
    Fail(failure, "cannot write " + output + ": " + std::strerror(err ? err : EIO));
    return false;
  }
  unlink(built.c_str());
  return true;
}

bool CopyAcross(const std::string& built, const std::string& output, const std::string& resolved,
                mode_t mode, InterruptCleanup& cleanup, std::string* failure) {
  std::filesystem::path target(resolved);
  std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
  // The partial file sits in the target's own directory, so the final rename stays within one file
  // system and replaces the target in one step.
  std::string partial = dir + "/.tvl-" + target.filename().string() + "-XXXXXX";
  int fd = cleanup.CreatePartial(partial);
  if (fd < 0) {
    Fail(failure, "cannot write " + output + ": " + std::strerror(errno));
    return false;
  }
  UniqueFd out(fd);
  int err = 0;
  UniqueFd in = OpenFile(built, O_RDONLY, err);
  // mkstemp creates the file for its owner only, so the wanted mode has to be set explicitly.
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
  // Closing can still report a write error, so it comes before the rename, while the old output is
  // untouched.
  if (ok && (err = out.Reset()) != 0) ok = false;
  if (ok && (err = cleanup.CompletePartial(resolved)) != 0) ok = false;
  if (!ok) {
    // Removed before it is unregistered: a signal between the two steps still finds the path
    // registered.
    unlink(partial.c_str());
    cleanup.ClearPartial();
    Fail(failure, "cannot write " + output + ": " + std::strerror(err ? err : EIO));
    return false;
  }
  unlink(built.c_str());
  return true;
}

}  // namespace

bool MoveToOutput(const std::string& built, const std::string& output, InterruptCleanup& cleanup,
                  std::string* failure) {
  OutputTarget target;
  if (!ResolveOutputTarget(output, target, failure)) return false;
  if (target.kind != OutputTarget::Kind::kReplace)
    return CopyIntoStream(built, output, target, failure);
  mode_t mode = OutputMode();
  // Set before the rename, so the output already has its final mode when it appears.
  if (chmod(built.c_str(), mode) != 0) {
    Fail(failure, "cannot set the mode of " + built + ": " + std::strerror(errno));
    return false;
  }
  if (rename(built.c_str(), target.path.c_str()) == 0) return true;
  // Only a rename across file systems is worth a copy; other errors are reported as they are.
  if (errno != EXDEV) {
    Fail(failure, "cannot write " + output + ": " + std::strerror(errno));
    return false;
  }
  return CopyAcross(built, output, target.path, mode, cleanup, failure);
}

}  // namespace tavolin::tvl
