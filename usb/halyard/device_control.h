// The two requests that Halyard sends to the device's driver.
#pragma once

namespace tavolin::halyard {

// Driver request codes: device type 0x22, buffered, any access; function 2 and 6.
constexpr unsigned long kClearErrorRequest = 0x220008;
constexpr unsigned long kCancelRequest = 0x220018;

// The one-byte input of both requests names the direction.
constexpr unsigned char kReadDirection = 0;
constexpr unsigned char kWriteDirection = 1;

// Issues `code` with the direction byte as its input: 1 when the driver carried the request
// out, 0 with errno set when not. Tests build Halyard with a scripted replacement of this file.
int DeviceControl(int handle, unsigned long code, unsigned char direction);

}  // namespace tavolin::halyard
