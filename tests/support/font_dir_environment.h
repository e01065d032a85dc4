// The font directory of a whole test program: "font" in a temporary directory that lives as
// long as the program. Before the first test it is created, filled by the program's own
// function, and made the font directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace tavolin::test {

class FontDirEnvironment : public ::testing::Environment {
 public:
  using Fill = void (*)(const std::filesystem::path& fontDir);
  explicit FontDirEnvironment(Fill fill = nullptr) : fill_(fill) {}
  void SetUp() override;

  // The temporary directory that holds "font"; tests may write their own files there too.
  static const TempDir& Dir();
  static std::filesystem::path FontPath() { return Dir().path() / "font"; }

 private:
  Fill fill_;
};

// Registers the environment; for `const auto* const kEnvironment = AddFontDirEnvironment(...)`.
inline ::testing::Environment* AddFontDirEnvironment(FontDirEnvironment::Fill fill = nullptr) {
  return ::testing::AddGlobalTestEnvironment(new FontDirEnvironment(fill));
}

}  // namespace tavolin::test
