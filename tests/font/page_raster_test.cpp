// The screen raster that glyphs are drawn into, and what each font hands it.
#include "font/page_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "font/bitmap_file_font.h"
#include "font/builtin_font.h"
#include "font/font_registry.h"
#include "font/gb2312_font.h"
#include "font/page_layout.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using Pixels = std::set<std::pair<int, int>>;  // (x, y) of the ink

// Builds the glyph record that PutGlyph reads: width and height as 16-bit little-endian values,
// then the bitmap rows. Record(10, 1, {0xFF, 0xFF}) gives 0A 00 01 00 FF FF. The bitmap size is
// not checked against the dimensions, so the caller must pass (width + 7) / 8 bytes for each row.
std::vector<uint8_t> Record(int width, int height, std::vector<uint8_t> bitmap) {
  // Sized once and filled in place: growing a four-byte vector by insert makes GCC 12 see a
  // copy past its end that never happens.
  std::vector<uint8_t> record(4 + bitmap.size());
  record[0] = static_cast<uint8_t>(width);
  record[1] = static_cast<uint8_t>(width >> 8);
  record[2] = static_cast<uint8_t>(height);
  record[3] = static_cast<uint8_t>(height >> 8);
  std::copy(bitmap.begin(), bitmap.end(), record.begin() + 4);
  return record;
}

// Scans the whole screen rather than the glyph's area, so a stray pixel anywhere makes a
// comparison with the expected set fail.
Pixels InkOf(const PageRaster& raster) {
  Pixels ink;
  for (int y = 0; y < PageRaster::kSize; ++y)
    for (int x = 0; x < PageRaster::kSize; ++x)
      if (raster.Ink(x, y)) ink.insert({x, y});
  return ink;
}

// Both ends are included: Row(0, 5, 12) is eight pixels.
Pixels Row(int y, int fromX, int toX) {
  Pixels pixels;
  for (int x = fromX; x <= toX; ++x) pixels.insert({x, y});
  return pixels;
}

TEST(PageRasterTest, PutsTheGlyphsInkAtItsPositionAndClipsIt) {
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
    uint8_t x, top;
    Pixels ink;
  };
  // The highest bit of a bitmap byte is the leftmost pixel, so 0b1010'0000 at x 8 inks columns 8
  // and 10. An 8-pixel row at x 5 puts three pixels in the first screen byte and five in the
  // second. At x 156 only columns 156 to 159 are left, and the other four pixels must not wrap
  // into the next row.
  const Case cases[] = {
      {"on a byte boundary",
       Record(3, 2, {0b1010'0000, 0b0100'0000}),
       8,
       5,
       {{8, 5}, {10, 5}, {9, 6}}},
      {"across two screen bytes", Record(8, 1, {0xFF}), 5, 0, Row(0, 5, 12)},
      {"two bitmap bytes a row", Record(10, 1, {0xFF, 0xFF}), 3, 7, Row(7, 3, 12)},
      {"bits past the width are no ink", Record(3, 1, {0xFF}), 0, 0, Row(0, 0, 2)},
      {"cut at the right edge", Record(8, 1, {0xFF}), 156, 10, Row(10, 156, 159)},
      {"cut at the bottom", Record(1, 4, {0x80, 0x80, 0x80, 0x80}), 0, 158, {{0, 158}, {0, 159}}},
      {"right of the screen", Record(8, 1, {0xFF}), 200, 0, {}},
      {"below the screen", Record(8, 1, {0xFF}), 0, 170, {}},
      {"no width", Record(0, 9, {}), 40, 40, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Ink accumulates in a raster, so each case needs its own; the cases that expect no ink also
    // show that a new one starts empty.
    PageRaster raster;
    raster.PutGlyph(c.record.data(), c.x, c.top);
    EXPECT_EQ(InkOf(raster), c.ink);
  }
}

