// Halyard's read path against a fuzzed Beacon: the input decides what each device read
// delivers (how many bytes, or a failure with its errno) and the lengths the caller asks for,
// mixed with writes, cancels and clearing the error state. Halyard's source is compiled into
// this target with the Beacon and driver below in place of the real ones.
//
// Input: after an opening, operations until the input ends, each an operation byte and its
// arguments:
//   0 open again; 1 read (2-byte length wanted); 2 write (1-byte length); 3 cancel read and write;
//   4 clear error; 5 close.
// Beacon's deliveries come from a second stream at the end of the input: its length is the
// last byte times 4. Each device read takes a step byte: 0xFF fails (errno EIO), 0xFE delivers
// the length asked for but reports one byte more (a misbehaving Beacon), else the count is
// step * length / 254; bit masks from the input fill the bytes. Checks: a read never reports
// more than was asked, and the bytes the caller gets are exactly, in order, those the device
// delivered.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "usb/beacon/beacon.h"
#include "usb/halyard/device_control.h"
#include "usb/halyard/halyard.h"

using namespace tavolin::fuzz;

namespace {

struct Device {
  const uint8_t* steps = nullptr;
  size_t stepCount = 0;
  size_t nextStep = 0;
  uint8_t fill = 0;
  std::string path;
  Bytes delivered;  // every byte the device handed out, in order
  bool driverFails = false;
} g_device;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

uint8_t NextStep() {
  if (g_device.nextStep >= g_device.stepCount) return 0;  // an idle device: 0 bytes
  return g_device.steps[g_device.nextStep++];
}

}  // namespace

extern "C" {

int QZEnumUsbA(int index, char* path, int size) {
  if (index != 0 || size <= 0 || g_device.path.size() + 1 > static_cast<size_t>(size)) {
    errno = ENODEV;
    return -1;
  }
  std::memcpy(path, g_device.path.c_str(), g_device.path.size() + 1);
  return 0;
}

int QZReadUsb(int, void* destination, uint32_t length, uint32_t* delivered) {
  const uint8_t step = NextStep();
  if (step == 0xFF) {
    errno = EIO;
    return 0;
  }
  // 0xFE: a Beacon that reports one byte more than it was asked for (and wrote).
  const bool overstated = step == 0xFE;
  const uint32_t count = overstated ? length : static_cast<uint32_t>(uint64_t{step} * length / 254);
  auto* out = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i) {
    out[i] = static_cast<uint8_t>(g_device.fill + i);
    g_device.delivered.push_back(out[i]);
  }
  g_device.fill = static_cast<uint8_t>(g_device.fill + 37);
  *delivered = overstated ? length + 1 : count;
  return 1;
}

int QZWriteUsb(int, const void*, uint32_t length, uint32_t* written) {
  *written = length;
  return 1;
}

// The pauses that clearing the error state makes for the driver take no time here: this
// program's own nanosleep stands in for the C library's.
int nanosleep(const struct timespec*, struct timespec*) {
  return 0;
}
}

namespace tavolin::halyard {
int DeviceControl(int, unsigned long, unsigned char) {
  if (g_device.driverFails) {
    errno = EIO;
    return 0;
  }
  return 1;
}
}  // namespace tavolin::halyard

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MaybeWriteSeeds([](const auto& seed) {
    // Open, short reads through the staging buffer, a long read, a failed read, close; device
    // steps: full, half, failure, full.
    Bytes ops = {0, 1, 10, 0, 1, 100, 0, 1, 64, 0, 1, 1, 0, 2, 5, 3, 1, 200, 1, 5};
    Bytes steps = {254, 127, 0xFF, 254};
    Append(ops, steps);
    ops.push_back(1);  // one group of four steps
    seed(ops);
    Bytes many = {0};
    for (int i = 0; i < 30; ++i) many.push_back(1), AppendLe16(many, static_cast<uint16_t>(i * 7));
    many.push_back(4);
    for (int i = 0; i < 16; ++i) many.push_back(static_cast<uint8_t>(i * 17));
    many.push_back(4);
    seed(many);
  });
  g_device.path = (ScratchDir() / "qzusb0").string();
  WriteFile(g_device.path, Bytes{});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t stepBytes = std::min<size_t>(size - 1, size_t{data[size - 1]} * 4);
  const size_t opBytes = size - 1 - stepBytes;
  g_device = Device{data + opBytes, stepBytes, 0, 0, g_device.path, {}, false};

  InputReader in(data, opBytes);
  // Every input starts on a freshly opened device: the staging state is process-wide.
  int handle = QZUSB_Open(0);
  if (handle == QZUSB_INVALID_HANDLE) Fail("the device did not open");
  Bytes received;
  while (in.Left() > 0) {
    switch (in.U8() % 6) {
      case 0:
        if (handle != QZUSB_INVALID_HANDLE) QZUSB_Close(handle);
        handle = QZUSB_Open(0);
        if (handle == QZUSB_INVALID_HANDLE) Fail("the device did not open");
        // Opening forgets what was staged: those bytes are gone for the caller.
        received = g_device.delivered;
        break;
      case 1: {
        const uint32_t wanted = in.U16() % 4097;
        // Exactly as large as asked, so that a byte too many is seen at once.
        Bytes buffer(wanted);
        uint32_t delivered = 0xDEADBEEF;
        const int result = QZUSB_Read(handle, buffer.data(), wanted, &delivered);
        if (result == 0) {
          if (delivered != 0xDEADBEEF) Fail("a failed read reported a length");
          break;
        }
        if (delivered > wanted) Fail("a read delivered more than was asked");
        received.insert(received.end(), buffer.begin(), buffer.begin() + delivered);
        if (received.size() > g_device.delivered.size() ||
            !std::equal(received.begin(), received.end(), g_device.delivered.begin())) {
          Fail("the bytes read are not those the device delivered, in order");
        }
        break;
      }
      case 2: {
        Bytes bytes(in.U8(), 0x5A);
        QZUSB_Write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()));
        break;
      }
      case 3:
        QZUSB_CancelRead(handle);
        QZUSB_CancelWrite(handle);
        break;
      case 4:
        g_device.driverFails = in.Bool();
        QZUSB_ClearError(handle);
        break;
      default:
        if (handle != QZUSB_INVALID_HANDLE) QZUSB_Close(handle);
        handle = QZUSB_INVALID_HANDLE;
        break;
    }
  }
  if (handle != QZUSB_INVALID_HANDLE) QZUSB_Close(handle);
  return 0;
}
