// The port list's item a name chooses, and the serial devices there are to choose.
#pragma once

#include <string>
#include <vector>

#include "link/port_name.h"

namespace tavolin {

// The text of the port list's item that `name` chooses by the port rule (link/port_name.h): a
// listed name as the list spells it ("com" gives "COM1"), a path made absolute, so that the
// item still names its device when it is used from another folder; "" when it chooses none.
std::string PortItemText(const std::string& name);

// The device files of USB serial adapters and modems in `devDir` now (ttyUSB*, ttyACM*), as
// full paths, sorted.
std::vector<std::string> SerialDevicePaths(const std::string& devDir = "/dev");

}  // namespace tavolin
