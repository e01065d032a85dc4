#include "app/port_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

// The item a name chooses: a listed name as the list spells it, a path made absolute (the
// choice itself is link/port_name's, tested there).
TEST(PortItemTextTest, ListedNamesAsSpelledPathsMadeAbsolute) {
  const std::string here = std::filesystem::current_path().string();
  const std::pair<std::string, std::string> cases[] = {
      {"com1", "COM1"},
      {"u", "USB"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/./ttyACM1", "/dev/ttyACM1"},
      {"sim/hh", here + "/sim/hh"},
      {"./hh", here + "/hh"},
      {"LPT1", ""},
      {"", ""},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(PortItemText(name), want) << name;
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
