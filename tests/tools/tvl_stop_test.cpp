// tvl stopped by SIGINT, SIGTERM or SIGHUP at the moments that matter, each found by watching
// what the program makes: no temporary file and no half-written output may stay, and several
// pages appear all together or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dir_watch.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_tmpfs.h"
#include "tests/support/tvl_runner.h"
#include "tests/support/zip_fixtures.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;
using test::DirWatch;
using test::ReadFile;

bool StartsWith(const std::string& name, const std::string& prefix) {
  return name.rfind(prefix, 0) == 0;
}

// Whether a thread of `pid` waits in the kernel for the other end of a fifo; false when the
// process has ended or a minute has passed.
bool WaitsOnAFifo(pid_t pid) {
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < limit) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
      std::string wchan;
      std::getline(std::ifstream(task.path() / "wchan"), wchan);
      if (wchan == "wait_for_partner") return true;
    }
    if (ec) return false;
    std::this_thread::yield();
  }
  return false;
}

// tvl in work/ with TMPDIR in tmp/.
class TvlStop : public ::testing::Test {
 protected:
  fs::path work() const { return tvl_.Work(); }
  fs::path tmp() const { return tvl_.Tmp(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    return dir_.Write("work/" + name, bytes);
  }
  // The names in work/ but the runner's own stdout and stderr files.
  std::vector<std::string> WorkNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work())) {
      const std::string name = e.path().filename();
      if (name != "stdout.txt" && name != "stderr.txt") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // STEM.tvl of `lines` one-letter lines, some 14 to a page.
  void BuildLinesBook(const std::string& stem, int lines) const {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "x\r\n";
    Write(stem + ".txt", text);
    ASSERT_EQ(tvl_.Run({"build", stem + ".txt", "-o", stem + ".tvl"}).status, 0);
  }

  test::TempDir dir_;
  test::TvlRunner tvl_{dir_.path() / "work", dir_.path() / "tmp"};
};

// A build stopped when it makes its first temporary file (for an e-book, the text read out of
// it) and when it waits to hand its book over (OUTPUT is a fifo that nobody reads) leaves no
// temporary file, no file beside the fifo, and the fifo a fifo.
TEST_F(TvlStop, StopSignalsLeaveNoTemporaryOrHalfBuiltFile) {
  std::string chapter;
  while (chapter.size() < 4000000) chapter += "<p>A paragraph of the e-book, long enough.</p>\n";
  ASSERT_TRUE(test::WriteZip(
      (work() / "big.epub").string(),
      test::EpubEntries(
          test::Opf("<dc:title>Big</dc:title>",
                    "<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>",
                    "<itemref idref=\"c\"/>"),
          {{"OEBPS/c.xhtml", test::Xhtml(chapter)}})));
  Write("input.txt", "some text");
  const fs::path fifo = work() / "out.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> before = WorkNames();
  for (const char* source : {"input.txt", "big.epub"}) {
    for (const bool atTheEnd : {false, true}) {
      for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(std::string(source) + (atTheEnd ? " at the fifo, " : " at once, ") +
                     std::to_string(signal));
        DirWatch made(tmp());
        const pid_t pid = tvl_.Start({"build", source, "-o", "out.fifo"});
        if (atTheEnd) {
          EXPECT_TRUE(WaitsOnAFifo(pid));
        } else {
          EXPECT_NE(made.WaitFor([](const std::string& n) { return StartsWith(n, "TAV"); }), "");
        }
        kill(pid, signal);
        const test::TvlOutcome run = tvl_.Wait(pid);
        EXPECT_EQ(run.status, 128 + signal) << run.err;
        EXPECT_EQ(tvl_.TmpEntries(), std::vector<std::string>{});
        EXPECT_EQ(WorkNames(), before);
        EXPECT_TRUE(fs::is_fifo(fifo));
      }
    }
  }
}

// A stop in the middle of several pages removes the private folder with the pages drawn so
// far: none of them appears.
TEST_F(TvlStop, AStopWhilePagesAreDrawnLeavesNoPicture) {
  BuildLinesBook("long", 20000);
  const fs::path pages = work() / "pages";
  fs::create_directory(pages);
  DirWatch folder(pages);
  const pid_t pid = tvl_.Start({"render", "long.tvl", "all", "--scale", "16", "-o", "pages/"});
  const std::string hidden =
      folder.WaitFor([](const std::string& n) { return StartsWith(n, ".tvl-pages."); });
  ASSERT_NE(hidden, "");
  DirWatch drawn(pages / hidden);
  EXPECT_NE(drawn.WaitFor([](const std::string&) { return true; }), "");
  kill(pid, SIGTERM);
  const test::TvlOutcome run = tvl_.Wait(pid);
  EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
  EXPECT_TRUE(fs::is_empty(pages));
  EXPECT_TRUE(tvl_.TmpEntries().empty());
}

// Thousands of pages, stopped the moment the first of them is moved into place, into an empty
// folder and over an older set: every try leaves the whole new set or the whole old one. On a
// tmpfs where one can be mounted, so that the disk's other work does not slow the tries down.
TEST_F(TvlStop, AStopWhilePagesAreMovedLeavesAllOrNone) {
  BuildLinesBook("lines", 61000);
  const test::TinyTmpfs memory(256 << 20);
  const fs::path pages = (memory.Mounted() ? memory.path() : work()) / "pages";
  const std::string output = pages.string() + "/";
  size_t count = 0;
  {
    fs::create_directory(pages);
    ASSERT_EQ(tvl_.Run({"render", "lines.tvl", "all", "-o", output}).status, 0);
    count = static_cast<size_t>(std::distance(fs::directory_iterator(pages), {}));
    ASSERT_GT(count, 4000u);
  }
  const auto isPage = [](const std::string& n) { return StartsWith(n, "lines-"); };
  int all = 0, none = 0, partial = 0;
  const int kTries = 8;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    SCOPED_TRACE(attempt);
    const bool over = attempt % 2 == 1;  // an older set of the same names is there
    fs::remove_all(pages);
    fs::create_directory(pages);
    if (over) {
      for (size_t page = 1; page <= count; ++page) {
        char name[32];
        std::snprintf(name, sizeof name, "lines-%04zu.png", page);
        std::ofstream(pages / name) << "old";
      }
    }
    DirWatch moved(pages);
    const pid_t pid = tvl_.Start({"render", "lines.tvl", "all", "-o", output});
    EXPECT_NE(moved.WaitFor(isPage), "");
    kill(pid, SIGTERM);
    const test::TvlOutcome run = tvl_.Wait(pid);
    size_t fresh = 0, old = 0, other = 0;
    for (const auto& e : fs::directory_iterator(pages)) {
      if (!isPage(e.path().filename()))
        ++other;
      else if (ReadFile(e.path().string()) == "old")
        ++old;
      else
        ++fresh;
    }
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(fresh + old, over ? count : fresh);
    if (fresh == count) {
      ++all;
      EXPECT_TRUE(run.status == 0 || run.status == 128 + SIGTERM) << run.status << run.err;
    } else if (fresh == 0) {
      ++none;
      EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
    } else {
      ++partial;
      ADD_FAILURE() << fresh << " of " << count << " pages in place";
    }
    EXPECT_TRUE(tvl_.TmpEntries().empty());
  }
  std::printf("stopped while moving %zu pages: %d tries, all %d, none %d, part of the set %d\n",
              count, kTries, all, none, partial);
}

}  // namespace
}  // namespace tavolin
