// Halyard's read path against a Beacon that reports more bytes than it was asked for, a case
// that tests/fuzz/halyard_read_fuzz.cpp found: the staging buffer was then handed out past its
// 64 bytes, and a direct read passed the count on to a caller whose buffer holds fewer.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "usb/beacon/beacon.h"
#include "usb/halyard/device_control.h"
#include "usb/halyard/halyard.h"

namespace {

std::string g_devicePath;
// Per device read: the count Beacon reports on top of what it was asked for.
std::deque<uint32_t> g_overstatement;
uint8_t g_next = 0;

}  // namespace

extern "C" {

int QZEnumUsbA(int index, char* path, int size) {
  if (index != 0 || g_devicePath.size() + 1 > static_cast<size_t>(size)) {
    errno = ENODEV;
    return -1;
  }
  std::memcpy(path, g_devicePath.c_str(), g_devicePath.size() + 1);
  return 0;
}

// Fills all of `length` and reports `length` plus the overstatement.
int QZReadUsb(int, void* destination, uint32_t length, uint32_t* delivered) {
  auto* out = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < length; ++i) out[i] = g_next++;
  uint32_t extra = 0;
  if (!g_overstatement.empty()) {
    extra = g_overstatement.front();
    g_overstatement.pop_front();
  }
  *delivered = length + extra;
  return 1;
}

int QZWriteUsb(int, const void*, uint32_t length, uint32_t* written) {
  *written = length;
  return 1;
}
}

namespace tavolin::halyard {
int DeviceControl(int, unsigned long, unsigned char) {
  return 1;
}
}  // namespace tavolin::halyard

namespace {

class OverstatingBeacon : public ::testing::Test {
 protected:
  void SetUp() override {
    g_devicePath = dir_.Write("qzusb0", "");
    g_overstatement.clear();
    g_next = 0;
    handle_ = QZUSB_Open(0);
    ASSERT_NE(handle_, QZUSB_INVALID_HANDLE);
  }
  void TearDown() override { QZUSB_Close(handle_); }

  tavolin::test::TempDir dir_;
  int handle_ = QZUSB_INVALID_HANDLE;
};

struct Case {
  const char* what;
  uint32_t overstatement;
  std::vector<uint32_t> reads;  // lengths asked for, one after another
};

// The fuzzer's case was a staging read reported as 65 bytes; the larger ones stand for a
// Beacon that reports garbage.
TEST_F(OverstatingBeacon, ReadsNeverReportMoreThanAskedNorHandOutPastTheStagingBuffer) {
  const Case cases[] = {
      {"staging read of 65", 1, {10, 100, 100}},
      {"staging read of 4 GiB - 1", 0xFFFFFFFF - 64, {1, 63, 64}},
      {"direct read of one more", 1, {64, 200}},
      {"direct read of 1000 more", 1000, {300, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QZUSB_Close(handle_);
    handle_ = QZUSB_Open(0);
    ASSERT_NE(handle_, QZUSB_INVALID_HANDLE);
    g_next = 0;
    g_overstatement.assign(1, c.overstatement);
    std::vector<uint8_t> received;
    for (uint32_t wanted : c.reads) {
      // Exactly as large as asked: AddressSanitizer sees a byte too many.
      std::vector<uint8_t> buffer(wanted);
      uint32_t delivered = 0;
      ASSERT_EQ(QZUSB_Read(handle_, buffer.data(), wanted, &delivered), 1);
      ASSERT_LE(delivered, wanted);
      received.insert(received.end(), buffer.begin(), buffer.begin() + delivered);
    }
    // The bytes arrive in the device's order, none twice: 0, 1, 2, ...
    for (size_t i = 0; i < received.size(); ++i) {
      ASSERT_EQ(received[i], static_cast<uint8_t>(i)) << i;
    }
  }
}

}  // namespace
