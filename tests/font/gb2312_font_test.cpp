#include "font/gb2312_font.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "font/builtin_font.h"
#include "font/font_registry.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

class Gb2312FontTest : public testing::Test {
 protected:
  void SetUp() override { SetFontDirectory((dir_.path() / "font").string()); }
  test::TempDir dir_;
};

TEST_F(Gb2312FontTest, OpensOnlyFilesOfTheExactLength) {
  const std::string full = test::Gb2312File();
  struct Case {
    const char* what;
    std::string bytes;
    bool opens;
  };
  const Case cases[] = {
      {"243648 bytes", full, true},
      {"one byte shorter", full.substr(0, full.size() - 1), false},
      {"one byte longer", full + 'x', false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Gb2312Font::OpenFont(dir_.Write("g.fft", c.bytes)) != nullptr, c.opens);
  }
  std::filesystem::create_directories(dir_.path() / "font" / "dir.fft");
  EXPECT_EQ(Gb2312Font::OpenFont("dir.fft"), nullptr);
  EXPECT_EQ(Gb2312Font::OpenFont("absent.fft"), nullptr);
}

TEST_F(Gb2312FontTest, MetricsAndWidths) {
  FontHandle font = Gb2312Font::OpenFont(dir_.Write("g.fft", test::Gb2312File()));
  ASSERT_NE(font, nullptr);
  const GlyphFont& normal = BuiltinNormalFont();
  EXPECT_EQ(font->GetCodePage(), kGb2312);
  EXPECT_EQ(font->GetAscent(), 8);
  EXPECT_EQ(font->GetHeight(), 16);
  EXPECT_EQ(font->GetLineHeight(), 16);

  struct Case {
    uint16_t code;
    uint8_t width, ascent;
  };
  const Case cases[] = {
      {0xB0A1, 16, 8},
      {0xA1F5, 16, 8},
      {0xAAA1, 16, 8},  // not valid GB2312: still a 16-pixel cell
      {0x80, 16, 8},
      {0x41, 6, normal.GetCharAscent(0x41)},
      {0x20, normal.GetCharWidth(0x20), normal.GetCharAscent(0x20)},
      {0x0A, 0, normal.GetCharAscent(0x0A)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(font->GetCharWidth(c.code), c.width);
    EXPECT_EQ(font->GetCharAscent(c.code), c.ascent);
  }
  EXPECT_EQ(font->DrawChar(0x41, 10, 20), 16);
  EXPECT_EQ(font->DrawChar(0xB0A1, 250, 20), 10);  // modulo 256
}

TEST(Gb2312GlyphNumber, RowsA1ToA9ThenB0ToF7) {
  struct Case {
    uint16_t code;
    int number;  // -1: not valid GB2312
  };
  const Case cases[] = {
      {0xA1A1, 0},   {0xA1F5, 84},   {0xA1FE, 93}, {0xA2A1, 94}, {0xA9FE, 845}, {0xB0A1, 846},
      {0xB0A2, 847}, {0xF7FE, 7613}, {0xAAA1, -1}, {0xAFFE, -1}, {0xA1A0, -1},  {0xA1FF, -1},
      {0xF8A1, -1},  {0xA0A1, -1},   {0x8041, -1}, {0x0041, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    auto number = Gb2312GlyphNumber(c.code);
    EXPECT_EQ(number.value_or(-1), c.number);
  }
}

// Which glyph a draw reads shows through the file's length: once the file is cut behind
// glyph n, drawing any glyph up to n advances the pen and any glyph after it does not.
TEST_F(Gb2312FontTest, DrawReadsTheGlyphOfItsCodeOrTheReplacement) {
  const std::string path = dir_.Write("g.fft", test::Gb2312File());
  FontHandle font = Gb2312Font::OpenFont(path);
  ASSERT_NE(font, nullptr);

  ASSERT_EQ(::truncate(path.c_str(), 85 * 32), 0);  // glyphs 0..84 remain
  EXPECT_EQ(font->DrawChar(0xA1F5, 10, 20), 26);    // glyph 84
  EXPECT_EQ(font->DrawChar(0xAAA1, 10, 20), 26);    // invalid: the replacement, glyph 84
  EXPECT_EQ(font->DrawChar(0x8041, 10, 20), 26);
  EXPECT_EQ(font->DrawChar(0xA1F6, 10, 20), 10);  // glyph 85 is gone
  EXPECT_EQ(font->DrawChar(0xB0A1, 10, 20), 10);  // glyph 846
  EXPECT_EQ(font->DrawChar(0xA1F5, 10, 20), 26);  // read again from memory

  // A glyph once read is kept, so the short-glyph case needs a font that has read nothing yet.
  const std::string path2 = dir_.Write("h.fft", test::Gb2312File());
  font = Gb2312Font::OpenFont(path2);
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(::truncate(path2.c_str(), 85 * 32 - 1), 0);  // glyph 84 is one byte short
  EXPECT_EQ(font->DrawChar(0xAAA1, 10, 20), 10);
  EXPECT_EQ(font->DrawChar(0xA1F4, 10, 20), 26);  // glyph 83
  EXPECT_EQ(font->DrawChar(0x41, 10, 20), 16);    // from the built-in font, no file read
}

}  // namespace
}  // namespace tavolin
