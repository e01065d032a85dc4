// The shipped libhalyard.so and libbeacon.so on plain files standing in for the device node:
// how the device is found and opened, real reads and writes, and driver requests on a
// descriptor that is no such device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"
#include "usb/halyard/halyard.h"

namespace {

using tavolin::test::ReadFile;

bool AnyQzusbNodeInDev() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
    if (entry.path().filename().string().rfind("qzusb", 0) == 0) return true;
  }
  return false;
}

class HalyardDeviceTest : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("QZUSB_DEVICE"); }
  void UseDevice(const std::string& path) { setenv("QZUSB_DEVICE", path.c_str(), 1); }

  std::string Read(int handle, uint32_t wanted, int* result) {
    std::string buffer(wanted, '\0');
    uint32_t delivered = 0;
    *result = QZUSB_Read(handle, buffer.data(), wanted, &delivered);
    buffer.resize(*result ? delivered : 0);
    return buffer;
  }

  tavolin::test::TempDir dir_;
};

TEST_F(HalyardDeviceTest, ReadsAndWritesTheNodeNamedByQzusbDevice) {
  std::string node = dir_.Write("node", "abcdefghij");
  UseDevice(node);
  int handle = QZUSB_Open(0);
  ASSERT_NE(handle, QZUSB_INVALID_HANDLE) << errno;

  int result = 0;
  EXPECT_EQ(Read(handle, 4, &result), "abcd");  // the whole file is staged by this read
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Read(handle, 100, &result), "efghij");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Read(handle, 100, &result), "");  // end of data: success, nothing delivered
  EXPECT_EQ(result, 1);

  EXPECT_EQ(QZUSB_Write(handle, "XYZ", 3), 1);
  EXPECT_EQ(QZUSB_Close(handle), 1);
  EXPECT_EQ(ReadFile(node), "abcdefghijXYZ");
}

TEST_F(HalyardDeviceTest, OpenedDescriptorIsReadWriteAndNotInherited) {
  UseDevice(dir_.Write("node", ""));
  int handle = QZUSB_Open(0);
  ASSERT_NE(handle, QZUSB_INVALID_HANDLE) << errno;
  EXPECT_EQ(fcntl(handle, F_GETFL) & O_ACCMODE, O_RDWR);
  EXPECT_TRUE(fcntl(handle, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(QZUSB_Close(handle), 1);
}

// A session leader without a terminal that opens a tty node must not get it as its
// controlling terminal: a hang-up of the line would then send it SIGHUP.
TEST_F(HalyardDeviceTest, ATtyNodeNeverBecomesTheControllingTerminal) {
  tavolin::test::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  UseDevice(pty.slavePath());
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setsid() < 0) _exit(2);
    const int handle = QZUSB_Open(0);
    if (handle == QZUSB_INVALID_HANDLE) _exit(3);
    // /dev/tty opens only for a process that has a controlling terminal.
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    _exit(tty < 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the node became the controlling terminal";
}

TEST_F(HalyardDeviceTest, FailedOpensGiveTheInvalidHandleAndTheReason) {
  std::string node = dir_.Write("node", "");
  struct Case {
    const char* name;
    std::optional<std::string> device;  // nullopt: QZUSB_DEVICE unset
    bool held;
    int error;
  };
  const Case cases[] = {
      {"no device", std::nullopt, false, ENODEV},
      {"node missing", dir_.path().string() + "/absent", false, ENOENT},
      {"node is a folder", dir_.path().string(), false, EISDIR},
      {"held by another opener", node, true, EWOULDBLOCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.device && AnyQzusbNodeInDev()) continue;  // this machine has a device
    if (c.device) {
      UseDevice(*c.device);
    } else {
      unsetenv("QZUSB_DEVICE");
    }
    int holder = c.held ? QZUSB_Open(0) : QZUSB_INVALID_HANDLE;
    if (c.held) {
      ASSERT_NE(holder, QZUSB_INVALID_HANDLE);
    }
    errno = 0;
    EXPECT_EQ(QZUSB_Open(0), QZUSB_INVALID_HANDLE);
    EXPECT_EQ(errno, c.error);
    if (c.held) {
      EXPECT_EQ(QZUSB_Close(holder), 1);
      int again = QZUSB_Open(0);
      EXPECT_NE(again, QZUSB_INVALID_HANDLE) << "the lock outlived its holder";
      QZUSB_Close(again);
    }
  }
}

TEST_F(HalyardDeviceTest, DriverRequestsOnANonDeviceFailWithEnotty) {
  UseDevice(dir_.Write("node", ""));
  int handle = QZUSB_Open(0);
  ASSERT_NE(handle, QZUSB_INVALID_HANDLE) << errno;
  errno = 0;
  EXPECT_EQ(QZUSB_ClearError(handle), 0);
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_EQ(QZUSB_CancelRead(handle), 1);
  EXPECT_EQ(QZUSB_CancelWrite(handle), 1);
  EXPECT_EQ(QZUSB_Close(handle), 1);
}

TEST_F(HalyardDeviceTest, ClosingTheInvalidHandleFails) {
  errno = 0;
  EXPECT_EQ(QZUSB_Close(QZUSB_INVALID_HANDLE), 0);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
