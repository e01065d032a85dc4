#include "tests/support/dir_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/binary_file.h"

namespace tavolin::test {

DirWatch::DirWatch(const std::filesystem::path& folder)
    : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
  if (fd_ >= 0) watch_ = inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
}

DirWatch::~DirWatch() {
  if (fd_ >= 0) close(fd_);
}

std::string DirWatch::WaitFor(const std::function<bool(const std::string&)>& match,
                              std::chrono::milliseconds limit) {
  if (watch_ < 0) return "";
  const auto deadline = std::chrono::steady_clock::now() + limit;
  alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
  for (;;) {
    const ssize_t n = ReadSome(fd_, buffer, sizeof buffer);
    for (ssize_t at = 0; n > 0 && at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len > 0 && match(event->name)) return event->name;
    }
    if (n > 0) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd p{fd_, POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
  }
}

}  // namespace tavolin::test
