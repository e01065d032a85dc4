#include "tests/support/child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace tavolin::test {

std::string BinPath(const std::string& program) {
  const char* bin = std::getenv("TAVOLIN_BIN");
  return std::string(bin && *bin ? bin : TAVOLIN_BUILD_BIN_DIR) + "/" + program;
}

namespace {

// In the child, between fork and exec: false when a descriptor cannot be set up.
bool Redirect(const std::filesystem::path& file, int fd) {
  if (file.empty()) return true;
  const int opened = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  return opened >= 0 && dup2(opened, fd) == fd;
}

}  // namespace

pid_t StartChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  // Everything the child needs is made before fork, so that it only makes system calls.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;

  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  if (options.nullInput) {
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) != 0) _exit(126);
  }
  if (options.outFd >= 0 && dup2(options.outFd, 1) != 1) _exit(126);
  if (!Redirect(options.out, 1) || !Redirect(options.err, 2)) _exit(126);
  if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
  if (options.fileSizeLimit >= 0) {
    const rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                          static_cast<rlim_t>(options.fileSizeLimit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
  execv(args[0], args.data());
  _exit(127);
}

int DecodeWaitStatus(int status) {
  // Exit status 3 gives 3; a child killed by signal 9 gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int WaitChild(pid_t pid) {
  int status = 0;
  pid_t done;
  while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  return done == pid ? DecodeWaitStatus(status) : -1;
}

std::optional<int> WaitChildFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return DecodeWaitStatus(status);
    if (done < 0 && errno != EINTR) return -1;
    // Checked after the poll, so even a zero limit looks once. The child is not reaped here and
    // can still be waited for.
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace tavolin::test
