#include "usb/halyard/device_control.h"

#include <sys/ioctl.h>

namespace tavolin::halyard {

int DeviceControl(int handle, unsigned long code, unsigned char direction) {
  // The driver completes the request inside ioctl, so its return value is the outcome. Any error
  // is a failure, ENOTTY too: the handle is then not the driver's device at all.
  return ioctl(handle, code, &direction) == -1 ? 0 : 1;
}

}  // namespace tavolin::halyard
