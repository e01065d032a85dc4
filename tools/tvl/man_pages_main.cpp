// tvl-man-pages: the build's writer of tvl(1) and of the pages tvl-NAME(1), one for each command,
// from the commands' entries (man_page.h). Run by packaging/CMakeLists.txt; not installed.
//   tvl-man-pages DIR VERSION DATE OVERVIEW
// OVERVIEW is the source of tvl(1); a page DIR holds of a command that is gone is removed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tools/tvl/commands.h"
#include "tools/tvl/man_page.h"

namespace {

namespace fs = std::filesystem;

bool WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "tvl-man-pages: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// Pages of commands that no longer exist, with their compressed copies.
void RemoveStalePages(const fs::path& dir, const std::set<std::string>& current) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    std::string name = entry.path().filename().string();
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0)
      name.resize(name.size() - 3);
    if (name.rfind("tvl-", 0) == 0 && current.count(name) == 0) fs::remove(entry.path(), error);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: tvl-man-pages DIR VERSION DATE OVERVIEW\n", stderr);
    return 2;
  }
  const fs::path dir = argv[1];
  const tavolin::tvl::ManPageTitle title{argv[2], argv[3]};
  std::ifstream in(argv[4], std::ios::binary);
  std::stringstream overview;
  overview << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "tvl-man-pages: cannot read %s\n", argv[4]);
    return 1;
  }
  std::error_code error;
  fs::create_directories(dir, error);
  std::set<std::string> current;
  bool ok = WriteFile(dir / "tvl.1", tavolin::tvl::OverviewManPage(overview.str()));
  for (const tavolin::tvl::Command* command : tavolin::tvl::Commands()) {
    const std::string name = tavolin::tvl::ManPageName(*command) + ".1";
    current.insert(name);
    ok = WriteFile(dir / name, tavolin::tvl::CommandManPage(*command, title)) && ok;
  }
  RemoveStalePages(dir, current);
  return ok ? 0 : 1;
}
