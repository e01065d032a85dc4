#include "usb/beacon/beacon.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "usb/beacon/device_finder.h"

extern "C" {

int QZEnumUsbA(int index, char* path, int size) {
  return tavolin::beacon::FindDevice(std::getenv("QZUSB_DEVICE"), "/dev", index, path, size);
}

int QZReadUsb(int handle, void* destination, uint32_t length, uint32_t* delivered) {
  ssize_t got;
  do {
    got = read(handle, destination, length);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return 0;
  if (delivered != nullptr) *delivered = static_cast<uint32_t>(got);
  return 1;
}

int QZWriteUsb(int handle, const void* source, uint32_t length, uint32_t* written) {
  // The caller learns only success or failure, so a partial write must not pass for success.
  const char* bytes = static_cast<const char*>(source);
  uint32_t done = 0;
  int result = 1;
  while (done < length) {
    ssize_t put = write(handle, bytes + done, length - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      result = 0;
      break;
    }
    if (put == 0) {  // no progress and no error: give up instead of spinning
      errno = EIO;
      result = 0;
      break;
    }
    done += static_cast<uint32_t>(put);
  }
  if (written != nullptr) *written = done;
  return result;
}
}
