// The handheld's storage: a directory on the desktop, and the rule that maps remote paths into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavolin::sim {

// The path under the store that a remote path names: "/system/font/X" gives "system/font/X",
// "./NAME" and a bare "NAME" give "NAME". Nothing for every other path, and for names that are
// empty, "." or ".." or contain a '/': such a path would leave the store or name no file.
std::optional<std::string> StorePathFor(std::string_view remotePath);

class HandheldStore {
 public:
  // `preloaded`: remote paths that count as present without a file behind them.
  HandheldStore(std::filesystem::path root, const std::vector<std::string>& preloaded);
  ~HandheldStore();  // discards an incoming file
  HandheldStore(const HandheldStore&) = delete;
  HandheldStore& operator=(const HandheldStore&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  bool Exists(const std::string& storePath) const;

  // One incoming file at a time, written under a hidden temporary name next to its final
  // place and renamed only by Commit, so a transfer that breaks off leaves no file under the
  // final name.
  bool Begin(const std::string& storePath);
  bool Write(const uint8_t* data, size_t size);
  bool Commit();
  void Discard();
  uint64_t Written() const { return written_; }

 private:
  std::filesystem::path root_;
  std::set<std::string> preloaded_;
  int fd_ = -1;
  std::filesystem::path temp_;
  std::filesystem::path final_;
  uint64_t written_ = 0;
};

}  // namespace tavolin::sim
