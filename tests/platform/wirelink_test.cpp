// Wirelink over a real pseudo-terminal: how the port is opened and set up, the lock, the bound
// on a receive, hang-ups, and the port-name mapping; the null backend, the template of others.
#include "platform/wirelink/wirelink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/wirelink/null_backend.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace tavolin::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

uint32_t SendOne(uint8_t value) {
  uint8_t* place = &value;
  return SerialSendBlock(MemOffset{&place, 0}, 1);
}

// One byte, or -1 when none came.
int ReceiveOne() {
  uint8_t value = 0;
  uint8_t* place = &value;
  return SerialReceiveBlock(MemOffset{&place, 0}, 1) ? value : -1;
}

// Why the last opening failed, in the words the user reads.
const char* Why() {
  return wirelink::OpenFailureText(wirelink::LastOpenResult().status);
}

bool OpenPath(const std::string& path) {
  SetSerialPort(path.c_str());
  return SerialOpen([](uint8_t) {});
}

class WirelinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.ok()); }
  void TearDown() override {
    SerialClose();
    unsetenv("TAVOLIN_BAUD");
  }
  PtyPair pty;
};

TEST_F(WirelinkTest, OpensTheTtyRawNonBlockingAt115200) {
  {
    // Whatever the port was left with by its last user is replaced.
    int before = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(before, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(before, &t), 0);
    t.c_iflag |= IXON | IXOFF | IXANY | ICRNL | ISTRIP;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
    cfsetspeed(&t, B2400);
    ASSERT_EQ(tcsetattr(before, TCSANOW, &t), 0);
    close(before);
  }
  ASSERT_TRUE(OpenPath(pty.slavePath()));
  EXPECT_STREQ(Why(), "");
  const int fd = wirelink::Descriptor();
  ASSERT_GE(fd, 0);
  const int flags = fcntl(fd, F_GETFL);
  EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
  EXPECT_TRUE(flags & O_NONBLOCK);

  termios t{};
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK),
            0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
}

