// Beacon: how it finds the device node, and its raw reads and writes on a descriptor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/temp_dir.h"
#include "usb/beacon/beacon.h"
#include "usb/beacon/device_finder.h"

namespace {

using tavolin::beacon::FindDevice;

// Size of the whole buffer, terminator included, so the longest path that fits has 259 characters.
constexpr int kPathSize = 260;

// error is errno right after the call, 0 if the call did not set it. path is filled only on
// success and stays empty otherwise.
struct Found {
  int result;
  int error;
  std::string path;
  bool guardIntact;
};

// Runs FindDevice on a buffer of `size` bytes followed by guard bytes that must stay untouched.
Found Find(const char* named, const std::string& dir, int index, int size = kPathSize) {
  // The guard begins at offset size, so with size 0 a single written byte already shows.
  std::string buffer(static_cast<size_t>(size) + 16, '#');
  errno = 0;
  int result = FindDevice(named, dir.c_str(), index, buffer.data(), size);
  // The search starts at size and passes over the part that FindDevice may write to.
  Found f{result, errno, {}, buffer.find_first_not_of('#', size) == std::string::npos};
  if (result >= 0) f.path = buffer.c_str();
  return f;
}

class DeviceFinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dev_ = dir_.path().string() + "/dev";
    // Created out of order, so the finder cannot rely on the order of creation. ttyS0 and xqzusb
    // must be passed over; the latter has the prefix, but not at its start.
    for (const char* name : {"qzusb1", "ttyS0", "qzusb0", "qzusb10", "xqzusb"}) {
      dir_.Write("dev/" + std::string(name), "");
    }
    // A folder that exists but has no matching node, to tell ENODEV from the ENOENT of a missing
    // folder.
    dir_.Write("empty/other", "");
  }
  tavolin::test::TempDir dir_;
  std::string dev_;
};

// The index counts places in the sorted list, not the number in the name: index 2 gives qzusb10. A
// folder given with a trailing slash must not yield a double one.
TEST_F(DeviceFinderTest, PicksQzusbNodesInByteOrder) {
  const struct {
    int index;
    const char* node;
  } cases[] = {{0, "qzusb0"}, {1, "qzusb1"}, {2, "qzusb10"}};
  for (const auto& c : cases) {
    Found f = Find(nullptr, dev_, c.index);
    EXPECT_EQ(f.result, 0);
    EXPECT_EQ(f.path, dev_ + "/" + c.node);
  }
  EXPECT_EQ(Find(nullptr, dev_ + "/", 0).path, dev_ + "/qzusb0");
  EXPECT_EQ(Find("", dev_, 0).path, dev_ + "/qzusb0") << "an empty QZUSB_DEVICE counts as unset";
}

// The named path does not exist here and is still returned, so it is not checked. It counts as the
// one device there is, which leaves nothing for index 1.
TEST_F(DeviceFinderTest, NamedDeviceIsTakenAsItStands) {
  Found f = Find("/somewhere/else", dev_, 0);
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(f.path, "/somewhere/else");
  Found second = Find("/somewhere/else", dev_, 1);
  EXPECT_LT(second.result, 0);
  EXPECT_EQ(second.error, ENODEV);
}

