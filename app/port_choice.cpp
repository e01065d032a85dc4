#include "app/port_choice.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace tavolin {

namespace {

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

int MatchPortItem(const std::vector<std::string>& items, const std::string& name) {
  if (name.empty() || items.empty()) return -1;
  const int count = static_cast<int>(items.size());
  if (name[0] == '/') {
    for (int i = 0; i < count; ++i) {
      if (items[static_cast<size_t>(i)] == name) return i;
    }
    return -1;
  }
  for (int k = 1; k <= count; ++k) {
    const int index = k % count;
    const std::string& item = items[static_cast<size_t>(index)];
    // Device paths added to the list are chosen by their path only.
    if (!item.empty() && item[0] != '/' && StartsWithIgnoringCase(item, name)) return index;
  }
  return -1;
}

std::vector<std::string> SerialDevicePaths(const std::string& devDir) {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(devDir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0)
      paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace tavolin
