#include "platform/binary_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

std::atomic<int> handled{0};

void CountSignal(int) {
  handled.fetch_add(1);
}

// A SIGUSR1 handler without SA_RESTART, so that a blocked read or write returns EINTR.
class InterruptingSignal {
 public:
  InterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &saved_);
  }
  ~InterruptingSignal() { sigaction(SIGUSR1, &saved_, nullptr); }

 private:
  struct sigaction saved_ {};
};

// The scheduler state of thread `tid` of this process ('S' while it sleeps in a system call).
char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Waits until the thread sleeps (blocked in its read or write); false when it has finished
// instead, or after a minute.
bool WaitUntilBlocked(pid_t tid, const std::atomic<bool>& finished) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (ThreadState(tid) != 'S') {
    if (finished.load() || std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

TEST(BinaryFile, ReadsAndWritesCarryOnWhenASignalInterruptsThem) {
  InterruptingSignal signal;
  struct Case {
    const char* name;
    bool reads;
  };
  for (const Case& c : {Case{"ReadFull", true}, Case{"WriteAll", false}}) {
    SCOPED_TRACE(c.name);
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    // A pipe of one page: a write of more than that blocks until the reader takes it.
    ::fcntl(pipe.write, F_SETPIPE_SZ, 4096);
    // Small enough for the pipe to take at once, and large enough that a write fills it.
    const std::string bytes(c.reads ? 4000 : 300000, 'x');
    std::atomic<pid_t> tid{0};
    std::atomic<bool> ok{false}, finished{false};
    std::string got(bytes.size(), '\0');
    int error = 0;
    std::thread worker([&] {
      tid.store(static_cast<pid_t>(::syscall(SYS_gettid)));
      if (c.reads) {
        ok = ReadFull(pipe.read, got.data(), got.size(), error) == static_cast<int64_t>(got.size());
      } else {
        ok = WriteAll(pipe.write, bytes.data(), bytes.size(), error);
        ::close(pipe.write);  // the end of the bytes, also for a writer that gave up early
        pipe.write = -1;
      }
      finished = true;
    });
    while (tid.load() == 0) std::this_thread::yield();
    bool blocked = true;
    for (int k = 0; k < 4 && blocked; ++k) {
      blocked = WaitUntilBlocked(tid.load(), finished);
      if (!blocked || k == 3) break;
      const int before = handled.load();
      ::pthread_kill(worker.native_handle(), SIGUSR1);
      while (handled.load() == before) std::this_thread::yield();
    }
    EXPECT_TRUE(blocked) << "gave up after a signal";
    int other = 0;
    if (c.reads)
      EXPECT_TRUE(WriteAll(pipe.write, bytes.data(), bytes.size(), other));
    else
      ReadFull(pipe.read, got.data(), got.size(), other);
    worker.join();
    EXPECT_TRUE(ok) << ErrorText(error);
    EXPECT_EQ(got, bytes);
  }
}

TEST(BinaryFile, ReadFullStopsAtTheEndAndReadAtReadsWhereItIsTold) {
  test::TempDir dir;
  const std::string path = dir.Write("ten", "0123456789");
  int error = 0;
  UniqueFd fd = OpenRegularFileForReading(path, error);
  ASSERT_TRUE(fd.IsOpen()) << ErrorText(error);
  char buffer[16] = {};
  EXPECT_EQ(ReadAt(fd.Get(), 6, buffer, sizeof buffer, error), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(ReadFull(fd.Get(), buffer, 3, error), 3);
  EXPECT_EQ(std::string(buffer, 3), "012");  // ReadAt left the position alone
  EXPECT_EQ(ReadFull(fd.Get(), buffer, sizeof buffer, error), 7);
  EXPECT_EQ(ReadFull(fd.Get(), buffer, sizeof buffer, error), 0);
}

TEST(BinaryFile, OnlyARegularFileOpensAndNothingBlocks) {
  test::TempDir dir;
  const std::string text = dir.Write("text", "a");
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    int error;
    const char* words;
  } cases[] = {
      {text, 0, nullptr},
      {fifo, kNotRegularFile, "not a regular file"},  // no writer: an ordinary open would wait
      {"/dev/null", kNotRegularFile, "not a regular file"},
      {dir.path().string(), EISDIR, "Is a directory"},
      {(dir.path() / "missing").string(), ENOENT, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int error = 12345;
    UniqueFd fd = OpenRegularFileForReading(c.path, error);
    EXPECT_EQ(fd.IsOpen(), c.error == 0);
    EXPECT_EQ(error, c.error);
    if (c.words) {
      EXPECT_EQ(ErrorText(error), c.words);
    }
    if (fd.IsOpen()) {
      EXPECT_EQ(::fcntl(fd.Get(), F_GETFL) & O_NONBLOCK, 0);
    }
  }
}

}  // namespace
}  // namespace tavolin
