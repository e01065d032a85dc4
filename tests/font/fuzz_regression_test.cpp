// Font sources from the fuzzer (tests/fuzz/font_maker_fuzz.cpp), kept as regression cases of
// the faults it found.
#include <gtest/gtest.h>

#include <string>

#include "font/bitmap_file_font.h"
#include "font/font_maker.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

using test::TempDir;

// A BDF glyph of no width (DWIDTH 0, or a bounding box of width 0) has an empty bitmap; writing
// its record handed memcpy the null data of the empty bitmap, which UndefinedBehaviorSanitizer
// stops at. The fuzzer's source was a cut-up BDF font whose one glyph ended up without width.
TEST(FontFuzzRegression, BdfGlyphOfNoWidthGivesAnEmptyRecord) {
  const std::string bdf =
      "STARTFONT 2.1\nFONTBOUNDINGBOX 8 10 0 -2\nFONT_ASCENT 8\nFONT_DESCENT 2\n"
      "CHARSET_REGISTRY \"ISO10646\"\n"
      "STARTCHAR A\nENCODING 65\nDWIDTH 0 0\nBBX 0 0 0 0\nBITMAP\nENDCHAR\n"
      "STARTCHAR B\nENCODING 66\nDWIDTH 6 0\nBBX 5 2 0 0\nBITMAP\nF8\n88\nENDCHAR\nENDFONT\n";
  TempDir dir;
  const std::string source = dir.Write("zero.bdf", bdf);
  const std::string output = (dir.path() / "zero.fnt").string();
  std::string failure;
  const std::optional<int> made = MakeQzf0Font(kLatin1, source, output, &failure);
  ASSERT_TRUE(made) << failure;
  EXPECT_EQ(*made, 2);
  FontHandle font = BitmapFileFont::OpenFont(output);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->GetCharWidth('A'), 0);
  EXPECT_EQ(font->GetCharWidth('B'), 6);
  EXPECT_EQ(font->GetHeight(), 10);
}

}  // namespace
}  // namespace tavolin
