#include "app/documentation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;

// An installation names its share/doc/tavolin; the build tree, whose share/doc/tavolin links
// to the source, names the source; a program with no documentation beside it names none.
TEST(DocumentationFolderTest, TheInstallationsFolderOrTheSourceBehindTheBuildTreesLink) {
  test::TempDir root;
  const fs::path installed = root.path() / "opt";
  fs::create_directories(installed / "share/doc/tavolin/docs");
  root.Write("opt/share/doc/tavolin/docs/window.md", "# The Tavolin window\n");
  EXPECT_EQ(DocumentationFolder((installed / "bin/tavolin").string()),
            (installed / "share/doc/tavolin").string());

  const fs::path source = root.path() / "source";
  fs::create_directories(source / "docs");
  root.Write("source/docs/window.md", "# The Tavolin window\n");
  const fs::path build = root.path() / "build";
  fs::create_directories(build / "share/doc/tavolin");
  fs::create_directory_symlink(source / "docs", build / "share/doc/tavolin/docs");
  EXPECT_EQ(DocumentationFolder((build / "bin/tavolin").string()), source.string());

  fs::create_directories(root.path() / "bare/share/doc/tavolin/docs");  // no window.md
  EXPECT_EQ(DocumentationFolder((root.path() / "bare/bin/tavolin").string()), "");
  EXPECT_EQ(DocumentationFolder("tavolin"), "");
  EXPECT_EQ(DocumentationFolder(""), "");
}

}  // namespace
}  // namespace tavolin