TEST(PageRasterTest, GlyphsAddInkAndClearEmptiesTheScreen) {
  PageRaster raster;
  // The two glyphs have ink in opposite halves of the same four columns. If the second replaced
  // the pixels under it instead of adding to them, its clear bits would erase columns 20 and 21.
  const std::vector<uint8_t> left = Record(4, 1, {0b1100'0000});
  const std::vector<uint8_t> right = Record(4, 1, {0b0011'0000});
  raster.PutGlyph(left.data(), 20, 30);
  raster.PutGlyph(right.data(), 20, 30);
  EXPECT_EQ(InkOf(raster), Row(30, 20, 23));
  EXPECT_EQ(raster.Row(30)[2], 0x0F);  // columns 16..23
  raster.Clear();
  EXPECT_EQ(InkOf(raster), Pixels{});
}

// Keeps every glyph handed to it: its width, height and bitmap bytes and where it goes.
struct RecordingRaster : GlyphRaster {
  struct Put {
    int width, height, x, top;
    std::vector<uint8_t> bitmap;
  };
  std::vector<Put> puts;
  // Rows are padded to whole bytes, so a 10-pixel row takes two bytes and a glyph of width 0 gives
  // an empty bitmap. The bytes are copied, so a recorded entry does not depend on the record after
  // the call.
  void PutGlyph(const uint8_t* record, uint8_t x, uint8_t top) override {
    const int width = record[0] | record[1] << 8;
    const int height = record[2] | record[3] << 8;
    const uint8_t* bitmap = record + kGlyphRecordHeader;
    puts.push_back(
        {width, height, x, top, std::vector<uint8_t>(bitmap, bitmap + (width + 7) / 8 * height)});
  }
};

TEST(DrawCharTest, EveryFontHandsItsGlyphRecordToTheRasterAtYMinusTheCharAscent) {
  test::TempDir dir;
  SetFontDirectory((dir.path() / "font").string());
  std::string qzf0 = test::Qzf0File(0, 36, 0, 12);
  test::SetQzf0Glyph(qzf0, 'q', 7, 10);
  FontHandle fileFont = BitmapFileFont::OpenFont(dir.Write("f.qzf", qzf0));
  FontHandle glyphFile = Gb2312Font::OpenFont(dir.Write("g.fft", test::Gb2312File()));
  // The table below dereferences these handles, so a font that failed to open has to end the test
  // here.
  ASSERT_TRUE(fileFont && glyphFile);
  auto builtin = [](const char* name) { return BuiltinFontClass().OpenFont(name); };
  auto rom = [](const char* name) { return RomFontClass().OpenFont(name); };
  FontHandle normal = builtin("normal"), title = builtin("title"), small = builtin("small");
  FontHandle cyrillic = rom("cyrillicNormal");

  struct Case {
    const char* what;
    const GlyphFont& font;
    uint16_t code;
    int width, height, top, advance;
  };
  // Width and advance are separate columns because they can differ: NUL in "small" has no width
  // but moves the pen by 4, and is still handed to the raster. The tops are written as the y of
  // the draw, 20, minus the character's ascent, which can vary within one font: 6 for 0xC0 in
  // "cyrillicNormal" but 4 for its 'A'.
  const Case cases[] = {
      {"normal 'A'", *normal, 'A', 6, 9, 20 - 4, 6},
      {"title 'M'", *title, 'M', 10, 10, 20 - 5, 10},
      {"small NUL, no width, advance 4", *small, 0, 0, 5, 20 - 2, 4},
      {"cyrillicNormal 0xC0", *cyrillic, 0xC0, 6, 12, 20 - 6, 6},
      {"cyrillicNormal 'A', the normal glyph", *cyrillic, 'A', 6, 9, 20 - 4, 6},
      {"file font 'q'", *fileFont, 'q', 7, 10, 20 - 6, 7},
      {"glyph file 'A', the normal glyph", *glyphFile, 'A', 6, 9, 20 - 4, 6},
      {"glyph file 0xB0A1", *glyphFile, 0xB0A1, 16, 16, 20 - 8, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingRaster raster;
    EXPECT_EQ(c.font.DrawChar(c.code, 10, 20, &raster), 10 + c.advance);
    // Stops the test before puts[0] is read from an empty vector.
    ASSERT_EQ(raster.puts.size(), 1u);
    const RecordingRaster::Put& put = raster.puts[0];
    EXPECT_EQ(put.width, c.width);
    EXPECT_EQ(put.height, c.height);
    EXPECT_EQ(put.x, 10);
    EXPECT_EQ(put.top, c.top);
  }
  // The glyph file's glyph 846 (0xB0A1), whose bytes the fixture fills with 846 & 0xFF.
  RecordingRaster raster;
  glyphFile->DrawChar(0xB0A1, 0, 8, &raster);
  // 846 & 0xFF is 78, and 16 rows of two bytes make the 32 bytes.
  EXPECT_EQ(raster.puts.at(0).bitmap, std::vector<uint8_t>(32, 846 & 0xFF));
}

TEST(RenderPageTest, DrawsEveryPlacedCharacterWhereTheLayoutPutsIt) {
  auto layout = PageLayout::Create();
  layout->SetRect(0, 0, 160, 160);
  const std::string text = "ab cd\r\nef";
  RecordingRaster raster;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.c_str());
  // The rendering pass must consume as many bytes as plain layout does, here all nine.
  EXPECT_EQ(layout->RenderPage(bytes, static_cast<uint32_t>(text.size()), raster),
            layout->LayOutPage(bytes, static_cast<uint32_t>(text.size())));
  std::vector<std::pair<int, int>> where;
  for (const auto& put : raster.puts) where.push_back({put.x, put.top});
  // "normal": a, b, c, d, space 5 wide, e 5, f 4; the second line's reference row is 4 + 11.
  const std::vector<std::pair<int, int>> expected = {{0, 0},  {5, 0},  {10, 0}, {15, 0},
                                                     {20, 0}, {0, 11}, {5, 11}};
  EXPECT_EQ(where, expected);
}

}  // namespace
}  // namespace tavolin
