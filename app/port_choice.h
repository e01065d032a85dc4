// Which item of the port list a name chooses, and the serial devices there are to choose.
#pragma once

#include <string>
#include <vector>

namespace tavolin {

// The index in `items` that `name` chooses: a device path ("/...") its own item, or -1 when it
// has none yet; any other name the first item from "COM1" through "COM10" and then "USB"
// (items 1, 2, ..., then 0) whose text begins with it, ignoring case. -1 when nothing matches.
int MatchPortItem(const std::vector<std::string>& items, const std::string& name);

// The device files of USB serial adapters and modems in `devDir` now (ttyUSB*, ttyACM*), as
// full paths, sorted.
std::vector<std::string> SerialDevicePaths(const std::string& devDir = "/dev");

}  // namespace tavolin
