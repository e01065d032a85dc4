#include "link/port_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;
using Kind = PortChoice::Kind;

// Runs in a folder holding a device "hh" (a link to /dev/null, as the simulator's link is to its
// pty), a plain file "README", a folder "shelf" and a file named like a port, "com2".
class PortNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::create_symlink("/dev/null", dir_.path() / "hh");
    dir_.Write("README", "text\n");
    dir_.Write("com2", "text\n");
    fs::create_directory(dir_.path() / "shelf");
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(old_); }

  test::TempDir dir_;
  fs::path old_;
};

TEST_F(PortNameTest, ListedNamesByTheirBeginningPathsByASlashOrADeviceHere) {
  const struct {
    const char* name;
    Kind kind;
    const char* chosen;
    int listIndex;
  } cases[] = {
      {"COM1", Kind::kListed, "COM1", 1},
      {"com1", Kind::kListed, "COM1", 1},
      {"c", Kind::kListed, "COM1", 1},
      {"COM10", Kind::kListed, "COM10", 10},
      {"Com3", Kind::kListed, "COM3", 3},
      {"u", Kind::kListed, "USB", 0},
      {"usb", Kind::kListed, "USB", 0},
      // A plain file of a port's name is no device: the name stays the port's.
      {"com2", Kind::kListed, "COM2", 2},
      {"hh", Kind::kPath, "./hh", -1},
      {"./hh", Kind::kPath, "./hh", -1},
      {"/dev/ttyUSB0", Kind::kPath, "/dev/ttyUSB0", -1},
      {"sim/link", Kind::kPath, "sim/link", -1},
      // Any name with a slash is a path, whatever it names; the check comes when it is used.
      {"README/", Kind::kPath, "README/", -1},
      {"README", Kind::kNone, "", -1},
      {"shelf", Kind::kNone, "", -1},
      {"LPT1", Kind::kNone, "", -1},
      {"COM11", Kind::kNone, "", -1},
      {"USB0", Kind::kNone, "", -1},
      {"COM1 ", Kind::kNone, "", -1},
      {"", Kind::kNone, "", -1},
  };
  for (const auto& c : cases) {
    const PortChoice choice = ChoosePort(c.name);
    EXPECT_EQ(choice.kind, c.kind) << c.name;
    EXPECT_EQ(choice.name, c.chosen) << c.name;
    EXPECT_EQ(choice.listIndex, c.listIndex) << c.name;
  }
}

TEST_F(PortNameTest, APathIsADeviceMissingOrRefusedWithItsReason) {
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  fs::create_symlink("gone", "dangling");
  const struct {
    const char* path;
    PortPathState state;
    const char* refusal;
  } cases[] = {
      {"./hh", PortPathState::kDevice, ""},
      {"/dev/null", PortPathState::kDevice, ""},
      {"./absent", PortPathState::kMissing, ""},
      {"./dangling", PortPathState::kMissing, ""},  // the simulator's link before it is served
      {"./README", PortPathState::kPlainFile, "a plain file, not a device"},
      {"./shelf", PortPathState::kFolder, "a folder, not a device"},
      {"./pipe", PortPathState::kOtherFile, "not a device"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckPortPath(c.path), c.state) << c.path;
    EXPECT_STREQ(PortPathRefusal(c.state), c.refusal) << c.path;
  }
}

}  // namespace
}  // namespace tavolin
