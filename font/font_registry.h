// The four font families, their default fonts, and the font directory.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "font/code_page.h"
#include "font/font_directory.h"
#include "font/glyph_font.h"

namespace tavolin {

struct FontFamily {
  const char* name;
  bool external;
  const FontClass* fontClass;
};

// 0 normal, 1 bold, 2 fix, 3 title, 4 small, 5 italic.
using FontKind = int;

const FontFamily* FindFamily(const std::string& name);
FontHandle DefaultFont(CodePage codePage, FontKind kind);
const FontFamily* NextFamily(const FontFamily* family);
const char* FamilyName(const FontFamily* family);
bool IsExternalFamily(const FontFamily* family);

// The font directory: the first of ./font of the working directory, the user's
// $XDG_DATA_HOME/tavolin/font and the installation's share/tavolin/font that exists (see
// FontDirectoryPlaces). Chosen once, on first use, unless SetFontDirectory fixed it before
// (tvl --font-dir); always ends with "/".
const std::string& FontDirectory();
// Where FontDirectory() came from.
FontDirectoryOrigin FontDirectorySource();
// Every font folder that is read, in the order a font file is looked up: the places of
// FontDirectoryPlaces that are directories, or the one --font-dir gave. A font file is the one
// of the first folder that holds its name, and the catalogue lists the union of the folders.
const std::vector<FontDirectoryPlace>& FontDirectoryList();
// The path of `name` in the first font folder that holds the name; nothing when none does.
std::optional<std::string> FontFileInFolders(const std::string& name);
// Looks again which of the places exist and chooses the font directory anew, so that a folder
// made since start-up (the user's own, which the window makes the glyph file in) is read at
// once; a directory SetFontDirectory fixed stays. Only while no other thread opens or lists
// fonts.
void RereadFontFolders();
// Fixes the font directory; call once at start-up, before any font is opened. A path without a
// trailing "/" gets one.
void SetFontDirectory(const std::string& path);

}  // namespace tavolin