// SetUp makes three matching nodes, so index 3 is the first one past the end.
TEST_F(DeviceFinderTest, NoDeviceIsANegativeResultWithTheReason) {
  const struct {
    const char* name;
    std::string dir;
    int index;
    int size;
    int error;
  } cases[] = {
      {"no qzusb node", dir_.path().string() + "/empty", 0, kPathSize, ENODEV},
      {"index past the last", dev_, 3, kPathSize, ENODEV},
      {"folder missing", dir_.path().string() + "/absent", 0, kPathSize, ENOENT},
      {"negative index", dev_, -1, kPathSize, EINVAL},
      {"no room at all", dev_, 0, 0, EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Found f = Find(nullptr, c.dir, c.index, c.size);
    EXPECT_LT(f.result, 0);
    EXPECT_EQ(f.error, c.error);
    EXPECT_TRUE(f.guardIntact);
  }
}

TEST_F(DeviceFinderTest, PathMustFitWholeWithItsTerminator) {
  // 259 characters and the terminator fill the 260 bytes exactly; the loop below starts one
  // character longer.
  std::string fits(kPathSize - 1, 'p');
  Found f = Find(fits.c_str(), dev_, 0);
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(f.path, fits);
  EXPECT_TRUE(f.guardIntact);

  for (size_t length : {size_t{kPathSize}, size_t{kPathSize + 50}}) {
    std::string tooLong(length, 'p');
    Found g = Find(tooLong.c_str(), dev_, 0);
    EXPECT_LT(g.result, 0);
    EXPECT_EQ(g.error, ENAMETOOLONG);
    EXPECT_TRUE(g.guardIntact);
  }

  // The same rule for a node found in the folder: a small buffer is refused, not overrun.
  Found small = Find(nullptr, dev_, 0, static_cast<int>(dev_.size() + 7));
  EXPECT_LT(small.result, 0);
  EXPECT_EQ(small.error, ENAMETOOLONG);
  EXPECT_TRUE(small.guardIntact);
  EXPECT_EQ(Find(nullptr, dev_, 0, static_cast<int>(dev_.size() + 8)).path, dev_ + "/qzusb0");
}

TEST(BeaconTest, EnumUsesQzusbDevice) {
  setenv("QZUSB_DEVICE", "/tmp/some-node", 1);
  char path[kPathSize];
  EXPECT_EQ(QZEnumUsbA(0, path, kPathSize), 0);
  EXPECT_STREQ(path, "/tmp/some-node");
  // The variable belongs to the whole process and would otherwise still be set for tests run after
  // this one.
  unsetenv("QZUSB_DEVICE");
}

TEST(BeaconTest, ReadAndWriteMoveBytesOverTheDescriptor) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  uint32_t count = 0;
  EXPECT_EQ(QZWriteUsb(pipeEnds[1], "hello", 5, &count), 1);
  EXPECT_EQ(count, 5u);

  char buffer[64];
  EXPECT_EQ(QZReadUsb(pipeEnds[0], buffer, 3, &count), 1);
  // The string is built from count, since a read puts no terminator into the buffer.
  EXPECT_EQ(std::string(buffer, count), "hel");
  // A read delivers what is there, not the length asked.
  EXPECT_EQ(QZReadUsb(pipeEnds[0], buffer, sizeof buffer, &count), 1);
  EXPECT_EQ(std::string(buffer, count), "lo");

  // With the write end closed, the empty pipe reports its end; with it open, the next read would
  // block.
  close(pipeEnds[1]);
  // A value that no read here gives, so the 0 below must have been stored by the call. The end of
  // the data is thus a success with count 0, not a failure.
  count = 99;
  EXPECT_EQ(QZReadUsb(pipeEnds[0], buffer, sizeof buffer, &count), 1);
  EXPECT_EQ(count, 0u);
  close(pipeEnds[0]);
}

TEST(BeaconTest, FailuresAreZeroWithErrnoAndLeaveTheCountAlone) {
  int closedEnds[2];
  ASSERT_EQ(pipe(closedEnds), 0);
  // Nothing may open a descriptor between these closes and the calls below, or the numbers could
  // become valid again and EBADF would not come.
  close(closedEnds[0]);
  close(closedEnds[1]);
  char buffer[8] = {};
  // The failed read must leave this 77 in place, while the failed write sets the count to 0.
  uint32_t count = 77;
  errno = 0;
  EXPECT_EQ(QZReadUsb(closedEnds[0], buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(count, 77u);
  errno = 0;
  EXPECT_EQ(QZWriteUsb(closedEnds[1], buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(count, 0u) << "nothing was written";
}

}  // namespace