TEST_F(WirelinkTest, LineRateComesFromTavolinBaud) {
  struct Case {
    const char* value;
    bool opens;
    speed_t speed;
  };
  const Case cases[] = {
      {"9600", true, B9600}, {"921600", true, B921600}, {"", true, B115200}, {"12345", false, 0},
      {"9600x", false, 0},   {"-9600", false, 0},       {"abc", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    setenv("TAVOLIN_BAUD", c.value, 1);
    ASSERT_EQ(OpenPath(pty.slavePath()), c.opens);
    // The reason names the variable, its value and the rates, or is empty.
    const std::string refusal = wirelink::BaudRateRefusal();
    EXPECT_EQ(refusal.empty(), c.opens) << refusal;
    if (!c.opens) {
      EXPECT_STREQ(Why(), "unsupported baud rate");
      EXPECT_EQ(refusal.rfind("TAVOLIN_BAUD=" + std::string(c.value) +
                                  " is no baud rate: use one of 1200, 2400, ",
                              0),
                0u)
          << refusal;
      EXPECT_NE(refusal.find(" 921600, "), std::string::npos) << refusal;
      EXPECT_EQ(wirelink::Descriptor(), -1);
      continue;
    }
    termios t{};
    ASSERT_EQ(tcgetattr(wirelink::Descriptor(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    SerialClose();
  }
}

// In a process without a controlling terminal, opening a tty without O_NOCTTY would make it the
// controlling terminal, and a hang-up would then be a SIGHUP rather than an error result.
TEST_F(WirelinkTest, ThePortNeverBecomesTheControllingTerminal) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setsid() < 0) _exit(10);
    if (!OpenPath(pty.slavePath())) _exit(11);
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    _exit(tty < 0 ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(WirelinkTest, EveryByteValuePassesUnchangedBothWays) {
  ASSERT_TRUE(OpenPath(pty.slavePath()));
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);

  for (uint8_t b : all) ASSERT_NE(SendOne(b), 0u);
  EXPECT_EQ(ReceiveOne(), -1);  // nothing came in; what was sent is on its way now
  EXPECT_EQ(pty.Read(256, 2000ms), all);

  ASSERT_TRUE(pty.Write(all));
  std::vector<uint8_t> received;
  auto deadline = Clock::now() + 2s;
  while (received.size() < 256 && Clock::now() < deadline) {
    int b = ReceiveOne();
    if (b >= 0) received.push_back(static_cast<uint8_t>(b));
  }
  EXPECT_EQ(received, all);
}

TEST_F(WirelinkTest, ReceiveAnswersAtOnceOrAfterAtMostAMillisecond) {
  ASSERT_TRUE(OpenPath(pty.slavePath()));
  std::vector<Clock::duration> empty;
  for (int i = 0; i < 200; ++i) {
    auto start = Clock::now();
    ASSERT_EQ(ReceiveOne(), -1);
    empty.push_back(Clock::now() - start);
  }
  std::sort(empty.begin(), empty.end());
  // A poll of 1 ms overshoots with scheduling, by tens of milliseconds on a machine loaded by
  // other builds; the bounds leave room for that and still catch a receive that waits for a
  // byte (the link's byte timeout is seconds).
  EXPECT_LT(empty[empty.size() / 2], 25ms);
  EXPECT_LT(empty[empty.size() * 9 / 10], 100ms);

  ASSERT_TRUE(pty.Write({0x5A}));
  std::this_thread::sleep_for(20ms);
  auto start = Clock::now();
  EXPECT_EQ(ReceiveOne(), 0x5A);
  EXPECT_LT(Clock::now() - start, 50ms);  // a byte that is there is taken without waiting
}

TEST_F(WirelinkTest, APortHeldByAnotherProgramIsBusy) {
  int other = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(OpenPath(pty.slavePath()));
  EXPECT_STREQ(Why(), "port busy");
  EXPECT_EQ(wirelink::LastOpenResult().status, wirelink::OpenStatus::kBusy);
  EXPECT_EQ(wirelink::LastOpenResult().error, EWOULDBLOCK);
  EXPECT_EQ(wirelink::Descriptor(), -1);

  flock(other, LOCK_UN);
  ASSERT_TRUE(OpenPath(pty.slavePath()));
  EXPECT_STREQ(Why(), "");
  EXPECT_TRUE(wirelink::LastOpenResult().Ok());
  // Now Wirelink holds it: a second opening elsewhere is refused.
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  SerialClose();
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);  // closing released the lock
  close(other);
}

TEST_F(WirelinkTest, OpeningFailuresSayWhy) {
  TempDir dir;
  const std::string plainFile = dir.Write("not-a-tty", "x");
  struct Case {
    std::string port;
    const char* why;
  };
  const Case cases[] = {
      {(dir.path() / "absent").string(), "no such device"},
      {plainFile, "not a device"},
      {dir.path().string(), "not a device"},
      {"LPT1", "unknown port name"},
      {"", "unknown port name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_FALSE(OpenPath(c.port));
    EXPECT_STREQ(Why(), c.why);
    EXPECT_EQ(wirelink::Descriptor(), -1);
    EXPECT_EQ(SendOne(1), 0u);
    EXPECT_EQ(ReceiveOne(), -1);
  }
}

TEST_F(WirelinkTest, AHangUpIsAnErrorResultOnEveryCall) {
  ASSERT_TRUE(OpenPath(pty.slavePath()));
  pty.CloseMaster();
  auto start = Clock::now();
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(ReceiveOne(), -1);
    SendOne(0x33);  // may be held once before the hang-up is seen; never an error
  }
  EXPECT_EQ(SendOne(0x33), 0u);
  EXPECT_LT(Clock::now() - start, 300ms);  // no 1 ms waits on a dead line
}

// Bytes that SerialSendBlock holds back are out before the caller waits for an answer, before
// anyone else writes to the descriptor (Ferry), and before the port closes.
TEST_F(WirelinkTest, SentBytesGoOutBeforeWhatFollows) {
  struct Case {
    const char* what;
    void (*then)();
  };
  const Case cases[] = {
      {"receive", [] { ReceiveOne(); }},
      {"descriptor", [] { wirelink::Descriptor(); }},
      {"close", [] { SerialClose(); }},
  };
  const std::vector<uint8_t> frame = {0x00, 0xB0, 0xAC, 0xDA, 0x03, 0x00, 0x03};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(OpenPath(pty.slavePath()));
    for (uint8_t b : frame) ASSERT_NE(SendOne(b), 0u);
    c.then();
    EXPECT_EQ(pty.Read(frame.size(), 10ms), frame);
    SerialClose();
  }
}

TEST(WirelinkPortNames, MapToDevicePaths) {
  struct Case {
    const char* name;
    const char* path;  // nullptr: maps to nothing
  };
  const Case cases[] = {
      {"COM1", "/dev/ttyS0"},
      {"COM2", "/dev/ttyS1"},
      {"COM10", "/dev/ttyS9"},
      {"USB", "/dev/ttyACM0"},
      {"/dev/pts/7", "/dev/pts/7"},
      {"/tmp/link", "/tmp/link"},
      {"./hh", "./hh"},
      {"sim/hh", "sim/hh"},
      {"COM0", nullptr},
      {"COM", nullptr},
      {"COM01", nullptr},
      {"COM1x", nullptr},
      {"LPT1", nullptr},
      {"usb", nullptr},
      {"com1", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[64];
    const char* path = wirelink::DevicePathFor(c.name, buffer, sizeof buffer);
    if (c.path) {
      ASSERT_NE(path, nullptr);
      EXPECT_STREQ(path, c.path);
    } else {
      EXPECT_EQ(path, nullptr);
    }
  }
}

TEST(WirelinkPortNames, EnvironmentOverridesTheMapping) {
  setenv("TAVOLIN_COM1", "/dev/ttyUSB3", 1);
  setenv("TAVOLIN_USB", "/tmp/handheld", 1);
  setenv("TAVOLIN_LPT1", "/dev/lp0", 1);
  char buffer[64];
  EXPECT_STREQ(wirelink::DevicePathFor("COM1", buffer, sizeof buffer), "/dev/ttyUSB3");
  EXPECT_STREQ(wirelink::DevicePathFor("USB", buffer, sizeof buffer), "/tmp/handheld");
  EXPECT_STREQ(wirelink::DevicePathFor("LPT1", buffer, sizeof buffer), "/dev/lp0");
  EXPECT_STREQ(wirelink::DevicePathFor("COM2", buffer, sizeof buffer), "/dev/ttyS1");
  // A path is never looked up.
  setenv("TAVOLIN_/dev/x", "/elsewhere", 1);
  EXPECT_STREQ(wirelink::DevicePathFor("/dev/x", buffer, sizeof buffer), "/dev/x");
  unsetenv("TAVOLIN_COM1");
  unsetenv("TAVOLIN_USB");
  unsetenv("TAVOLIN_LPT1");
  EXPECT_STREQ(wirelink::DevicePathFor("COM1", buffer, sizeof buffer), "/dev/ttyS0");
}

TEST(WirelinkPortNames, APathThatDoesNotFitIsRefused) {
  char buffer[11];
  EXPECT_STREQ(wirelink::DevicePathFor("COM1", buffer, sizeof buffer), "/dev/ttyS0");
  EXPECT_EQ(wirelink::DevicePathFor("COM10", buffer, 10), nullptr);
  EXPECT_EQ(wirelink::DevicePathFor("/a/b/c/d/e/f", buffer, sizeof buffer), nullptr);
}

// Installed, the template leaves no entry to a missing field and behaves as a port that is not
// there: the session would fail its opening with a reason and touch no device.
TEST(WirelinkNullBackend, AnswersEveryEntryAsAPortThatIsNotThere) {
  const wirelink::WirelinkBackend& null = *wirelink::NullBackend();
  EXPECT_TRUE(null.setSerialPort && null.serialOpen && null.serialSendBlock &&
              null.serialReceiveBlock && null.serialClose && null.descriptor &&
              null.lastOpenResult && null.lineGone);

  wirelink::SetWirelinkBackend(&null);
  SetSerialPort("COM1");
  EXPECT_FALSE(SerialOpen(nullptr));
  EXPECT_EQ(wirelink::LastOpenResult().status, wirelink::OpenStatus::kNoDevice);
  EXPECT_EQ(SendOne(0x55), 0u);
  EXPECT_EQ(ReceiveOne(), -1);
  EXPECT_EQ(wirelink::Descriptor(), -1);
  EXPECT_FALSE(wirelink::LineGone());
  SerialClose();
  wirelink::SetWirelinkBackend(nullptr);
}

}  // namespace
}  // namespace tavolin::test
