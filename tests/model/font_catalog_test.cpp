/*
 * Checks how the font catalog lists families and picks fonts by code page. The first test walks a
 * fake family whose middle font fails to open, and uses the recorded names and close counts to see
 * where the walk ends and that opened fonts are closed again. The second writes small font files
 * to a temporary directory, builds the catalog from the real registry and looks at family order,
 * font order and the lookups by code page.
 */
#include "model/font_catalog.h"

#include <gtest/gtest.h>

#include <map>

#include "font/font_registry.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

// A font that only knows its code page and counts how often it was closed.
class FakeFont : public GlyphFont {
 public:
  explicit FakeFont(CodePage codePage) : codePage_(codePage) {}
  CodePage GetCodePage() const override { return codePage_; }
  uint8_t GetAscent() const override { return 0; }
  uint8_t GetHeight() const override { return 0; }
  uint8_t GetLineHeight() const override { return 0; }
  uint8_t GetCharAscent(uint16_t) const override { return 0; }
  uint8_t GetCharWidth(uint16_t) const override { return 0; }
  uint8_t DrawChar(uint16_t, uint8_t x, uint8_t, GlyphRaster* = nullptr) const override {
    return x;
  }
  void CloseFont() const override { ++closes; }
  // Mutable because CloseFont is const and still has to count.
  mutable int closes = 0;

 private:
  CodePage codePage_;
};

// A family of five names whose third does not open.
class FakeClass : public FontClass {
 public:
  // The name is logged before the lookup, so a failed attempt shows up in `opened` too. A name
  // without an entry in `fonts` yields a null handle.
  FontHandle OpenFont(const std::string& name) const override {
    opened.push_back(name);
    auto it = fonts.find(name);
    return it == fonts.end() ? nullptr : FontHandle(it->second);
  }
  // No previous name starts the walk, and a known name gives its successor, so "broken" leads to
  // "four". The last name and an unknown one both end the walk with nullopt.
  std::optional<std::string> NextFontName(
      const std::optional<std::string>& previous) const override {
    if (!previous) return names.front();
    for (size_t i = 0; i + 1 < names.size(); ++i) {
      if (names[i] == *previous) return names[i + 1];
    }
    return std::nullopt;
  }
  std::vector<std::string> names{"one", "two", "broken", "four", "five"};
  std::map<std::string, const FakeFont*> fonts;
  mutable std::vector<std::string> opened;
};

TEST(FontCatalog, ListFamilyStopsAtTheFirstFontThatDoesNotOpen) {
  FakeFont one(0), two(2), four(1);
  FakeClass family;
  // "broken" is in the family's names but not in this map, which is what makes it fail to open.
  family.fonts = {{"one", &one}, {"two", &two}, {"four", &four}};
  const CatalogFamily listed = CFontCatalog::ListFamily("Fake", &family);
  EXPECT_EQ(listed.name, "Fake");
  ASSERT_EQ(listed.fonts.size(), 2u);
  EXPECT_EQ(listed.fonts[0].name, "one");
  EXPECT_EQ(listed.fonts[1].codePage, 2);
  EXPECT_EQ(family.opened, (std::vector<std::string>{"one", "two", "broken"}));  // "four" untried
  EXPECT_EQ(one.closes, 1);
  EXPECT_EQ(two.closes, 1);
  EXPECT_EQ(four.closes, 0);
}

// A "QZF0" font: header, then 256 empty records of 36 bytes.
std::string Qzf0File(CodePage codePage) {
  std::string bytes = "QZF0";
  bytes += '\0';
  bytes += '\0';
  // The code page goes low byte first, so page 3 becomes the bytes 03 00.
  bytes += static_cast<char>(codePage & 0xFF);
  bytes += static_cast<char>(codePage >> 8);
  bytes += static_cast<char>(36);
  bytes += '\0';
  bytes.append(256 * 36, '\0');
  return bytes;
}

TEST(FontCatalog, BuildFromTheRegistry) {
  test::TempDir dir;
  dir.Write("font/latin2.fnt", Qzf0File(3));
  dir.Write("font/cyr.fnt", Qzf0File(1));
  dir.Write("font/notes.txt", "not a font");
  // Has to come before Build, so that the external family is listed from this directory.
  SetFontDirectory((dir.path() / "font").string());

  CFontCatalog catalog;
  catalog.Build();
  const auto& families = catalog.Families();
  ASSERT_EQ(families.size(), 4u);
  EXPECT_EQ(families[0].name, "QZInternal");
  EXPECT_EQ(families[1].name, "Rom");
  EXPECT_EQ(families[2].name, "GB2312X16");
  EXPECT_EQ(families[3].name, "QZExternal");

  std::vector<std::string> internal;
  for (const CatalogFont& f : families[0].fonts) {
    internal.push_back(f.name);
    EXPECT_EQ(f.codePage, 0) << f.name;
  }
  EXPECT_EQ(internal, (std::vector<std::string>{"normal", "bold", "fix", "title", "small"}));
  ASSERT_EQ(families[1].fonts.size(), 2u);
  EXPECT_EQ(families[1].fonts[0].name, "cyrillicNormal");
  EXPECT_EQ(families[1].fonts[0].codePage, 1);
  EXPECT_EQ(families[1].fonts[1].name, "latin2Normal");
  EXPECT_EQ(families[1].fonts[1].codePage, 3);
  EXPECT_TRUE(families[2].fonts.empty());  // no GB2312 glyph file here: listed, but empty

  // The external fonts come in byte-wise name order, each with its header's code page.
  ASSERT_EQ(families[3].fonts.size(), 2u);
  EXPECT_EQ(families[3].fonts[0].name, "cyr.fnt");
  EXPECT_EQ(families[3].fonts[0].codePage, 1);
  EXPECT_EQ(families[3].fonts[1].name, "latin2.fnt");

  // Page 1 is offered by both "Rom" and "QZExternal"; the default comes from the earlier family.
  EXPECT_EQ(catalog.DefaultFontFor(1),
            std::make_pair(std::string("Rom"), std::string("cyrillicNormal")));
  // No font listed above has code page 2, so there is no default to return.
  EXPECT_FALSE(catalog.DefaultFontFor(2).has_value());
  EXPECT_EQ(catalog.FamiliesFor(1), (std::vector<int>{1, 3}));
}

}  // namespace
}  // namespace tavolin
