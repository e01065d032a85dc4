#include "app/port_choice.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

TEST(MatchPortItemTest, NamesByPrefixFromCom1AndPathsByThemselves) {
  const std::vector<std::string> items = {"USB",   "COM1",         "COM2",        "COM3", "COM4",
                                          "COM5",  "COM6",         "COM7",        "COM8", "COM9",
                                          "COM10", "/dev/ttyUSB0", "/dev/ttyACM1"};
  const std::pair<const char*, int> cases[] = {
      {"com1", 1},
      {"COM", 1},
      {"usb", 0},
      {"COM10", 10},
      {"/dev/ttyUSB0", 11},
      {"/dev/ttyACM1", 12},
      {"/dev/ttyUSB", -1},
      {"/dev", -1},
      {"LPT1", -1},
      {"", -1},
      {"/", -1},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(MatchPortItem(items, name), want) << name;
  EXPECT_EQ(MatchPortItem({}, "COM1"), -1);
}

TEST(SerialDevicePathsTest, OnlyUsbSerialAndModemDevicesSorted) {
  test::TempDir dev;
  for (const char* name : {"ttyUSB1", "ttyS0", "ttyACM0", "null", "ttyUSB0", "tty"})
    std::ofstream(dev.path() / name).put('x');
  const std::string root = dev.path().string();
  EXPECT_EQ(SerialDevicePaths(root),
            (std::vector<std::string>{root + "/ttyACM0", root + "/ttyUSB0", root + "/ttyUSB1"}));
  EXPECT_TRUE(SerialDevicePaths(root + "/missing").empty());
}

}  // namespace
}  // namespace tavolin
