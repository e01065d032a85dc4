/*
 * Takes a snapshot of the font families in the registry and answers questions about it by code
 * page. Build has to run before the queries, which otherwise find nothing. Families are known by
 * their index in the snapshot, in registry order, and a later Build can change what an index
 * means.
 */
#include "app/font_catalog.h"

#include "font/font_registry.h"

namespace tavolin {

void CFontCatalog::Build() {
  families_.clear();
  for (const FontFamily* family = NextFamily(nullptr); family; family = NextFamily(family)) {
    CatalogFamily entry;
    const char* name = FamilyName(family);
    entry.name = name ? name : "";
    if (family->fontClass) {
      std::optional<std::string> fontName = family->fontClass->NextFontName(std::nullopt);
      while (fontName) {
        FontHandle font = family->fontClass->OpenFont(*fontName);
        if (!font) break;  // later names of this family are not tried
        entry.fonts.push_back({*fontName, font->GetCodePage()});
        // Releases the font before the next one is opened, so the loop holds one at a time.
        font.reset();
        fontName = family->fontClass->NextFontName(fontName);
      }
    }
    families_.push_back(std::move(entry));  // also a family without fonts
  }
}

bool CFontCatalog::FamilySupports(int family, CodePage codePage) const {
  // An index outside the catalog supports nothing rather than being an error.
  if (family < 0 || family >= static_cast<int>(families_.size())) return false;
  for (const CatalogFont& font : families_[static_cast<size_t>(family)].fonts) {
    if (font.codePage == codePage) return true;
  }
  return false;
}

std::vector<int> CFontCatalog::FamiliesFor(CodePage codePage) const {
  std::vector<int> out;
  for (int i = 0; i < static_cast<int>(families_.size()); ++i) {
    if (FamilySupports(i, codePage)) out.push_back(i);
  }
  return out;
}

std::vector<std::string> CFontCatalog::FontsFor(int family, CodePage codePage) const {
  std::vector<std::string> out;
  if (family < 0 || family >= static_cast<int>(families_.size())) return out;
  for (const CatalogFont& font : families_[static_cast<size_t>(family)].fonts) {
    if (font.codePage == codePage) out.push_back(font.name);
  }
  return out;
}

// The first match in catalog order wins: a family without a font for the code page is passed over,
// and nullopt means that no family has one.
std::optional<std::pair<std::string, std::string>> CFontCatalog::DefaultFontFor(
    CodePage codePage) const {
  for (const CatalogFamily& family : families_) {
    for (const CatalogFont& font : family.fonts) {
      if (font.codePage == codePage) return std::make_pair(family.name, font.name);
    }
  }
  return std::nullopt;
}

}  // namespace tavolin
