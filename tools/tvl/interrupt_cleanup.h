// Leaves no temporary or half-written file behind when tvl is stopped by SIGINT, SIGTERM or
// SIGHUP: the signals are taken by a thread of their own, which removes the registered paths
// and the private temporary directory, then ends the process with 128 + the signal number.
#pragma once

#include <string>

#include "platform/output_target.h"

namespace tavolin::tvl {

class InterruptCleanup : public PartialFileGuard {
 public:
  // Blocks the signals in the calling thread (call it before any other thread starts), makes a
  // private directory "tvl-XXXXXX" in the temporary directory and points TMPDIR at it, so that
  // every temporary file of the build lies there. False, with `error`, when that fails.
  bool Start(std::string* failure = nullptr);
  // Only the private directory and TMPDIR, for a command that handles the signals itself
  // (tvl send stops its workers and ends the session first); Finish removes it.
  bool MakePrivateDirectory(std::string* failure = nullptr);
  // Removes the private directory and everything still in it (the normal end of the run).
  void Finish();
  // Files and folders that are being written outside the private directory (beside an
  // output) are removed when a signal comes while they are registered.
  int CreatePartial(std::string& pattern, bool directory) override;
  int CompletePartial(const std::string& from, const std::string& to) override;
  void ForgetPartial(const std::string& path) override;

  const std::string& PrivateDirectory() const { return directory_; }
  // `message` with the private directory named as the temporary directory it lies in: it is
  // gone when the user reads the message ("cannot write ... in /tmp: No space left on device").
  std::string AsOutside(std::string message) const;

 private:
  std::string directory_;
  std::string parent_;  // the temporary directory the private one was made in
};

}  // namespace tavolin::tvl
