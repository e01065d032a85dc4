#include "app/port_choice.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tavolin {

std::string PortItemText(const std::string& name) {
  const PortChoice choice = ChoosePort(name);
  if (!choice.IsPath()) return choice.name;
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(choice.name, error);
  return error ? choice.name : full.lexically_normal().string();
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
