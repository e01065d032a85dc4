#include "link/port_name.h"

#include <sys/stat.h>

#include <cctype>

namespace tavolin {

namespace {

bool BeginsIgnoringCase(const std::string& text, const std::string& start) {
  if (start.size() > text.size()) return false;
  for (size_t i = 0; i < start.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(start[i])) !=
        std::toupper(static_cast<unsigned char>(text[i]))) {
      return false;
    }
  }
  return true;
}

bool IsCharacterDevice(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace

PortChoice ChoosePort(const std::string& name) {
  PortChoice choice;
  if (name.empty()) return choice;
  if (name.find('/') != std::string::npos) {
    choice.kind = PortChoice::Kind::kPath;
    choice.name = name;
    return choice;
  }
  // "./": the devices' layer takes a name with a "/" as a path.
  if (IsCharacterDevice(name)) {
    choice.kind = PortChoice::Kind::kPath;
    choice.name = "./" + name;
    return choice;
  }
  const int count = static_cast<int>(kPortNames.size());
  for (int k = 1; k <= count; ++k) {
    const int index = k % count;  // COM1 ... COM10, then USB
    if (!BeginsIgnoringCase(kPortNames[static_cast<size_t>(index)], name)) continue;
    choice.kind = PortChoice::Kind::kListed;
    choice.name = kPortNames[static_cast<size_t>(index)];
    choice.listIndex = index;
    return choice;
  }
  return choice;
}

PortPathState CheckPortPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // A broken link or a name that is not there yet: the device may still come.
    return PortPathState::kMissing;
  }
  if (S_ISCHR(st.st_mode)) return PortPathState::kDevice;
  if (S_ISREG(st.st_mode)) return PortPathState::kPlainFile;
  if (S_ISDIR(st.st_mode)) return PortPathState::kFolder;
  return PortPathState::kOtherFile;
}

const char* PortPathRefusal(PortPathState state) {
  switch (state) {
    case PortPathState::kPlainFile:
      return "a plain file, not a device";
    case PortPathState::kFolder:
      return "a folder, not a device";
    case PortPathState::kOtherFile:
      return "not a device";
    case PortPathState::kDevice:
    case PortPathState::kMissing:
      break;
  }
  return "";
}

}  // namespace tavolin
