/*
 * Checks the fixed table of font families and what is reached through it: walking and finding
 * families, the default font for a code page and kind, and the fonts that each family's class
 * lists. Families are handed out as pointers into the table, and NextFamily leads from nullptr
 * through the rows and back to nullptr. The compiled-in fonts need no files; the two external
 * families depend on what a test has written to the font directory.
 */
#include "font/font_registry.h"

#include <gtest/gtest.h>

#include <vector>

#include "font/builtin_font.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

// Points the font directory at a place that does not exist until a test writes a file there, so
// fonts installed on the machine cannot change the results.
class FontRegistryTest : public testing::Test {
 protected:
  void SetUp() override { SetFontDirectory((dir_.path() / "font").string()); }
  test::TempDir dir_;
};

TEST_F(FontRegistryTest, FamiliesInTheirFixedOrder) {
  struct Row {
    std::string name;
    bool external;
  };
  std::vector<Row> rows;
  for (const FontFamily* f = NextFamily(nullptr); f; f = NextFamily(f)) {
    // Stops the test if the walk runs past four rows or goes round in a circle.
    ASSERT_LT(rows.size(), 4u);
    rows.push_back({FamilyName(f), IsExternalFamily(f)});
  }
  ASSERT_EQ(rows.size(), 4u);
  const Row expected[] = {
      {"QZInternal", false}, {"Rom", false}, {"GB2312X16", true}, {"QZExternal", true}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i].name, expected[i].name);
    EXPECT_EQ(rows[i].external, expected[i].external) << rows[i].name;
  }
}

TEST_F(FontRegistryTest, ReferencesOutsideTheTableGiveNothing) {
  // Has the same contents as a row of the table but another address. A family is known by its
  // address, so this must be refused like nullptr.
  const FontFamily impostor{"Rom", true, &RomFontClass()};
  EXPECT_EQ(NextFamily(&impostor), nullptr);
  EXPECT_EQ(FamilyName(&impostor), nullptr);
  EXPECT_FALSE(IsExternalFamily(&impostor));
  EXPECT_EQ(FamilyName(nullptr), nullptr);
  EXPECT_FALSE(IsExternalFamily(nullptr));
}

TEST_F(FontRegistryTest, FindFamilyComparesExactly) {
  struct Case {
    const char* name;
    int row;  // -1: nothing
  };
  const Case cases[] = {{"QZInternal", 0},  {"Rom", 1},         {"GB2312X16", 2}, {"QZExternal", 3},
                        {"qzinternal", -1}, {"QZINTERNAL", -1}, {"rom", -1},      {"Rom ", -1},
                        {"", -1},           {"GB2312", -1}};
  // Collects the rows by walking, so that FindFamily can be held to the very same pointers and not
  // just to equal names.
  std::vector<const FontFamily*> table;
  for (const FontFamily* f = NextFamily(nullptr); f; f = NextFamily(f)) table.push_back(f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindFamily(c.name), c.row < 0 ? nullptr : table[size_t(c.row)]);
  }
}

TEST_F(FontRegistryTest, DefaultFontOfEachCodePageAndKind) {
  const FontClass& builtin = BuiltinFontClass();
  const FontClass& rom = RomFontClass();
  struct Case {
    CodePage codePage;
    FontKind kind;
    const FontClass* fontClass;  // nullptr: no font
    const char* name;
  };
  // In code page 0 the kind picks one of five fonts and others give nothing. Code pages 1 and 3
  // have one font each and disregard the kind, even 99. Code page 2 depends on a file.
  const Case cases[] = {
      {0, 0, &builtin, "normal"},
      {0, 1, &builtin, "bold"},
      {0, 2, &builtin, "fix"},
      {0, 3, &builtin, "title"},
      {0, 4, &builtin, "small"},
      {0, 5, nullptr, ""},
      {0, 6, nullptr, ""},
      {0, -1, nullptr, ""},
      {1, 0, &rom, "cyrillicNormal"},
      {1, 3, &rom, "cyrillicNormal"},
      {1, 99, &rom, "cyrillicNormal"},
      {3, 0, &rom, "latin2Normal"},
      {3, 5, &rom, "latin2Normal"},
      {4, 0, nullptr, ""},
      {-1, 0, nullptr, ""},
      {2, 0, nullptr, ""},  // no GB2312X16.fft anywhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage << " kind " << c.kind);
    FontHandle font = DefaultFont(c.codePage, c.kind);
    if (!c.fontClass) {
      EXPECT_EQ(font, nullptr);
      continue;
    }
    // The compiled-in fonts are static: the same object as opening the name directly.
    FontHandle direct = c.fontClass->OpenFont(c.name);
    // Without this, two null pointers would pass the comparison below.
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(font.get(), direct.get());
  }
}

TEST_F(FontRegistryTest, Gb2312DefaultNeedsAFileOfTheRightLength) {
  std::string file = test::Gb2312File();
  // One byte too few is enough for the file to be refused.
  file.pop_back();
  dir_.Write("font/GB2312X16.fft", file);
  EXPECT_EQ(DefaultFont(kGb2312, 0), nullptr);
  dir_.Write("font/GB2312X16.fft", test::Gb2312File());
  // The earlier refusal is not remembered: the repaired file is found at the next call, and kind 4
  // serves as well as kind 0.
  FontHandle font = DefaultFont(kGb2312, 4);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetCodePage(), kGb2312);
  EXPECT_EQ(font->GetCharWidth(0xB0A1), 16);
}

// The walk of the start-up catalogue: every family's fonts through its own NextFontName.
TEST_F(FontRegistryTest, EachFamilyListsItsFonts) {
  dir_.Write("font/GB2312X16.fft", test::Gb2312File());
  dir_.Write("font/cyr.qzf", test::Qzf0File(kCyrillic, 36, 8, 16));
  dir_.Write("font/notes.txt", "text");
  std::vector<std::vector<std::string>> fonts;
  for (const FontFamily* f = NextFamily(nullptr); f; f = NextFamily(f)) {
    std::vector<std::string> names;
    std::optional<std::string> previous;
    // Each name goes back in as the previous one until nothing comes. Every listed name must also
    // open, and the limit of ten ends a walk that repeats itself.
    while (auto name = f->fontClass->NextFontName(previous)) {
      ASSERT_NE(f->fontClass->OpenFont(*name), nullptr) << *name;
      names.push_back(*name);
      previous = name;
      ASSERT_LT(names.size(), 10u);
    }
    fonts.push_back(names);
  }
  // One list per family, in table order. notes.txt is in neither external list, and each of the
  // two font files is only in that of its own class.
  const std::vector<std::vector<std::string>> expected = {
      {"normal", "bold", "fix", "title", "small"},
      {"cyrillicNormal", "latin2Normal"},
      {"GB2312X16.fft"},
      {"cyr.qzf"}};
  EXPECT_EQ(fonts, expected);
  // The code page comes from the font file itself, which was made as a Cyrillic one.
  EXPECT_EQ(FindFamily("QZExternal")->fontClass->OpenFont("cyr.qzf")->GetCodePage(), kCyrillic);
}

}  // namespace
}  // namespace tavolin
