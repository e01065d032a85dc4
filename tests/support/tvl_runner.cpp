#include "tests/support/tvl_runner.h"

#include "tests/support/temp_dir.h"

namespace tavolin::test {

namespace fs = std::filesystem;

namespace {

// In the working directory, for the length of one run.
constexpr char kOutName[] = "stdout.txt";
constexpr char kErrName[] = "stderr.txt";

}  // namespace

TvlRunner::TvlRunner(fs::path work, fs::path tmp) : work_(std::move(work)), tmp_(std::move(tmp)) {
  fs::create_directories(work_);
  fs::create_directories(tmp_);
}

pid_t TvlRunner::Start(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env) const {
  std::vector<std::string> argv = {TvlPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildOptions options;
  options.cwd = work_;
  options.out = kOutName;
  options.err = kErrName;
  options.umask = umask_;
  options.fileSizeLimit = fileSizeLimit_;
  options.env = {{"TMPDIR", tmp_.string()}};
  for (const auto& [name, value] : env) options.env[name] = value;
  return StartChild(argv, options);
}

TvlOutcome TvlRunner::Wait(pid_t pid) const {
  TvlOutcome run;
  run.status = WaitChild(pid);
  run.out = ReadFile((work_ / kOutName).string());
  run.err = ReadFile((work_ / kErrName).string());
  fs::remove(work_ / kOutName);
  fs::remove(work_ / kErrName);
  return run;
}

std::vector<std::string> TvlRunner::TmpEntries() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tmp_)) names.push_back(e.path().string());
  return names;
}

}  // namespace tavolin::test
