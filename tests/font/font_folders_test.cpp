// The font folders of a process that fixes none, in a program of its own: which exist is looked
// at when first asked and again on request.
#include <gtest/gtest.h>

#include <filesystem>

#include "font/font_registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;

bool Lists(const std::string& folder) {
  for (const FontDirectoryPlace& place : FontDirectoryList()) {
    if (place.path == folder) return true;
  }
  return false;
}

// The user's own folder, made after start-up (as the window makes it for the glyph file), is
// read once the folders are looked at again, before the installation's.
TEST(FontFoldersTest, AFolderMadeLaterIsReadOnceTheyAreLookedAtAgain) {
  test::TempDir home;
  const test::ScopedEnv env("XDG_DATA_HOME", home.path().c_str());
  const std::string own = (home.path() / "tavolin/font/").string();
  ASSERT_FALSE(Lists(own));
  fs::create_directories(own);
  EXPECT_FALSE(Lists(own));  // chosen once, at first use
  RereadFontFolders();
  ASSERT_TRUE(Lists(own));
  // The user's folder comes before the installation's.
  for (const FontDirectoryPlace& place : FontDirectoryList()) {
    EXPECT_NE(place.origin, FontDirectoryOrigin::kInstallation) << "listed before " << own;
    if (place.path == own) break;
  }
}

}  // namespace
}  // namespace tavolin
