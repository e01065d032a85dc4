#include "platform/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/binary_file.h"
#include "platform/temporary_files.h"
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
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    RemoveTempFile(file.path);
  }
}

// A temporary directory that takes no file gives the error, or a hidden file in the fallback
// folder when one is set.
TEST(TempFile, MissingDirectoryGivesTheErrorOrTheFallbackFolder) {
  test::TempDir dir;
  ScopedTmpdir tmpdir((dir.path() / "gone").c_str());
  TempFile file = CreateTempFile();
  EXPECT_TRUE(file.path.empty());
  EXPECT_EQ(file.error, ENOENT);
  EXPECT_EQ(file.status, TempFileStatus::kNotCreated);

  SetTempFallbackFolder(dir.path().string() + "/");
  file = CreateTempFile();
  SetTempFallbackFolder("");
  ASSERT_TRUE(file.Ok()) << file.error;
  EXPECT_EQ(std::filesystem::path(file.path).parent_path(), dir.path());
  EXPECT_EQ(std::filesystem::path(file.path).filename().string().substr(0, 4), ".TAV");
  EXPECT_EQ(RegisteredTemporaries(), std::vector<std::string>{file.path});
  RemoveTempFile(file.path);
  EXPECT_FALSE(std::filesystem::exists(file.path));
  EXPECT_TRUE(RegisteredTemporaries().empty());
}

// What a process registered goes when it exits, whoever forgot it; a child that forked leaves
// its parent's files alone when it exits.
TEST(TempFile, RegisteredFilesGoAtExitOfTheProcessThatMadeThem) {
  test::TempDir dir;
  ScopedTmpdir tmpdir(dir.path().c_str());
  const TempFile parents = CreateTempFile();
  ASSERT_TRUE(parents.Ok());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const TempFile own = CreateTempFile();
    int error = 0;
    WriteAll(fds[1], own.path.data(), own.path.size(), error);
    std::exit(0);  // through the exit handlers, as a program's end does
  }
  close(fds[1]);
  char name[4096];
  int error = 0;
  const int64_t got = ReadFull(fds[0], name, sizeof name, error);
  close(fds[0]);
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status, 0);
  ASSERT_GT(got, 0);
  EXPECT_FALSE(std::filesystem::exists(std::string(name, static_cast<size_t>(got))));
  EXPECT_TRUE(std::filesystem::exists(parents.path));
  RemoveTempFile(parents.path);
}

}  // namespace
}  // namespace tavolin
