#include "font/font_registry.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <mutex>
#include <utility>

#include "font/bitmap_file_font.h"
#include "font/builtin_font.h"
#include "font/gb2312_font.h"

namespace tavolin {

namespace {

// The four families in their enumeration order.
const std::array<FontFamily, 4>& FamilyTable() {
  // DefaultFont picks rows by index, so reordering them changes the fonts it opens as well as the
  // enumeration order.
  static const std::array<FontFamily, 4> table = {{
      {"QZInternal", false, &BuiltinFontClass()},
      {"Rom", false, &RomFontClass()},
      {"GB2312X16", true, &Gb2312FontClass()},
      {"QZExternal", true, &BitmapFileFontClass()},
  }};
  return table;
}

// Index of a family reference in the table, or -1 for a reference that is not a row.
int RowOf(const FontFamily* family) {
  // Compares addresses without following the pointer, so null or a foreign reference simply gives
  // -1.
  const auto& table = FamilyTable();
  for (size_t i = 0; i < table.size(); ++i) {
    if (family == &table[i]) return static_cast<int>(i);
  }
  return -1;
}

// The process-wide font directory, fixed at start-up.
struct FontDirectoryState {
  std::string path;
  FontDirectoryOrigin origin = FontDirectoryOrigin::kNone;
  std::vector<FontDirectoryPlace> folders;  // every place that is a directory, in order
  // Set by SetFontDirectory; makes the first FontDirectory call skip the search.
  bool fixed = false;
  std::once_flag computed;
};

FontDirectoryState& DirectoryState() {
  static FontDirectoryState state;
  return state;
}

}  // namespace

const FontFamily* FindFamily(const std::string& name) {
  for (const FontFamily& family : FamilyTable()) {
    if (name == family.name) return &family;
  }
  return nullptr;
}

FontHandle DefaultFont(CodePage codePage, FontKind kind) {
  // Latin1's built-in family has a font of each kind; the other code pages have one font.
  static const char* const kLatin1Fonts[] = {"normal", "bold", "fix", "title", "small", "italic"};
  const CodePageInfo* row = FindCodePage(codePage);
  if (!row) return nullptr;
  const FontFamily* family = FindFamily(row->defaultFamily);
  if (!family) return nullptr;
  if (codePage != kLatin1) return family->fontClass->OpenFont(row->defaultFont);
  if (kind < 0 || kind > 5) return nullptr;
  return family->fontClass->OpenFont(kLatin1Fonts[kind]);
}

const FontFamily* NextFamily(const FontFamily* family) {
  const auto& table = FamilyTable();
  if (!family) return &table[0];
  int row = RowOf(family);
  // An unknown reference and the last row both end the enumeration.
  if (row < 0 || row + 1 >= static_cast<int>(table.size())) return nullptr;
  return &table[static_cast<size_t>(row) + 1];
}

const char* FamilyName(const FontFamily* family) {
  return RowOf(family) >= 0 ? family->name : nullptr;
}

bool IsExternalFamily(const FontFamily* family) {
  return RowOf(family) >= 0 && family->external;
}

namespace {
void ChooseFolders(FontDirectoryState& state) {
  if (state.fixed) return;
  const std::vector<FontDirectoryPlace> places = FontDirectoryPlaces(CurrentFontDirectorySearch());
  FontDirectoryPlace place = ChooseFontDirectory(places);
  state.path = std::move(place.path);
  state.origin = place.origin;
  state.folders = ExistingFontDirectories(places);
}
}  // namespace

const std::string& FontDirectory() {
  FontDirectoryState& state = DirectoryState();
  std::call_once(state.computed, [&state] { ChooseFolders(state); });
  return state.path;
}

void RereadFontFolders() {
  FontDirectory();  // the first choice is made once, as always
  ChooseFolders(DirectoryState());
}

const std::vector<FontDirectoryPlace>& FontDirectoryList() {
  FontDirectory();
  return DirectoryState().folders;
}

std::optional<std::string> FontFileInFolders(const std::string& name) {
  for (const FontDirectoryPlace& folder : FontDirectoryList()) {
    struct stat st {};
    const std::string path = folder.path + name;
    // Whatever stands under the name counts, as for the lookup of a font: the first wins.
    if (::lstat(path.c_str(), &st) == 0) return path;
  }
  return std::nullopt;
}

FontDirectoryOrigin FontDirectorySource() {
  // Called for its effect: the origin is not known until the directory has been determined.
  FontDirectory();
  return DirectoryState().origin;
}

void SetFontDirectory(const std::string& path) {
  FontDirectoryState& state = DirectoryState();
  state.path = path;
  if (state.path.empty() || state.path.back() != '/') state.path += '/';
  state.origin = FontDirectoryOrigin::kGiven;
  state.folders = {{FontDirectoryOrigin::kGiven, state.path}};
  state.fixed = true;
}

}  // namespace tavolin
