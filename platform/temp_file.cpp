#include "platform/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/temporary_files.h"

namespace tavolin {
namespace {

struct Fallback {
  std::mutex mutex;
  std::string folder;
};

Fallback& TheFallback() {
  static Fallback* fallback = new Fallback;  // read by builds on any thread, never destroyed
  return *fallback;
}

TempFile Create(const std::string& stem) {
  TempFile result;
  const NewTemporary made = CreateTemporary(AT_FDCWD, stem, false, stem);
  if (made.id == 0) {
    result.status = TempFileStatus::kNotCreated;
    result.error = errno;
    return result;
  }
  const std::string path = made.name;
  if (::close(made.fd) != 0) {
    result.status = TempFileStatus::kNotCreated;
    result.error = errno;
    RemoveTemporary(made.id);
    return result;
  }
  result.path = path;
  return result;
}

std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = (dir && *dir) ? dir : "/tmp";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

TempFile CreateTempFile() {
  TempFile made = Create(TempDirectory() + "/TAV");
  if (made.Ok()) return made;
  std::string fallback;
  {
    std::lock_guard lock(TheFallback().mutex);
    fallback = TheFallback().folder;
  }
  if (fallback.empty()) return made;
  TempFile beside = CreateTempFileIn(fallback);
  return beside.Ok() ? beside : made;
}

TempFile CreateTempFileIn(const std::string& folder) {
  return Create(InFolder(folder.empty() ? "." : folder, ".TAV"));
}

void SetTempFallbackFolder(const std::string& folder) {
  std::lock_guard lock(TheFallback().mutex);
  TheFallback().folder = folder;
}

void RemoveTempFile(const std::string& path) {
  RemoveTemporaryPath(path);
}

}  // namespace tavolin
