// Which port a name given by a person stands for: the one rule of the window and of tvl send,
// with the names of the port list.
#pragma once

#include <array>
#include <string>

namespace tavolin {

// The port list's named items, in this order, not sorted.
inline constexpr std::array<const char*, 11> kPortNames = {
    "USB", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10"};

// What a name chooses: one of kPortNames, or the path of a device.
struct PortChoice {
  enum class Kind { kNone, kListed, kPath };
  Kind kind = Kind::kNone;
  // The listed name as kPortNames spells it, or the path (a bare name as "./NAME").
  std::string name;
  int listIndex = -1;  // in kPortNames, for kListed

  bool IsPath() const { return kind == Kind::kPath; }
  bool operator==(const PortChoice&) const = default;
};

// A name holding "/" is a path, and so is a bare name that is a character device in the working
// directory now (the simulator's "ready hh"); any other name chooses the first of COM1 ... COM10
// and then USB that begins with it, ignoring case ("c" and "com" give COM1, "u" USB). An empty
// name and one that begins no listed name choose nothing.
PortChoice ChoosePort(const std::string& name);

// What a path chosen as a port names now. A device is opened; a missing one is waited for (a
// cable may be plugged in); anything else never becomes a port, so it is refused at once.
enum class PortPathState { kDevice, kMissing, kPlainFile, kFolder, kOtherFile };
PortPathState CheckPortPath(const std::string& path);

// Why a path in that state is no port ("a plain file, not a device"), for messages; "" for a
// device or a missing path.
const char* PortPathRefusal(PortPathState state);

}  // namespace tavolin
