/*
 * Opens glyph files built in memory and checks which ones BitmapFileFont accepts, what metrics and
 * widths it takes from them, and what it does when a file changes under an open font. After a
 * 10-byte header the file holds one record of R bytes per code, so a code's record starts at 10 +
 * code * R with a two-byte width, a two-byte height and then the bitmap. Qzf0File makes the bytes,
 * SetQzf0Glyph alters single glyphs, and the last tests patch or truncate the written file before
 * asking for widths again.
 */
#include "font/bitmap_file_font.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "font/font_registry.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::Qzf0File;
using test::SetQzf0Glyph;

class BitmapFileFontTest : public testing::Test {
 protected:
  void SetUp() override { SetFontDirectory((dir_.path() / "font").string()); }

  // Writes `bytes` under `name` in the temporary directory and returns its full path.
  std::string Write(const std::string& name, const std::string& bytes) {
    return dir_.Write(name, bytes);
  }
  // Overwrites bytes of an existing file in place, keeping it open for fonts that hold it.
  static void Patch(const std::string& path, size_t offset, const std::string& bytes) {
    // Opening for reading as well as writing keeps the existing content; with out alone the stream
    // would empty the file first.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  test::TempDir dir_;
};

TEST_F(BitmapFileFontTest, OpensOnlyValidFiles) {
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    bool opens;
  };
  // Width and height take four bytes, so R 4 is the smallest record that works: with R 3 the last
  // height would need one byte more than the file has. The 9-byte row stops one short of the full
  // header.
  const Case cases[] = {
      {"R 36, exact length", [] { return Qzf0File(0, 36, 8, 12); }, true},
      {"one byte longer", [] { return Qzf0File(0, 36, 8, 12) + '\0'; }, false},
      {"one byte shorter",
       [] {
         auto f = Qzf0File(0, 36, 8, 12);
         f.pop_back();
         return f;
       },
       false},
      {"byte 4 not zero",
       [] {
         auto f = Qzf0File(0, 36, 8, 12);
         f[4] = 1;
         return f;
       },
       false},
      {"byte 5 any value",
       [] {
         auto f = Qzf0File(0, 36, 8, 12);
         f[5] = '\xA5';
         return f;
       },
       true},
      {"wrong magic",
       [] {
         auto f = Qzf0File(0, 36, 8, 12);
         f[3] = '1';
         return f;
       },
       false},
      {"R 0x84 (bytes 84 00)", [] { return Qzf0File(0, 0x84, 8, 12); }, true},
      {"header only (R 0)", [] { return Qzf0File(0, 0, 0, 0); }, false},
      {"R 3: the last height field lies past the end", [] { return Qzf0File(0, 3, 0, 0); }, false},
      {"R 4, records of width and height only", [] { return Qzf0File(0, 4, 0, 9); }, true},
      {"R 300, heights read field by field", [] { return Qzf0File(0, 300, 8, 12); }, true},
      {"shorter than the header", [] { return std::string("QZF0\0\0\0\0\x24", 9); }, false},
      {"empty file", [] { return std::string(); }, false},
      {"tallest glyph 255 rows",
       [] {
         auto f = Qzf0File(0, 36, 8, 12);
         SetQzf0Glyph(f, 200, 0, 255);
         return f;
       },
       true},
      {"tallest glyph 256 rows",
       [] {
         // The height is what rules this file out, not the bitmap's size: a bitmap too large for
         // its record does not keep a file from opening, as the 16 by 17 glyph further down shows.
         auto f = Qzf0File(0, 36, 8, 12);
         SetQzf0Glyph(f, 255, 8, 256);
         return f;
       },
       false},
      {"R 968, the largest the cache holds", [] { return Qzf0File(0, 968, 8, 12); }, true},
      {"R 969", [] { return Qzf0File(0, 969, 8, 12); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("case.qzf", c.bytes());
    // The handle is local to one pass, so the font is let go before the next pass rewrites
    // case.qzf.
    FontHandle font = BitmapFileFont::OpenFont(path);
    EXPECT_EQ(font != nullptr, c.opens);
  }
}

TEST_F(BitmapFileFontTest, MissingFileOrDirectoryDoesNotOpen) {
  std::filesystem::create_directories(dir_.path() / "font" / "sub.qzf");
  EXPECT_EQ(BitmapFileFont::OpenFont((dir_.path() / "absent.qzf").string()), nullptr);
  EXPECT_EQ(BitmapFileFont::OpenFont("sub.qzf"), nullptr);
}

// Ascent is half the tallest height, rounded down, and line height is that height plus one: 13
// rows give 6, 13 and 14.
TEST_F(BitmapFileFontTest, MetricsFollowTheTallestGlyph) {
  struct Case {
    uint16_t tallest;
    uint8_t ascent, height, lineHeight;
  };
  // 255 rows: the line height saturates at 255 rather than wrapping to 0.
  const Case cases[] = {{12, 6, 12, 13}, {13, 6, 13, 14}, {0, 0, 0, 1}, {255, 127, 255, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tallest);
    auto bytes = Qzf0File(3, 36, 8, 0);
    SetQzf0Glyph(bytes, 77, 0, c.tallest);
    FontHandle font = BitmapFileFont::OpenFont(Write("m.qzf", bytes));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetAscent(), c.ascent);
    EXPECT_EQ(font->GetHeight(), c.height);
    EXPECT_EQ(font->GetLineHeight(), c.lineHeight);
    EXPECT_EQ(font->GetCharAscent(0x41), c.ascent);
    EXPECT_EQ(font->GetCharAscent(0x1234), c.ascent);
    EXPECT_EQ(font->GetCodePage(), 3);
  }
}

// Read as a signed number, 0xFFFE would come out as -2.
TEST_F(BitmapFileFontTest, CodePageIsTheHeadersUnsigned16Bits) {
  FontHandle font = BitmapFileFont::OpenFont(Write("c.qzf", Qzf0File(0xFFFE, 36, 8, 12)));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetCodePage(), 0xFFFE);
}

