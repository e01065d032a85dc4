#include "tools/handheld-sim/handheld_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/binary_file.h"

namespace tavolin::sim {
namespace {

bool PlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The directory of `storePath` under `root`, every step of it a real directory: a symbolic
// link in the store (a "system" that points elsewhere) must not carry a file out of it. With
// `create`, missing steps are made. Nothing when a step is no directory or cannot be made.
std::optional<std::filesystem::path> DirectoryInside(const std::filesystem::path& root,
                                                     const std::string& storePath, bool create) {
  std::filesystem::path dir = root;
  const std::filesystem::path parent = std::filesystem::path(storePath).parent_path();
  for (const auto& step : parent) {
    dir /= step;
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
      if (errno != ENOENT || !create || mkdir(dir.c_str(), 0755) != 0) return std::nullopt;
    } else if (!S_ISDIR(st.st_mode)) {
      return std::nullopt;  // a link, or a file where a directory should be
    }
  }
  return dir;
}

}  // namespace

std::optional<std::string> StorePathFor(std::string_view remotePath) {
  constexpr std::string_view kFonts = "/system/font/";
  if (remotePath.substr(0, kFonts.size()) == kFonts) {
    std::string_view name = remotePath.substr(kFonts.size());
    if (PlainName(name)) return "system/font/" + std::string(name);
    return std::nullopt;
  }
  if (remotePath.substr(0, 2) == "./") remotePath.remove_prefix(2);
  if (PlainName(remotePath)) return std::string(remotePath);
  return std::nullopt;
}

HandheldStore::HandheldStore(std::filesystem::path root, const std::vector<std::string>& preloaded)
    : root_(std::move(root)) {
  for (const auto& p : preloaded)
    if (auto rel = StorePathFor(p)) preloaded_.insert(*rel);
}

HandheldStore::~HandheldStore() {
  Discard();
}

bool HandheldStore::Exists(const std::string& storePath) const {
  if (preloaded_.count(storePath)) return true;
  const auto dir = DirectoryInside(root_, storePath, false);
  struct stat st {};
  return dir && lstat((*dir / std::filesystem::path(storePath).filename()).c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

bool HandheldStore::Begin(const std::string& storePath) {
  Discard();
  const auto dir = DirectoryInside(root_, storePath, true);
  if (!dir) return false;
  // The rename of Commit replaces a link of that name rather than writing through it.
  final_ = *dir / std::filesystem::path(storePath).filename();
  std::string pattern =
      (final_.parent_path() / ("." + final_.filename().string() + ".part-XXXXXX")).string();
  fd_ = mkstemp(pattern.data());
  if (fd_ < 0) return false;
  fchmod(fd_, 0644);  // mkstemp makes it private; a stored file is an ordinary one
  temp_ = pattern;
  written_ = 0;
  return true;
}

bool HandheldStore::Write(const uint8_t* data, size_t size) {
  if (fd_ < 0) return false;
  int error = 0;
  if (!WriteAll(fd_, data, size, error)) return false;
  written_ += size;
  return true;
}

bool HandheldStore::Commit() {
  if (fd_ < 0) return false;
  bool ok = close(fd_) == 0;
  fd_ = -1;
  if (ok) ok = rename(temp_.c_str(), final_.c_str()) == 0;
  if (!ok) unlink(temp_.c_str());
  temp_.clear();
  return ok;
}

void HandheldStore::Discard() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace tavolin::sim
