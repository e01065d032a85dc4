// tvl run as a program by the tests: in a working directory of the test's, with TMPDIR in a
// directory of its own (so that a temporary file a run leaves behind is seen), its exit status,
// stdout and stderr read back.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace tavolin::test {

inline std::string TvlPath() {
  return BinPath("tvl");
}

struct TvlOutcome {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string out, err;
};

class TvlRunner {
 public:
  // Runs start in `work` with TMPDIR `tmp`; both are created when missing.
  TvlRunner(std::filesystem::path work, std::filesystem::path tmp);

  const std::filesystem::path& Work() const { return work_; }
  const std::filesystem::path& Tmp() const { return tmp_; }
  // The umask of every later run (-1: the test's own), and the size a file may grow to
  // (ulimit -f; -1: no limit).
  void SetUmask(int mask) { umask_ = mask; }
  void SetFileSizeLimit(long bytes) { fileSizeLimit_ = bytes; }
  // Later runs start tvl as PREFIX/bin/tvl (a hard link to the built one, or a copy where no
  // link can be made), so that the installation's font folder they see is
  // PREFIX/share/tavolin/font/ rather than the build tree's, which holds the GB2312 glyph file
  // the build made. For the tests of a search that finds no glyph file anywhere.
  void InstallUnder(const std::filesystem::path& prefix);

  // tvl ARGS...; `env` is set on top of TMPDIR (and may replace it). stdout and stderr go to
  // files of the working directory, which Wait reads and removes.
  pid_t Start(const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {}) const;
  TvlOutcome Wait(pid_t pid) const;
  // Start and Wait; a book that `tvl build` made is then checked as the book tests check theirs:
  // its pages must be those that laying its text decoded back out again gives.
  TvlOutcome Run(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {}) const;

  // What is left in TMPDIR, as full paths.
  std::vector<std::string> TmpEntries() const;

 private:
  void CheckBuiltPages(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env) const;

  std::filesystem::path work_, tmp_;
  std::string program_ = TvlPath();
  int umask_ = -1;
  long fileSizeLimit_ = -1;
};

}  // namespace tavolin::test
