// DeviceControl of the test build of Halyard: driver requests go to the scripted driver of the
// fake Beacon instead of ioctl.
#include "tests/usb/fake_beacon.h"
#include "usb/halyard/device_control.h"

namespace tavolin::halyard {

int DeviceControl(int handle, unsigned long code, unsigned char direction) {
  return test::fake_usb::IssueDriverRequest(handle, code, direction);
}

}  // namespace tavolin::halyard
