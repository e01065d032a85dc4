#include "usb/halyard/halyard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "usb/beacon/beacon.h"
#include "usb/halyard/device_control.h"

using tavolin::halyard::DeviceControl;
using tavolin::halyard::kCancelRequest;
using tavolin::halyard::kClearErrorRequest;
using tavolin::halyard::kReadDirection;
using tavolin::halyard::kWriteDirection;

namespace {

// No device read is shorter than this: short requests are served through the staging buffer.
constexpr uint32_t kStagingSize = 64;
// The size of the path buffer that Beacon fills.
constexpr int kPathSize = 260;

// Process-wide state, reset by QZUSB_Open. The staging buffer and its counts belong to the
// reading direction: apart from QZUSB_Open, only the caller that holds readBusy touches them.
unsigned char stagingBuffer[kStagingSize];
uint32_t stagedTotal = 0;  // bytes the last staging read delivered
uint32_t stagedLeft = 0;   // of those, not yet handed out; the next is at stagedTotal - stagedLeft
std::atomic<bool> readBusy{false};
std::atomic<bool> writeBusy{false};

// Testing and setting a busy flag is one step, so that of two callers exactly one wins. The
// acquire/release pair also hands the staging state from one reader to the next.
bool Claim(std::atomic<bool>& busy) {
  return !busy.exchange(true, std::memory_order_acquire);
}
void Release(std::atomic<bool>& busy) {
  busy.store(false, std::memory_order_release);
}

uint32_t TakeStaged(void* buffer, uint32_t wanted) {
  uint32_t count = wanted < stagedLeft ? wanted : stagedLeft;
  if (count != 0) std::memcpy(buffer, stagingBuffer + (stagedTotal - stagedLeft), count);
  stagedLeft -= count;
  if (stagedLeft == 0) stagedTotal = 0;
  return count;
}

void PauseMilliseconds(long ms) {
  timespec left{0, ms * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

int QZUSB_Open(int /*unused*/) {
  stagedTotal = 0;
  stagedLeft = 0;
  writeBusy.store(false, std::memory_order_release);
  readBusy.store(false, std::memory_order_release);

  char path[kPathSize];
  if (QZEnumUsbA(0, path, kPathSize) < 0) return QZUSB_INVALID_HANDLE;
  path[kPathSize - 1] = '\0';

  // Not shared: the descriptor is not inherited by child processes, and the exclusive lock turns
  // a second opener away with EWOULDBLOCK, as flock reports it (EBUSY stays the sign of a
  // transfer in progress). O_NOCTTY: a tty node never becomes the caller's controlling terminal,
  // so a hang-up of the line is an error result, not a SIGHUP.
  int handle = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) return QZUSB_INVALID_HANDLE;
  if (flock(handle, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(handle);
    errno = error;
    return QZUSB_INVALID_HANDLE;
  }
  return handle;
}

int QZUSB_Close(int handle) {
  readBusy.store(false, std::memory_order_release);
  writeBusy.store(false, std::memory_order_release);
  return close(handle) == 0 ? 1 : 0;
}

int QZUSB_Read(int handle, void* buffer, uint32_t wanted, uint32_t* delivered) {
  // Handing out staged bytes takes the flag as well, so that two readers never take the same
  // bytes; a reader that finds it taken is turned away, whatever the other one is doing.
  if (!Claim(readBusy)) {
    errno = EBUSY;
    return 0;
  }
  int result;
  if (stagedLeft != 0) {
    *delivered = TakeStaged(buffer, wanted);
    result = 1;
  } else if (wanted >= kStagingSize) {
    result = QZReadUsb(handle, buffer, wanted, delivered);
    // No read fills more than its buffer: a larger count from Beacon is not believed.
    if (result != 0 && *delivered > wanted) *delivered = wanted;
  } else {
    result = QZReadUsb(handle, stagingBuffer, kStagingSize, &stagedTotal);
    if (result != 0) {
      // Handing out reads the staging buffer up to stagedTotal, so it must not pass its end.
      if (stagedTotal > kStagingSize) stagedTotal = kStagingSize;
      stagedLeft = stagedTotal;
      *delivered = TakeStaged(buffer, wanted);
    }
  }
  Release(readBusy);
  return result;
}

int QZUSB_Write(int handle, const void* source, uint32_t length) {
  if (!Claim(writeBusy)) {
    errno = EBUSY;
    return 0;
  }
  uint32_t written = 0;  // Beacon reports it; the result alone tells the caller
  int result = QZWriteUsb(handle, source, length, &written);
  Release(writeBusy);
  return result;
}

int QZUSB_CancelRead(int handle) {
  if (readBusy.load(std::memory_order_acquire)) {
    DeviceControl(handle, kCancelRequest, kReadDirection);
  }
  return 1;
}

int QZUSB_CancelWrite(int handle) {
  if (writeBusy.load(std::memory_order_acquire)) {
    DeviceControl(handle, kCancelRequest, kWriteDirection);
  }
  return 1;
}

int QZUSB_ClearError(int handle) {
  // The driver wants these pauses around clearing its error state.
  PauseMilliseconds(10);
  int result = 1;
  if (!readBusy.load(std::memory_order_acquire)) {
    PauseMilliseconds(10);
    result = DeviceControl(handle, kClearErrorRequest, kReadDirection);
    if (result == 0) return 0;
  }
  if (!writeBusy.load(std::memory_order_acquire)) {
    result = DeviceControl(handle, kClearErrorRequest, kWriteDirection);
    if (result == 0) return 0;
  }
  PauseMilliseconds(10);
  return result;
}
