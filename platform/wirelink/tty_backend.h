// The Wirelink backend over a POSIX tty: the one behind the entry names unless a test installs
// another. Opens the device that DevicePathFor maps the port name to, exclusive (flock), raw
// 8N1 at 115200 baud (TAVOLIN_BAUD names another rate), non-blocking and never as the
// controlling terminal, so that a hang-up comes back as a result and not as a signal.
#pragma once

#include "platform/wirelink/wirelink.h"

namespace tavolin::wirelink {

const WirelinkBackend* TtyBackend();

}  // namespace tavolin::wirelink
