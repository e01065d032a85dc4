/*
 * Checks which directory temporary files go to and what CreateTempFile leaves on disk or reports
 * when it fails. Each test points TMPDIR at a value of its own through ScopedTmpdir, calls the
 * code and compares the result. TMPDIR belongs to the whole process, so the guard restores it when
 * its scope ends, even after a failed ASSERT returns early.
 */
#include "platform/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

// Sets TMPDIR for the scope of the object.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const char* value) {
    const char* old = std::getenv("TMPDIR");
    // Copied before the setenv below, which may invalidate the pointer getenv returned.
    if (old) saved_ = old;
    hadValue_ = old != nullptr;
    if (value)
      setenv("TMPDIR", value, 1);
    else
      unsetenv("TMPDIR");
  }
  ~ScopedTmpdir() {
    if (hadValue_)
      setenv("TMPDIR", saved_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::string saved_;
  // Tells an unset variable from one set to an empty string; saved_ is empty in both cases.
  bool hadValue_ = false;
};

TEST(TempFile, DirectoryComesFromTmpdirElseTmp) {
  test::TempDir dir;
  // Unset and empty both fall back to /tmp, and a trailing slash is dropped.
  const std::pair<const char*, std::string> cases[] = {
      {nullptr, "/tmp"},
      {"", "/tmp"},
      {dir.path().c_str(), dir.path().string()},
      {"/some/where/", "/some/where"},
  };
  for (const auto& [value, expected] : cases) {
    ScopedTmpdir tmpdir(value);
    EXPECT_EQ(TempDirectory(), expected) << (value ? value : "(unset)");
  }
}

TEST(TempFile, CreatesNewEmptyPrivateTavFiles) {
  test::TempDir dir;
  ScopedTmpdir tmpdir(dir.path().c_str());
  TempFile first = CreateTempFile();
  TempFile second = CreateTempFile();
  ASSERT_FALSE(first.path.empty());
  ASSERT_FALSE(second.path.empty());
  EXPECT_NE(first.path, second.path);
  for (const TempFile& file : {first, second}) {
    std::filesystem::path path(file.path);
    EXPECT_EQ(path.parent_path(), dir.path());
    EXPECT_EQ(path.filename().string().substr(0, 3), "TAV");
    struct stat st;
    ASSERT_EQ(stat(file.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // The mask drops the file type bits from st_mode, leaving the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

TEST(TempFile, MissingDirectoryGivesNoFileAndTheError) {
  test::TempDir dir;
  ScopedTmpdir tmpdir((dir.path() / "gone").c_str());
  TempFile file = CreateTempFile();
  EXPECT_TRUE(file.path.empty());
  EXPECT_EQ(file.error, ENOENT);
  EXPECT_EQ(file.status, TempFileStatus::kNotCreated);
}

}  // namespace
}  // namespace tavolin
