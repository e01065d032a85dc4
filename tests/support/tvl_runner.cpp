#include "tests/support/tvl_runner.h"

#include <gtest/gtest.h>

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

void TvlRunner::InstallUnder(const fs::path& prefix) {
  const fs::path program = prefix / "bin" / "tvl";
  fs::create_directories(program.parent_path());
  std::error_code linkError;
  fs::create_hard_link(TvlPath(), program, linkError);
  if (linkError) {
    fs::copy_file(TvlPath(), program, fs::copy_options::overwrite_existing);
    fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
  }
  program_ = program.string();
}

pid_t TvlRunner::Start(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env) const {
  std::vector<std::string> argv = {program_};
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

TvlOutcome TvlRunner::Run(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env) const {
  TvlOutcome outcome = Wait(Start(args, env));
  if (outcome.status == 0) CheckBuiltPages(args, env);
  return outcome;
}

void TvlRunner::CheckBuiltPages(const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env) const {
  if (args.empty() || args[0] != "build") return;
  std::string output, fontDir;
  for (size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
    const std::string& arg = args[i];
    const bool next = i + 1 < args.size();
    if ((arg == "-o" || arg == "--output") && next)
      output = args[++i];
    else if (arg.rfind("--output=", 0) == 0)
      output = arg.substr(9);
    else if (arg == "--font-dir" && next)
      fontDir = args[++i];
    else if (arg.rfind("--font-dir=", 0) == 0)
      fontDir = arg.substr(11);
  }
  if (output.empty() || output == "-") return;
  const fs::path book = fs::path(output).is_absolute() ? fs::path(output) : work_ / output;
  std::error_code ec;
  if (!fs::is_regular_file(book, ec)) return;  // a device or fifo took the bytes
  std::vector<std::string> argv = {BinPath("tavolin-check-pages"), book.string()};
  if (!fontDir.empty()) argv.push_back(fontDir);
  ChildOptions options;
  options.cwd = work_;
  options.err = kErrName;
  options.env = {{"TMPDIR", tmp_.string()}};
  for (const auto& [name, value] : env) options.env[name] = value;
  const int status = WaitChild(StartChild(argv, options));
  const std::string said = ReadFile((work_ / kErrName).string());
  fs::remove(work_ / kErrName);
  EXPECT_EQ(status, 0) << "the page index of the book tvl built differs from the pages of its "
                          "decoded text: "
                       << said;
}

std::vector<std::string> TvlRunner::TmpEntries() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tmp_)) names.push_back(e.path().string());
  return names;
}

}  // namespace tavolin::test
