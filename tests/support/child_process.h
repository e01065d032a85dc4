// Programs of the build run as child processes: where they are, how to start one with its
// output in files, and how to wait for it with the signal that ended it decoded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavolin::test {

// The built program: PROGRAM in the bin folder of the build these tests belong to, so that a
// test program run by hand finds it; in TAVOLIN_BIN instead when that is set (the programs of
// another build, or of an installation).
std::string BinPath(const std::string& program);

struct ChildOptions {
  std::filesystem::path cwd;               // where the child starts; empty: where the test runs
  std::filesystem::path out, err;          // files for stdout and stderr, relative to cwd
  int outFd = -1;                          // a descriptor for stdout instead of `out`
  bool nullInput = false;                  // stdin from /dev/null
  std::map<std::string, std::string> env;  // set on top of the test's environment
  int umask = -1;                          // -1 keeps the test's umask
  long fileSizeLimit = -1;                 // bytes a file may grow to (ulimit -f); -1: no limit
};

// Starts argv[0] with argv; -1 when fork fails. The child ends with 126 when its setup fails
// and 127 when the program cannot be run.
pid_t StartChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// A waitpid status as a shell shows it: the exit status, or 128 + the signal that ended it.
int DecodeWaitStatus(int status);

// Waits for the child to end; its decoded status, -1 when it cannot be waited for.
int WaitChild(pid_t pid);
// As WaitChild, but gives up after `limit` (the child keeps running): nothing then.
std::optional<int> WaitChildFor(pid_t pid, std::chrono::milliseconds limit);

}  // namespace tavolin::test
