// A small tmpfs mounted in a fresh folder for the scope of the object, to make a file system
// fill up on purpose. Mounting needs root; without it, or where the kernel refuses, Mounted()
// is false and the test skips that part.
#pragma once

#include <cstddef>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace tavolin::test {

class TinyTmpfs {
 public:
  explicit TinyTmpfs(size_t bytes);
  ~TinyTmpfs();
  TinyTmpfs(const TinyTmpfs&) = delete;
  TinyTmpfs& operator=(const TinyTmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  // Mounts it again read-only (a temporary directory no file can be made in); false when the
  // kernel refuses.
  bool MakeReadOnly();
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

}  // namespace tavolin::test
