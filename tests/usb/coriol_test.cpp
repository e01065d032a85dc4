// The shipped libcoriol.so, loaded the way a host loads it: dlopen and dlsym. This program
// already holds the scripted Halyard under the soname libhalyard.so, so Coriol binds to it and
// its calls can be watched in the fake Beacon.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/usb/fake_beacon.h"
#include "usb/halyard/device_control.h"
#include "usb/halyard/halyard.h"

namespace {

namespace fake = tavolin::test::fake_usb;
using tavolin::halyard::kClearErrorRequest;

// dlsym returns untyped addresses, so these signatures are kept in step with the exported
// functions by hand; a wrong one would still compile and load.
struct Coriol {
  int (*Open)();
  int (*Close)(int);
  int (*Read)(int, void*, uint32_t, uint32_t*);
  int (*Write)(int, const void*, uint32_t);
  int (*CancelRead)(int);
  int (*CancelWrite)(int);
  int (*ClearError)(int);
};

// F is deduced as the function type of the field passed in, so the cast follows the declaration in
// Coriol. A failed assertion returns from Find only and SetUp goes on to the next name, but the
// fatal failure still keeps the test body from running.
template <typename F>
void Find(void* library, const char* name, F*& entry) {
  entry = reinterpret_cast<F*>(dlsym(library, name));
  ASSERT_NE(entry, nullptr) << name << ": " << dlerror();
}

class CoriolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    library_ = dlopen(CORIOL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    Find(library_, "QZUSBOpen", coriol_.Open);
    Find(library_, "QZUSBClose", coriol_.Close);
    Find(library_, "QZUSBRead", coriol_.Read);
    Find(library_, "QZUSBWrite", coriol_.Write);
    Find(library_, "QZUSBCancelRead", coriol_.CancelRead);
    Find(library_, "QZUSBCancelWrite", coriol_.CancelWrite);
    Find(library_, "QZUSBClearError", coriol_.ClearError);
  }
  // A test that stops at an assertion can leave the reader waiting inside the fake, so it is
  // released before the join, which would otherwise not return. The library is closed last because
  // the reader runs its code.
  void TearDown() override {
    fake::ReleaseBlocked();
    if (reader_.joinable()) reader_.join();
    if (library_ != nullptr) dlclose(library_);
  }

  tavolin::test::TempDir dir_;
  void* library_ = nullptr;
  Coriol coriol_{};
  std::thread reader_;
};

TEST_F(CoriolTest, LoadingAndUnloadingDoNoWork) {
  ASSERT_EQ(dlclose(library_), 0);
  // Keeps TearDown from closing the library a second time.
  library_ = nullptr;
  EXPECT_TRUE(fake::EnumCalls().empty());
  EXPECT_TRUE(fake::Reads().empty());
  EXPECT_TRUE(fake::Writes().empty());
  EXPECT_TRUE(fake::DriverRequests().empty());
}

// The same situations through QZUSB_Open and QZUSBOpen: the same outcome, and the same question
// to Beacon.
TEST_F(CoriolTest, OpenOpensLikeHalyard) {
  struct Outcome {
    bool opened;
    int error;
  };
  std::string device = dir_.Write("qzusb0", "");
  int holder = QZUSB_INVALID_HANDLE;
  const struct {
    const char* name;
    std::string path;
    bool held;
  } situations[] = {
      {"present", device, false},
      {"none", "", false},
      {"missing", dir_.path().string() + "/absent", false},
      {"held by another opener", device, true},
  };
  for (const auto& s : situations) {
    SCOPED_TRACE(s.name);
    // Empties the call list, so the count below covers this situation alone.
    fake::Reset();
    fake::SetDevicePath(s.path);
    if (s.held) holder = QZUSB_Open(0);
    Outcome outcomes[2];
    // Round 0 goes through Halyard directly, round 1 through Coriol. A handle is closed within its
    // round, or its lock on the file would make the next opening fail.
    for (int through = 0; through < 2; ++through) {
      errno = 0;
      int handle = through == 0 ? QZUSB_Open(0) : coriol_.Open();
      outcomes[through] = {handle != QZUSB_INVALID_HANDLE, errno};
      if (handle != QZUSB_INVALID_HANDLE) {
        EXPECT_EQ(QZUSB_Close(handle), 1);
      }
    }
    EXPECT_EQ(outcomes[1].opened, outcomes[0].opened);
    if (!outcomes[0].opened) {
      EXPECT_EQ(outcomes[1].error, outcomes[0].error);
    }
    if (holder != QZUSB_INVALID_HANDLE) QZUSB_Close(holder);
    holder = QZUSB_INVALID_HANDLE;

    auto calls = fake::EnumCalls();
    // Two rounds ask Beacon twice, and the holder's opening adds a third call. The last call is
    // Coriol's and the first came straight from Halyard, so comparing the two compares their
    // questions.
    ASSERT_EQ(calls.size(), s.held ? 3u : 2u) << "Coriol did not reach the scripted Halyard";
    EXPECT_EQ(calls.back().index, calls.front().index);
    EXPECT_EQ(calls.back().size, calls.front().size);
  }
}

