// Names appearing in one folder, made there or moved in, seen through inotify: a test that must
// act at the moment a program makes or moves a file waits on that event, not on a clock.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace tavolin::test {

class DirWatch {
 public:
  // Watches from now on; Watching() is false when inotify refused.
  explicit DirWatch(const std::filesystem::path& folder);
  ~DirWatch();
  DirWatch(const DirWatch&) = delete;
  DirWatch& operator=(const DirWatch&) = delete;

  bool Watching() const { return watch_ >= 0; }
  // Waits until a name for which `match` is true appears, at most `limit` (a safety net, for a
  // program that never makes it); that name, or empty.
  std::string WaitFor(const std::function<bool(const std::string&)>& match,
                      std::chrono::milliseconds limit = std::chrono::minutes(2));

 private:
  int fd_ = -1;
  int watch_ = -1;
};

}  // namespace tavolin::test
