#include "usb/beacon/device_finder.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace tavolin::beacon {

namespace {

constexpr char kNodePrefix[] = "qzusb";

// Copies `found` with its NUL only when all of it fits: a cut path would name another file.
int StorePath(const std::string& found, char* path, int size) {
  if (found.size() >= static_cast<size_t>(size)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(path, found.c_str(), found.size() + 1);
  return 0;
}

}  // namespace

int FindDevice(const char* namedDevice, const char* directory, int index, char* path, int size) {
  if (path == nullptr || size <= 0 || index < 0) {
    errno = EINVAL;
    return -1;
  }
  if (namedDevice != nullptr && *namedDevice != '\0') {
    if (index != 0) {
      errno = ENODEV;
      return -1;
    }
    return StorePath(namedDevice, path, size);
  }

  DIR* dir = opendir(directory);
  if (dir == nullptr) return -1;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, kNodePrefix, sizeof kNodePrefix - 1) == 0) {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  // readdir gives no stable order; sorting makes "the first device" the same on every call.
  std::sort(names.begin(), names.end());
  if (static_cast<size_t>(index) >= names.size()) {
    errno = ENODEV;
    return -1;
  }
  std::string found = directory;
  if (found.empty() || found.back() != '/') found += '/';
  return StorePath(found + names[index], path, size);
}

}  // namespace tavolin::beacon