TEST_F(CoriolTest, BusyReadReportsZeroAndEbusy) {
  fake::SetDevicePath(dir_.Write("qzusb0", ""));
  int handle = coriol_.Open();
  ASSERT_NE(handle, QZUSB_INVALID_HANDLE);
  fake::ScriptRead({.bytes = std::string(100, 'x'), .blocks = true});
  int firstResult = -1;
  reader_ = std::thread([&] {
    char buffer[100];
    uint32_t delivered = 0;
    firstResult = coriol_.Read(handle, buffer, sizeof buffer, &delivered);
  });
  // Until the first read is inside the fake, the second could overtake it, take the blocking step
  // and hang the test.
  ASSERT_TRUE(fake::WaitUntilBlocked());

  char buffer[100];
  uint32_t delivered = 0;
  errno = 0;
  EXPECT_EQ(coriol_.Read(handle, buffer, sizeof buffer, &delivered), 0);
  EXPECT_EQ(errno, EBUSY);

  fake::ReleaseBlocked();
  reader_.join();
  EXPECT_EQ(firstResult, 1);
  EXPECT_EQ(coriol_.Close(handle), 1);
}

TEST_F(CoriolTest, ForwardsArgumentsResultsAndErrno) {
  fake::SetDevicePath(dir_.Write("qzusb0", ""));
  int handle = coriol_.Open();
  ASSERT_NE(handle, QZUSB_INVALID_HANDLE);

  // A 7 coming back shows that Beacon's result is passed on and not reduced to 1.
  fake::ScriptWrite({.result = 7});
  EXPECT_EQ(coriol_.Write(handle, "abc", 3), 7);
  EXPECT_EQ(fake::Writes(), std::vector<std::string>{"abc"});

  // A read of 10 is below 64, so Halyard asks the device for 64 bytes, hands out 10 and keeps 54
  // staged.
  fake::ScriptRead({.bytes = std::string(64, 'r')});
  char buffer[10];
  uint32_t delivered = 0;
  EXPECT_EQ(coriol_.Read(handle, buffer, sizeof buffer, &delivered), 1);
  EXPECT_EQ(delivered, 10u);
  EXPECT_EQ(fake::Reads().at(0).length, 64u);

  fake::ScriptWrite({.error = ENOSPC});
  errno = 0;
  EXPECT_EQ(coriol_.Write(handle, "d", 1), 0);
  EXPECT_EQ(errno, ENOSPC);

  // Direction 1 is writing. The request for reading, direction 0, goes first and succeeds, so
  // ClearError sends two requests before it returns 0; the cancels below must leave that count at
  // 2.
  fake::FailDriverRequest(kClearErrorRequest, 1, EPROTO);
  errno = 0;
  EXPECT_EQ(coriol_.ClearError(handle), 0);
  EXPECT_EQ(errno, EPROTO);

  EXPECT_EQ(coriol_.CancelRead(handle), 1);
  EXPECT_EQ(coriol_.CancelWrite(handle), 1);
  EXPECT_EQ(fake::DriverRequests().size(), 2u) << "cancelling without a transfer sent requests";

  EXPECT_EQ(coriol_.Close(handle), 1);
  errno = 0;
  EXPECT_EQ(coriol_.Close(handle), 0);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
