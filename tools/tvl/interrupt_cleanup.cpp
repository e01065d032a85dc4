#include "tools/tvl/interrupt_cleanup.h"

#include "platform/failure.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/temp_file.h"

namespace tavolin::tvl {
namespace {

// Shared with the signal thread, which lives until the process ends.
struct CleanupState {
  std::mutex mutex;
  std::string directory;
  std::vector<std::string> partials;  // files and folders beside outputs
};

CleanupState& State() {
  static CleanupState* state = new CleanupState;  // never destroyed: the thread may outlive main
  return *state;
}

// Removes a directory and everything in it, or a single file.
void RemoveDirectory(const std::string& directory) {
  if (directory.empty()) return;
  // A file may still be created while the tree is removed; once the directory itself is gone,
  // no further file can be made in it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
    if (!std::filesystem::exists(directory, ec)) return;
  }
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

bool InterruptCleanup::MakePrivateDirectory(std::string* failure) {
  std::string templ = TempDirectory() + "/tvl-XXXXXX";
  if (!mkdtemp(templ.data())) {
    return Fail(failure, "cannot create a temporary directory in " + TempDirectory() + ": " +
                             std::strerror(errno));
  }
  directory_ = templ;
  parent_ = TempDirectory();
  {
    std::lock_guard lock(State().mutex);
    State().directory = directory_;
  }
  setenv("TMPDIR", directory_.c_str(), 1);
  return true;
}

bool InterruptCleanup::Start(std::string* failure) {
  sigset_t set = StopSignals();
  if (int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr); rc != 0) {
    return Fail(failure, "cannot block signals");
  }
  if (!MakePrivateDirectory(failure)) return false;
  std::thread([set] {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    CleanupState& state = State();
    state.mutex.lock();  // held until the process ends: nothing completes after this
    // A private folder of pages may still get files while it is removed; RemoveDirectory
    // tries again until it is gone.
    for (const std::string& partial : state.partials) RemoveDirectory(partial);
    RemoveDirectory(state.directory);
    _exit(128 + signal);
  }).detach();
  return true;
}

void InterruptCleanup::Finish() {
  std::lock_guard lock(State().mutex);
  RemoveDirectory(State().directory);
  State().directory.clear();
}

std::string InterruptCleanup::AsOutside(std::string message) const {
  if (directory_.empty()) return message;
  for (size_t at; (at = message.find(directory_)) != std::string::npos;)
    message.replace(at, directory_.size(), parent_);
  return message;
}

int InterruptCleanup::CreatePartial(std::string& pattern, bool directory) {
  std::lock_guard lock(State().mutex);
  const int made =
      directory ? (mkdtemp(pattern.data()) ? 0 : -1) : mkostemp(pattern.data(), O_CLOEXEC);
  if (made >= 0) State().partials.push_back(pattern);
  return made;
}

void InterruptCleanup::ForgetPartial(const std::string& path) {
  std::lock_guard lock(State().mutex);
  std::erase(State().partials, path);
}

int InterruptCleanup::CompletePartial(const std::string& from, const std::string& to) {
  std::lock_guard lock(State().mutex);
  const int error = rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  if (error == 0) std::erase(State().partials, from);
  return error;
}

}  // namespace tavolin::tvl
