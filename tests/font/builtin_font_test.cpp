/*
 * Pins the metrics, widths, drawing and names of the fonts in two families: five built-in fonts
 * and the two Rom fonts cyrillicNormal and latin2Normal. Open finds a font by name in its family,
 * and the tests compare its answers with tables of expected numbers. Below 0x80 the Rom fonts
 * answer as normal does, so their own tables deal mostly with the codes from 0x80 up. The fonts
 * are static objects shared by the tests, which need no set-up and no particular order.
 */
#include "font/builtin_font.h"

#include <gtest/gtest.h>

#include "font/page_raster.h"

#include <string>
#include <vector>

namespace tavolin {
namespace {

// The prefix of the name picks the family, so a Rom font with another prefix needs a change here.
// The name must exist in that family, as the reference returned needs a font behind it.
const GlyphFont& Open(const std::string& name) {
  const FontClass& family = name.starts_with("cyrillic") || name.starts_with("latin2")
                                ? RomFontClass()
                                : BuiltinFontClass();
  // The compiled-in fonts are static and closing them does nothing, so the handle is let go.
  const GlyphFont* font = family.OpenFont(name).release();
  EXPECT_NE(font, nullptr) << name;
  return *font;
}

TEST(BuiltinFontTest, Metrics) {
  struct MetricCase {
    const char* name;
    CodePage codePage;
    int ascent, height, lineHeight;
  };
  const MetricCase cases[] = {
      {"normal", kLatin1, 4, 9, 11},        {"bold", kLatin1, 4, 9, 11},
      {"fix", kLatin1, 4, 9, 11},           {"title", kLatin1, 5, 10, 14},
      {"small", kLatin1, 2, 5, 7},          {"cyrillicNormal", kCyrillic, 6, 13, 13},
      {"latin2Normal", kLatin2, 6, 13, 13},
  };
  for (const MetricCase& c : cases) {
    const GlyphFont& font = Open(c.name);
    EXPECT_EQ(font.GetCodePage(), c.codePage) << c.name;
    EXPECT_EQ(font.GetAscent(), c.ascent) << c.name;
    EXPECT_EQ(font.GetHeight(), c.height) << c.name;
    EXPECT_EQ(font.GetLineHeight(), c.lineHeight) << c.name;
  }
}

TEST(BuiltinFontTest, CharacterWidths) {
  struct WidthCase {
    const char* font;
    uint16_t code;
    int width;
  };
  // Two-byte codes tell the families apart: normal measures 0xB0A1 by its low byte and gets 7,
  // while cyrillicNormal gives 0 for 0xC0C0 although 0xC0 alone is 6 wide. NUL and line breaks are
  // 0 wide even in fix.
  const WidthCase cases[] = {
      {"normal", 0x41, 6},
      {"normal", 0x20, 5},
      {"normal", 0x0A, 0},
      {"normal", 0x0D, 0},
      {"normal", 0x0D0A, 0},
      {"normal", 0x00, 0},
      {"normal", 0x7F, 0},
      {"normal", 0xE9, 3},  // glyph 0x91
      {"normal", 0x57, 8},
      {"normal", 0x69, 2},
      {"normal", 0x10, 6},
      {"normal", 0x80, 5},    // glyph 0xE7
      {"normal", 0xFF, 6},    // glyph 0xD8
      {"normal", 0xC6, 8},    // glyph 0xA9
      {"normal", 0xB0A1, 7},  // the low byte 0xA1, glyph 0x8F
      {"bold", 0x57, 10},
      {"bold", 0x41, 8},
      {"bold", 0x20, 5},
      {"bold", 0x0D0A, 0},
      {"bold", 0xE9, 3},
      {"bold", 0xD4, 10},  // glyph 0x8D
      {"title", 0x4D, 10},
      {"title", 0x20, 5},
      {"title", 0x57, 10},
      {"title", 0xE9, 3},
      {"title", 0x0A, 0},
      {"fix", 0x41, 6},
      {"fix", 0x69, 6},
      {"fix", 0x7F, 6},
      {"fix", 0xE9, 6},
      {"fix", 0x00, 0},
      {"fix", 0x0A, 0},
      {"fix", 0x0D, 0},
      {"fix", 0x0D0A, 0},
      {"small", 0x41, 4},
      {"small", 0x57, 4},
      {"small", 0x00, 0},
      {"small", 0x0D, 0},
      {"cyrillicNormal", 0xC0, 6},
      {"cyrillicNormal", 0x80, 11},
      {"cyrillicNormal", 0x41, 6},
      {"cyrillicNormal", 0x89, 14},
      {"cyrillicNormal", 0xFF, 5},
      {"cyrillicNormal", 0x0D0A, 0},
      {"cyrillicNormal", 0x100, 0},
      {"cyrillicNormal", 0xC0C0, 0},
      {"latin2Normal", 0xC0, 10},
      {"latin2Normal", 0x80, 7},
      {"latin2Normal", 0x41, 6},
      {"latin2Normal", 0xE5, 3},
      {"latin2Normal", 0xFF, 4},
      {"latin2Normal", 0x0A, 0},
  };
  for (const WidthCase& c : cases) {
    EXPECT_EQ(Open(c.font).GetCharWidth(c.code), c.width) << c.font << " 0x" << std::hex << c.code;
  }
}

// The width of every code 0x00..0xFF, summed by rows of sixteen codes; a check on every entry of
// the width tables and, for the built-in fonts, of the glyph map applied before them.
TEST(BuiltinFontTest, WidthRowSums) {
  struct SumCase {
    const char* font;
    int firstCode;
    std::vector<int> rowSums;
  };
  // The first row of fix has thirteen codes of width 6 and three of width 0 (0x00, 0x0A and 0x0D),
  // 78 in all; its other rows give 16 * 6 = 96. The Rom fonts start at 0x80 because the next test
  // compares their lower half code by code.
  const SumCase cases[] = {
      {"normal", 0x00, {0, 64, 79, 80, 92, 95, 73, 78, 82, 82, 98, 93, 97, 87, 80, 88}},
      {"bold", 0x00, {0, 65, 81, 92, 108, 110, 88, 87, 92, 86, 108, 109, 106, 100, 86, 100}},
      {"title", 0x00, {0, 75, 83, 108, 122, 119, 99, 97, 101, 99, 120, 122, 116, 108, 95, 113}},
      {"fix", 0x00, {78, 96, 96, 96, 96, 96, 96, 96, 96, 96, 96, 96, 96, 96, 96, 96}},
      {"small", 0x00, {52, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64}},
      {"cyrillicNormal", 0x80, {138, 116, 108, 99, 97, 108, 83, 91}},
      {"latin2Normal", 0x80, {131, 109, 108, 90, 137, 153, 100, 104}},
  };
  for (const SumCase& c : cases) {
    const GlyphFont& font = Open(c.font);
    for (size_t row = 0; row < c.rowSums.size(); ++row) {
      int sum = 0;
      for (int col = 0; col < 16; ++col) {
        sum += font.GetCharWidth(uint16_t(c.firstCode + row * 16 + col));
      }
      EXPECT_EQ(sum, c.rowSums[row]) << c.font << " row 0x" << std::hex << c.firstCode + row * 16;
    }
  }
}

// The ascent of a Rom font depends on the character: 4 below 0x80, as in normal, and 6 at 0x80 and
// 0xFF, though GetAscent reports 6 for the font as a whole.
TEST(BuiltinFontTest, RomFontsTakeTheLowHalfFromNormal) {
  const GlyphFont& normal = BuiltinNormalFont();
  for (const char* name : {"cyrillicNormal", "latin2Normal"}) {
    const GlyphFont& rom = Open(name);
    for (uint16_t code = 0; code < 0x80; ++code) {
      EXPECT_EQ(rom.GetCharWidth(code), normal.GetCharWidth(code)) << name << " " << code;
      EXPECT_EQ(rom.GetCharAscent(code), 4) << name << " " << code;
      // No raster is passed, so this compares the returned pen positions, not the ink.
      EXPECT_EQ(rom.DrawChar(code, 30, 40), normal.DrawChar(code, 30, 40)) << name << " " << code;
    }
    EXPECT_EQ(rom.GetCharAscent(0x80), 6) << name;
    EXPECT_EQ(rom.GetCharAscent(0xFF), 6) << name;
  }
}

// DrawChar advances by the glyph's width, modulo 256; "small" always by 4, and a Rom font does
// not move for a code without a glyph.
TEST(BuiltinFontTest, DrawCharAdvancesByTheWidth) {
  for (const char* name :
       {"normal", "bold", "fix", "title", "small", "cyrillicNormal", "latin2Normal"}) {
    const GlyphFont& font = Open(name);
    const bool small = std::string(name) == "small";
    for (uint16_t code = 0; code < 0x100; ++code) {
      // In "small" the pen moves even where the width is 0: code 0x0D measures 0 but advances 4.
      const int advance = small ? 4 : font.GetCharWidth(code);
      EXPECT_EQ(font.DrawChar(code, 10, 20), 10 + advance) << name << " " << code;
      // From 254 an advance of 2 or more wraps: a width of 6 gives 260 - 256 = 4.
      EXPECT_EQ(font.DrawChar(code, 254, 20), (254 + advance) % 256) << name << " " << code;
    }
  }
  EXPECT_EQ(Open("small").DrawChar(0, 100, 20), 104);
  EXPECT_EQ(Open("small").DrawChar(0x0D0A, 100, 20), 104);
  EXPECT_EQ(Open("normal").DrawChar(0x0D0A, 100, 20), 100);
  EXPECT_EQ(Open("cyrillicNormal").DrawChar(0x0D0A, 100, 20), 100);
  EXPECT_EQ(Open("latin2Normal").DrawChar(0xB0A1, 7, 20), 7);
}

// Letters and digits of each font's own characters draw ink, and only inside the glyph's cell:
// the columns of its width and the rows of the font's glyph height below the top.
TEST(BuiltinFontTest, PrintableCharactersDrawInkInsideTheirCell) {
  struct Case {
    const char* name;
    uint16_t from, to;  // codes with a visible shape
    // Rows of the glyph itself, which can be fewer than GetHeight reports: 12 against 13 for the
    // Rom fonts.
    int cellHeight;
  };
  const Case cases[] = {
      {"normal", 0x21, 0x7E, 9},
      {"bold", 0x21, 0x7E, 9},
      {"fix", 0x21, 0x7E, 9},
      {"title", 0x21, 0x7E, 10},
      {"small", 0x21, 0x7E, 5},
      {"normal", 0xC0, 0xFF, 9},
      {"cyrillicNormal", 0xC0, 0xFF, 12},
      {"latin2Normal", 0xC0, 0xFF, 12},
  };
  for (const Case& c : cases) {
    const GlyphFont& font = Open(c.name);
    for (uint16_t code = c.from; code <= c.to; ++code) {
      SCOPED_TRACE(std::string(c.name) + " code " + std::to_string(code));
      // A new raster for each code, or ink left by the character before would be counted again.
      PageRaster raster;
      const uint8_t x = 40, y = 50;
      font.DrawChar(code, x, y, &raster);
      // The y passed to DrawChar is not the top of the glyph; the top lies above it by the
      // character's ascent. For 'A' in normal, with width 6, ascent 4 and nine rows, the cell is
      // columns 40 to 45 and rows 46 to 54.
      const int top = y - font.GetCharAscent(code);
      int inside = 0, outside = 0;
      for (int py = 0; py < PageRaster::kSize; ++py) {
        for (int px = 0; px < PageRaster::kSize; ++px) {
          if (!raster.Ink(px, py)) continue;
          const bool inCell =
              px >= x && px < x + font.GetCharWidth(code) && py >= top && py < top + c.cellHeight;
          // The conditional yields the counter itself, not a copy, so the increment lands in the
          // one chosen.
          ++(inCell ? inside : outside);
        }
      }
      EXPECT_GT(inside, 0);
      EXPECT_EQ(outside, 0);
    }
  }
}

TEST(BuiltinFontTest, OpenByExactName) {
  const GlyphFont* normal = BuiltinFontClass().OpenFont("normal").release();  // static
  EXPECT_EQ(normal, &BuiltinNormalFont());
  EXPECT_EQ(BuiltinFontClass().OpenFont("normal").get(), normal);  // the same static font
  EXPECT_NE(BuiltinFontClass().OpenFont("bold").get(), normal);

  // Case and trailing spaces count, and a family does not find the other's names: cyrillicNormal
  // is missing here just as normal is missing from the Rom fonts below.
  for (const char* missing : {"italic", "Normal", "normal ", "", "cyrillicNormal"}) {
    EXPECT_EQ(BuiltinFontClass().OpenFont(missing), nullptr) << missing;
  }
  for (const char* missing : {"normal", "cyrillicnormal", "latin2", ""}) {
    EXPECT_EQ(RomFontClass().OpenFont(missing), nullptr) << missing;
  }

  // A closed handle leaves the static font as it was.
  FontHandle handle = BuiltinFontClass().OpenFont("title");
  const GlyphFont* title = handle.get();
  handle.reset();
  EXPECT_EQ(title->GetLineHeight(), 14);
}

// Walks a family from its first font, which nullopt asks for, by handing each returned name back
// to get the one after it, until nullopt comes back.
std::vector<std::string> ListNames(const FontClass& family) {
  std::vector<std::string> names;
  std::optional<std::string> name = family.NextFontName(std::nullopt);
  // The cap of ten turns a NextFontName that goes round in circles into a failed comparison
  // instead of an endless loop; the longest list expected has five names.
  while (name && names.size() < 10) {
    names.push_back(*name);
    name = family.NextFontName(name);
  }
  return names;
}

TEST(BuiltinFontTest, NextFontName) {
  EXPECT_EQ(ListNames(BuiltinFontClass()),
            (std::vector<std::string>{"normal", "bold", "fix", "title", "small"}));
  EXPECT_EQ(ListNames(RomFontClass()),
            (std::vector<std::string>{"cyrillicNormal", "latin2Normal"}));
  // An unknown name ends the walk as the last name does; it does not start again from the first
  // font.
  for (const char* other : {"italic", "", "latin2Normal"}) {
    EXPECT_EQ(BuiltinFontClass().NextFontName(std::string(other)), std::nullopt) << other;
  }
  for (const char* other : {"normal", "", "cyrillicnormal"}) {
    EXPECT_EQ(RomFontClass().NextFontName(std::string(other)), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace tavolin