// A 16 by 16 bitmap takes 2 * 16 = 32 bytes, just what R 36 leaves after width and height. With 17
// rows it takes 34, and the glyph then counts as 0 wide while the rest of the font stays usable.
TEST_F(BitmapFileFontTest, WidthsAndDrawingComeFromTheRecords) {
  auto bytes = Qzf0File(0, 36, 0, 12);
  SetQzf0Glyph(bytes, 'A', 7, 12);
  SetQzf0Glyph(bytes, 'W', 0x010B, 0);  // only the low byte of the width counts
  SetQzf0Glyph(bytes, 0xFF, 16, 16);    // 32 bytes: exactly fills R - 4
  SetQzf0Glyph(bytes, 0xFE, 16, 17);    // 34 bytes: larger than its record
  SetQzf0Glyph(bytes, 0xFD, 200, 1);    // 25 bytes
  FontHandle font = BitmapFileFont::OpenFont(Write("w.qzf", bytes));
  ASSERT_NE(font, nullptr);

  struct Case {
    uint16_t code;
    uint8_t width;
  };
  const Case cases[] = {{'A', 7}, {'W', 0x0B}, {0xFF, 16},  {0xFE, 0},  {0xFD, 200},
                        {'B', 0}, {256, 0},    {0xB0A1, 0}, {0x0D0A, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(font->GetCharWidth(c.code), c.width);
    EXPECT_EQ(font->DrawChar(c.code, 10, 20), 10 + c.width);
  }
  EXPECT_EQ(font->DrawChar(0xFD, 100, 0), 44);  // the pen wraps modulo 256
}

// The font keeps 16 glyphs of record size 36: a glyph changed in the file under the open font
// shows only once the cache has let it go.
TEST_F(BitmapFileFontTest, CacheHoldsSixteenGlyphsOfRecordSize36) {
  auto bytes = Qzf0File(0, 36, 5, 12);
  const std::string path = Write("lru.qzf", bytes);
  FontHandle font = BitmapFileFont::OpenFont(path);
  ASSERT_NE(font, nullptr);
  for (uint16_t code = 0; code < 16; ++code) ASSERT_EQ(font->GetCharWidth(code), 5);
  Patch(path, 10, std::string("\x09", 1));  // width of code 0 becomes 9
  EXPECT_EQ(font->GetCharWidth(0), 5);      // still cached, now the most recently used
  font->GetCharWidth(16);                   // replaces code 1
  EXPECT_EQ(font->GetCharWidth(0), 5);
  // From least to most recently used the cache now holds 2 to 15, 16, 0. It takes all sixteen
  // loads of codes 17 to 32 to push out code 0, and the last one does it.
  for (uint16_t code = 17; code < 33; ++code) font->GetCharWidth(code);
  EXPECT_EQ(font->GetCharWidth(0), 9);  // reloaded from the file
}

// A failed load is not remembered: the next GetCharWidth goes back to the file.
TEST_F(BitmapFileFontTest, GlyphThatFailedLoadsOnceTheFileIsMended) {
  auto bytes = Qzf0File(0, 36, 5, 12);
  SetQzf0Glyph(bytes, 'x', 64, 12);  // 96 bytes: does not fit
  const std::string path = Write("mend.qzf", bytes);
  FontHandle font = BitmapFileFont::OpenFont(path);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetCharWidth('x'), 0);
  // The record of 'x' starts at 10 + 120 * 36 = 4330. The width is stored low byte first, and the
  // explicit length 2 keeps its zero high byte in the string.
  Patch(path, 10 + 'x' * 36, std::string("\x06\x00", 2));
  EXPECT_EQ(font->GetCharWidth('x'), 6);
}

TEST_F(BitmapFileFontTest, ReadErrorAfterOpeningGivesWidthZero) {
  const std::string path = Write("trunc.qzf", Qzf0File(0, 36, 5, 12));
  FontHandle font = BitmapFileFont::OpenFont(path);
  ASSERT_NE(font, nullptr);
  // Cut only after opening, since a wrong length would stop the file from opening. The records of
  // codes 0 to 99 remain, so 99 is the last one that can be read whole.
  ASSERT_EQ(::truncate(path.c_str(), 10 + 100 * 36), 0);
  EXPECT_EQ(font->GetCharWidth(99), 5);
  EXPECT_EQ(font->GetCharWidth(100), 0);
  EXPECT_EQ(font->DrawChar(100, 3, 3), 3);
}

}  // namespace
}  // namespace tavolin
