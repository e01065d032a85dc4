/*
 * Gathers the font families with each font's code page, then answers font choices from that list.
 * Build walks the families and has ListFamily open their fonts one at a time; the queries read
 * only families_ and open nothing. A family index is a position in families_, so it holds only
 * until the next Build.
 */
#include "model/font_catalog.h"

#include "font/font_directory.h"
#include "font/font_registry.h"

namespace tavolin {

CatalogFamily CFontCatalog::ListFamily(const std::string& name, const FontClass* fontClass) {
  CatalogFamily entry{name, {}};
  if (!fontClass) return entry;
  std::optional<std::string> fontName = fontClass->NextFontName(std::nullopt);
  while (fontName) {
    FontHandle font = fontClass->OpenFont(*fontName);
    // A font that does not open ends the listing; those already read stay in the entry.
    if (!font) break;
    entry.fonts.push_back({*fontName, font->GetCodePage()});
    font.reset();  // closed before the next name is asked for
    fontName = fontClass->NextFontName(fontName);
  }
  return entry;
}

void CFontCatalog::Build() {
  // One listing of the font directory for the whole catalogue, not one per font name.
  FontDirectorySnapshot snapshot;
  // Emptied first, so a repeated Build does not list families twice.
  families_.clear();
  for (const FontFamily* family = NextFamily(nullptr); family; family = NextFamily(family)) {
    const char* name = FamilyName(family);
    // A family without fonts is listed too.
    families_.push_back(ListFamily(name ? name : "", family->fontClass));
  }
}

bool CFontCatalog::FamilySupports(int family, CodePage codePage) const {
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

// The first match in catalogue order wins: if family 0 has no font of the page and family 1 has
// two, family 1's earlier one is returned. On nullopt, CompleteEntry leaves the font fields as
// they were.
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
