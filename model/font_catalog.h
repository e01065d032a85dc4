// The snapshot of font families and fonts taken once at start-up.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "font/code_page.h"

namespace tavolin {

class FontClass;

struct CatalogFont {
  std::string name;
  CodePage codePage;
};

struct CatalogFamily {
  std::string name;
  std::vector<CatalogFont> fonts;
};

class CFontCatalog {
 public:
  // Fills the catalogue from the font registry.
  void Build();
  // One family of the catalogue: its fonts in the family's order, up to the first name that
  // does not open (later names are not tried).
  static CatalogFamily ListFamily(const std::string& name, const FontClass* fontClass);
  bool FamilySupports(int family, CodePage codePage) const;
  std::vector<int> FamiliesFor(CodePage codePage) const;
  std::vector<std::string> FontsFor(int family, CodePage codePage) const;
  // (family name, font name) of the first family that supports the code page and its first font.
  std::optional<std::pair<std::string, std::string>> DefaultFontFor(CodePage codePage) const;

  const std::vector<CatalogFamily>& Families() const { return families_; }
  // For tests and tools that make a catalogue by hand.
  std::vector<CatalogFamily>& MutableFamilies() { return families_; }

 private:
  std::vector<CatalogFamily> families_;
};

}  // namespace tavolin
