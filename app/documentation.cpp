#include "app/documentation.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <system_error>

namespace tavolin {

std::string DocumentationFolder(const std::string& executable) {
  namespace fs = std::filesystem;
  const fs::path program(executable);
  if (!program.has_parent_path()) return {};
  const fs::path docs = program.parent_path().parent_path() / "share" / "doc" / "tavolin" / "docs";
  std::error_code error;
  if (!fs::is_regular_file(docs / "window.md", error)) return {};
  // Through the build tree's link, the source tree.
  const fs::path real = fs::weakly_canonical(docs, error);
  return (error ? docs : real).parent_path().lexically_normal().string();
}

std::string DocumentationFolder() {
  std::array<char, 4096> buffer;
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? DocumentationFolder(std::string(buffer.data(), static_cast<size_t>(n)))
               : std::string();
}

}  // namespace tavolin
