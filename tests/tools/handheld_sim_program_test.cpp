// The handheld-sim program itself: the ready line, the symlink to a pty that a desktop can
// open again and again, and a clean end on SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string SimPath() {
  return tavolin::test::BinPath("handheld-sim");
}

// The simulator as a child process whose stdout the test reads.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> args) {
    args.insert(args.begin(), SimPath());
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;  // only the child's stdout stays open in it
    tavolin::test::ChildOptions options;
    options.outFd = out[1];
    pid_ = tavolin::test::StartChild(args, options);
    close(out[1]);
    stdout_ = out[0];
  }
  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) close(stdout_);
  }

  // The next line of stdout, or "" when none came in time.
  std::string ReadLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char c;
      if (read(stdout_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return "";
  }

  // Exit status after `signal`, or -1 when the process did not end in time.
  int Stop(int signal, std::chrono::milliseconds timeout) {
    if (signal) kill(pid_, signal);
    return Wait(timeout);
  }
  int Wait(std::chrono::milliseconds timeout) {
    const std::optional<int> status = tavolin::test::WaitChildFor(pid_, timeout);
    if (!status) return -1;
    pid_ = -1;
    return *status;
  }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
};

// Opens the port like the desktop, sends sync bytes and returns what came back.
std::string SyncReplies(const std::string& port, int count) {
  int fd = open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return "cannot open";
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  std::string replies;
  const unsigned char pattern[3] = {3, 4, 5};
  for (int i = 0; i < count; ++i) {
    if (write(fd, &pattern[i % 3], 1) != 1) break;
    pollfd p{fd, POLLIN, 0};
    unsigned char c;
    if (poll(&p, 1, 1000) > 0 && read(fd, &c, 1) == 1) replies += static_cast<char>('0' + c);
  }
  close(fd);
  return replies;
}

TEST(HandheldSimProgram, ServesOnePtyForManySessionsAndCleansUp) {
  tavolin::test::TempDir dir;
  std::string link = (dir.path() / "hh").string();
  SimProcess sim({"--store", (dir.path() / "store").string(), "--pty", link});
  ASSERT_EQ(sim.ReadLine(5s), "ready " + link);
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link).string().rfind("/dev/pts/", 0), 0u);

  // Each opening is a session of its own: the answers start with the pattern again.
  EXPECT_EQ(SyncReplies(link, 8), "34567834");
  // The simulator starts a new session when it sees the hang-up of the last close; give it time
  // to see it (a slow sanitizer build may otherwise still be in the old session).
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(SyncReplies(link, 3), "345");

  EXPECT_EQ(sim.Stop(SIGTERM, 3s), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST(HandheldSimProgram, RefusesToReplaceAFileAndReportsUsageErrors) {
  tavolin::test::TempDir dir;
  std::string occupied = dir.Write("hh", "not a link");
  SimProcess clobber({"--store", (dir.path() / "store").string(), "--pty", occupied});
  EXPECT_EQ(clobber.Wait(3s), 1);
  EXPECT_EQ(tavolin::test::ReadFile(occupied), "not a link");

  SimProcess usage({"--pty", (dir.path() / "other").string()});
  EXPECT_EQ(usage.Wait(3s), 2);
  SimProcess escape({"--store", (dir.path() / "store").string(), "--pty",
                     (dir.path() / "other").string(), "--preload", "../x"});
  EXPECT_EQ(escape.Wait(3s), 2);
}

// A second simulator given the LINK of a live one is refused and leaves the first one serving;
// once the first has ended, the LINK is free again. A --device that is missing or a directory
// is said and ends the simulator instead of being waited for in silence.
TEST(HandheldSimProgram, RefusesALiveLinkAndADeviceThatIsNotThere) {
  tavolin::test::TempDir dir;
  const std::string store = (dir.path() / "store").string();
  const std::string link = (dir.path() / "hh").string();
  {
    SimProcess first({"--store", store, "--pty", link});
    ASSERT_EQ(first.ReadLine(5s), "ready " + link);
    const fs::path served = fs::read_symlink(link);
    SimProcess second({"--store", store, "--pty", link});
    EXPECT_EQ(second.Wait(3s), 1);
    EXPECT_EQ(fs::read_symlink(link), served);
    EXPECT_EQ(SyncReplies(link, 3), "345");
    EXPECT_EQ(first.Stop(SIGTERM, 3s), 0);
  }
  {
    SimProcess again({"--store", store, "--pty", link});
    EXPECT_EQ(again.ReadLine(5s), "ready " + link);
    EXPECT_EQ(again.Stop(SIGKILL, 3s), 128 + SIGKILL);
  }
  {
    SimProcess afterKill({"--store", store, "--pty", link});  // the lock went with the process
    EXPECT_EQ(afterKill.ReadLine(5s), "ready " + link);
  }

  fs::create_directory(dir.path() / "folder");
  for (const fs::path& device : {dir.path() / "missing", dir.path() / "folder"}) {
    SimProcess sim({"--store", store, "--device", device.string()});
    EXPECT_EQ(sim.Wait(3s), 1) << device;  // -1: still waiting
  }
}

}  // namespace
