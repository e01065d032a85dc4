/*
 * Creates one font directory for the whole test program. It must exist before the fill function
 * and SetFontDirectory receive its path.
 */
#include "tests/support/font_dir_environment.h"

#include "font/font_registry.h"

namespace tavolin::test {

const TempDir& FontDirEnvironment::Dir() {
  static TempDir dir;
  return dir;
}

void FontDirEnvironment::SetUp() {
  std::filesystem::create_directory(FontPath());
  if (fill_) fill_(FontPath());
  SetFontDirectory(FontPath().string());
}

}  // namespace tavolin::test
