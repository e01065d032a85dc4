#include "font/font_maker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "font/bitmap_file_font.h"
#include "font/code_page_charset.h"
#include "font/font_registry.h"
#include "font/gb2312_font.h"
#include "tests/support/temp_dir.h"

namespace tavolin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

// A .hex line for `cp` with 16 rows of the given width (8 or 16) made by `row`.
template <typename RowFn>
std::string HexLine(uint32_t cp, int width, RowFn row) {
  // Large enough for the longest code point used here, 1F600 with its colon; %04X pads to four
  // digits but does not cut a fifth.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04X:", cp);
  std::string line = buffer;
  for (int r = 0; r < 16; ++r) {
    // A row is four hex digits for 16 pixels and two for 8, so the digits after the colon number
    // 64 or 32.
    std::snprintf(buffer, sizeof buffer, width == 16 ? "%04X" : "%02X", row(r));
    line += buffer;
  }
  return line + "\n";
}

// One pixel per row, moving right from 0x8000 in row 0 to 0x0001 in row 15, so swapped bytes or
// shifted rows show up.
unsigned Diagonal16(int r) {
  return 0x8000u >> r;
}
// The same for 8 pixels; it starts again in row 8, since 16 rows are needed.
unsigned Diagonal8(int r) {
  return 0x80u >> (r % 8);
}
// Two middle pixels in each row but row 3, which is full. The full row is off centre, so a glyph
// turned upside down would differ.
unsigned Bar8(int r) {
  return r == 3 ? 0xFFu : 0x18u;
}

std::string FixtureHex() {
  return HexLine(0x0041, 8, Bar8)                      // A
         + HexLine(0x000A, 8, Bar8)                    // a control code: never a glyph
         + HexLine(0x0020, 8, [](int) { return 0u; })  // space
         + HexLine(0x20AC, 16, Diagonal16)             // euro sign: CP1252 0x80
         + HexLine(0x0416, 16, Diagonal16)             // Cyrillic Zhe: CP1251 0xC6
         + HexLine(0x0107, 8, Diagonal8)               // c acute: CP1250 0xE6
         + HexLine(0x554A, 16, Diagonal16)             // GB2312 B0A1
         + HexLine(0x0391, 8, Diagonal8)               // Greek Alpha: GB2312 A6A1
         + HexLine(0x1F600, 16, Diagonal16);           // outside every code page
}

// The 32 bytes of glyph n of a GB2312 glyph file.
std::string GlyphAt(const std::string& file, int n) {
  // A glyph is 16 rows of two bytes. Callers check the size of the file first, since substr throws
  // when n lies beyond its end.
  return file.substr(size_t(n) * 32, 32);
}

// Returns the numbers in ascending order, so one comparison shows both that the expected glyphs
// are present and that no other cell was touched.
std::vector<int> NonBlankGlyphs(const std::string& file) {
  std::vector<int> numbers;
  for (int n = 0; n < kGb2312GlyphCount; ++n) {
    if (GlyphAt(file, n) != std::string(32, '\0')) numbers.push_back(n);
  }
  return numbers;
}

class FontMakerTest : public testing::Test {
 protected:
  void SetUp() override { SetFontDirectory((dir_.path() / "font").string()); }
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  test::TempDir dir_;
};

TEST_F(FontMakerTest, Gb2312FileFromHex) {
  const std::string source = dir_.Write("fixture.hex", FixtureHex());
  const std::string out = Path("font/GB2312X16.fft");  // the directory is made as needed
  std::string failure;
  std::optional<int> result = MakeGb2312GlyphFile(source, out, &failure);
  ASSERT_TRUE(result) << failure;
  // Only U+0391, U+0416 and U+554A of the nine lines have a cell in GB2312.
  EXPECT_EQ(*result, 3);

  const std::string file = ReadFile(out);
  ASSERT_EQ(file.size(), kGb2312GlyphFileSize);
  // Rows are stored high byte first. Centring puts four blank columns on each side of an 8-pixel
  // row: 0x80 becomes 0x0800, stored as 08 00, and 0x01 becomes 0x0010, stored as 00 10.
  std::string diagonal, centred;
  for (int r = 0; r < 16; ++r) {
    diagonal += static_cast<char>(Diagonal16(r) >> 8);
    diagonal += static_cast<char>(Diagonal16(r) & 0xFF);
    centred += static_cast<char>((Diagonal8(r) << 4) >> 8);  // an 8-pixel glyph, centred
    centred += static_cast<char>((Diagonal8(r) << 4) & 0xFF);
  }
  // A row of the code table has 94 cells. Rows A1 to A9 come first and B0 follows them directly,
  // so B0A1 is 9 * 94 = 846, A6A1 is 5 * 94 = 470 and A7A8 is 6 * 94 + 7 = 571.
  EXPECT_EQ(GlyphAt(file, 846), diagonal);  // B0A1
  EXPECT_EQ(GlyphAt(file, 470), centred);   // A6A1
  EXPECT_EQ(GlyphAt(file, 571), diagonal);  // A7A8, Cyrillic Zhe
  // Everything else is blank: cells without a character and characters the source lacks.
  EXPECT_EQ(NonBlankGlyphs(file), (std::vector<int>{470, 571, 846}));

  // The file was written to the font directory under the name that DefaultFont looks for, so the
  // registry's way to it is tested as well.
  FontHandle font = DefaultFont(kGb2312, 0);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetCharWidth(0xB0A1), 16);
}

// A 16-pixel glyph that names its character: the code point in the first row, its complement
// in the second, so that no two characters share a glyph and none is blank.
unsigned NamingRow(uint32_t cp, int r) {
  return r == 0 ? cp : r == 1 ? (~cp & 0xFFFF) : 0x8001u;
}

// The code point a glyph of NamingRow names.
uint32_t NamedBy(const std::string& glyph) {
  return uint32_t(uint8_t(glyph[0])) << 8 | uint8_t(glyph[1]);
}

// The glyph file shows what the book's text holds: every cell is the character that texts are
// converted into and shown as there (the GB2312 rows of CP936), not iconv's "GB2312" table.
TEST_F(FontMakerTest, Gb2312CellsAreTheCharactersOfTheBooksSet) {
  std::unique_ptr<CCodePageCharset> set = CCodePageCharset::Create(kGb2312);
  ASSERT_TRUE(set);
  std::string hex;
  for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
    // Every character any table may give a cell: those of the set, and iconv's GB2312 readings
    // of A1 A4 and A1 AA, which the set lacks.
    if (set->Holds(cp) || cp == 0x30FB || cp == 0x2015)
      hex += HexLine(cp, 16, [cp](int r) { return NamingRow(cp, r); });
  }
  const std::string source = dir_.Write("every.hex", hex);
  std::string failure;
  std::optional<int> result = MakeGb2312GlyphFile(source, Path("gb.fft"), &failure);
  ASSERT_TRUE(result) << failure;
  const std::string file = ReadFile(Path("gb.fft"));
  ASSERT_EQ(file.size(), kGb2312GlyphFileSize);

  int filled = 0;
  for (int lead = 0xA1; lead <= 0xF7; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
      const std::optional<int> n = Gb2312GlyphNumber(code);
      if (!n) continue;
      const std::string glyph = GlyphAt(file, *n);
      const char32_t c = set->Decode(code);
      if (c == 0xFFFD) {
        EXPECT_EQ(glyph, std::string(32, '\0')) << std::hex << code;
        continue;
      }
      ++filled;
      EXPECT_EQ(NamedBy(glyph), uint32_t(c)) << std::hex << code;
    }
  }
  EXPECT_EQ(*result, filled);
  // The cells where the two tables differ: the middle dot and the em dash of Chinese texts,
  // and cells that only CP936 fills (small Roman numerals, vertical forms, pinyin letters).
  const struct {
    uint16_t code;
    uint32_t shows;
  } cells[] = {{0xA1A4, 0x00B7}, {0xA1AA, 0x2014}, {0xA2A1, 0x2170},
               {0xA6E0, 0xFE35}, {0xA8BB, 0x0251}, {0xB0A1, 0x554A}};
  for (const auto& cell : cells)
    EXPECT_EQ(NamedBy(GlyphAt(file, *Gb2312GlyphNumber(cell.code))), cell.shows)
        << std::hex << cell.code;
}

TEST_F(FontMakerTest, FailuresLeaveTheOutputAsItWas) {
  const std::string good = dir_.Write("good.hex", FixtureHex());
  // Three digits are no whole glyph. The nine lines before it are good, so the maker must refuse
  // the source as a whole and not write what it has read so far.
  const std::string bad = dir_.Write("bad.hex", FixtureHex() + "0042:123\n");
  const std::string bdf = dir_.Write("font.bdf", "STARTFONT 2.1\nENDFONT\n");
  const std::string aFile = dir_.Write("plain", "x");
  struct Case {
    const char* what;
    std::string source, out, errorPart;
  };
  const Case cases[] = {
      {"missing source", Path("absent.hex"), Path("out.fft"), "absent.hex: No such file"},
      {"source is a directory", dir_.path().string(), Path("out.fft"), "Is a directory"},
      {"malformed line", bad, Path("out.fft"), "bad.hex:10:"},
      {"BDF source", bdf, Path("out.fft"), "a .hex font is needed"},
      {"output under a plain file", good, aFile + "/out.fft", "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written again for each case, so each starts from known contents that a failed run has to
    // leave in place.
    dir_.Write("out.fft", "old contents");
    std::string failure;
    std::optional<int> result = MakeGb2312GlyphFile(c.source, c.out, &failure);
    EXPECT_FALSE(result);
    EXPECT_NE(failure.find(c.errorPart), std::string::npos) << failure;
    EXPECT_EQ(ReadFile(Path("out.fft")), "old contents");
  }
  // Success replaces the file whole and leaves no partial file behind.
  ASSERT_TRUE(MakeGb2312GlyphFile(good, Path("out.fft")));
  EXPECT_EQ(ReadFile(Path("out.fft")).size(), kGb2312GlyphFileSize);
  // The directory also served the failed runs above, so a partial file left by one of them would
  // be found here too.
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos);
  }
}

// Sources are read as regular files only, line by line with a bound on a line: a fifo used to
// hang the maker, and a device or a file without line ends grew its memory without limit.
TEST_F(FontMakerTest, SourcesThatAreNoRegularFileOrHaveEndlessLinesAreRefused) {
  const std::string fifo = Path("source.hex");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string endless = dir_.Write("endless.hex", FixtureHex() + std::string(70000, '0'));
  const std::string longBdf =
      dir_.Write("long.bdf", "STARTFONT 2.1\nCOMMENT " + std::string(70000, 'c') + "\n");
  // Just within the bound: a long comment line is no reason to refuse a font.
  const std::string longComment =
      dir_.Write("comment.hex", "# " + std::string(60000, 'c') + "\n" + FixtureHex());
  struct Case {
    std::string source, errorPart;
  };
  const Case cases[] = {
      {fifo, "cannot read " + fifo + ": not a regular file"},
      {"/dev/zero", "cannot read /dev/zero: not a regular file"},
      {endless, "endless.hex:10: a line longer than 65536 bytes"},
      {longBdf, "long.bdf:2: a line longer than 65536 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string failure;
    EXPECT_FALSE(MakeQzf0Font(kLatin1, c.source, Path("x.qzf"), &failure));
    EXPECT_NE(failure.find(c.errorPart), std::string::npos) << failure;
    EXPECT_FALSE(fs::exists(Path("x.qzf")));
  }
  std::string failure;
  EXPECT_TRUE(MakeQzf0Font(kLatin1, longComment, Path("x.qzf"), &failure)) << failure;
}

// A BDF font with many glyphs and the same glyph twice: only the wanted ones are kept, and the
// last of two with one encoding wins.
TEST_F(FontMakerTest, BdfGlyphsOfOneEncodingTakeTheLast) {
  auto glyph = [](int encoding, const char* row) {
    return "STARTCHAR g\nENCODING " + std::to_string(encoding) +
           "\nDWIDTH 8 0\nBBX 8 2 0 0\nBITMAP\n" + row + "\n" + row + "\nENDCHAR\n";
  };
  std::string bdf = "STARTFONT 2.1\nFONTBOUNDINGBOX 8 2 0 0\nCHARSET_REGISTRY \"ISO10646\"\n";
  for (int cp = 0x4E00; cp < 0x4E00 + 2000; ++cp) bdf += glyph(cp, "FF");  // none wanted
  bdf += glyph('A', "80") + glyph('A', "01") + "ENDFONT\n";
  const std::string source = dir_.Write("dup.bdf", bdf);
  std::string failure;
  ASSERT_TRUE(MakeQzf0Font(kLatin1, source, Path("dup.qzf"), &failure)) << failure;
  const std::string font = ReadFile(Path("dup.qzf"));
  const size_t recordSize = static_cast<uint8_t>(font[8]) | static_cast<uint8_t>(font[9]) << 8;
  const size_t a = 10 + size_t{'A'} * recordSize;
  EXPECT_EQ(static_cast<uint8_t>(font[a + 4]), 0x01);  // the second 'A'
}

TEST_F(FontMakerTest, OutputGetsTheUsualMode) {
  // With this mask the usual 0666 becomes 0640. The mask belongs to the whole process, so it is
  // put back right after the call, before an ASSERT can leave the test.
  const mode_t old = ::umask(027);
  std::string failure;
  std::optional<int> result =
      MakeGb2312GlyphFile(dir_.Write("f.hex", FixtureHex()), Path("m.fft"), &failure);
  ::umask(old);
  ASSERT_TRUE(result) << failure;
  struct stat st;
  ASSERT_EQ(::stat(Path("m.fft").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FontMakerTest, Qzf0FontOfEachCodePageFromHex) {
  const std::string source = dir_.Write("fixture.hex", FixtureHex());
  struct Case {
    CodePage codePage;
    uint16_t code;
    uint8_t width;
  };
  // Width 0 stands for a code without a glyph. The same code differs by page: 0xC6 is Zhe in
  // CP1251 but a letter missing from the source in CP1252. In the GB2312 page 'A' has a glyph,
  // while the single bytes 0x80 and 0xB0 have none.
  const Case cases[] = {
      {kLatin1, 'A', 8},     {kLatin1, ' ', 8},   {kLatin1, 0x80, 16},  // euro sign
      {kLatin1, 0x81, 0},                                               // undefined in CP1252
      {kLatin1, 0x0A, 0},                                               // control code
      {kLatin1, 0xC6, 0},                                               // not in the source
      {kCyrillic, 0xC6, 16}, {kCyrillic, 'A', 8}, {kCyrillic, 0x80, 0}, {kLatin2, 0xE6, 8},
      {kLatin2, 'A', 8},     {kGb2312, 'A', 8},   {kGb2312, 0xB0, 0},   {kGb2312, 0x80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage << " code " << c.code);
    // Cases of one code page write the same file again; cp0.qzf, that of kLatin1, is read once
    // more after the loop.
    const std::string out = Path("cp" + std::to_string(c.codePage) + ".qzf");
    std::string failure;
    std::optional<int> result = MakeQzf0Font(c.codePage, source, out, &failure);
    ASSERT_TRUE(result) << failure;
    FontHandle font = BitmapFileFont::OpenFont(out);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetCodePage(), c.codePage);
    EXPECT_EQ(font->GetHeight(), 16);
    EXPECT_EQ(font->GetAscent(), 8);
    // One more than the height of 16, as in the BDF test below, where 10 gives 11.
    EXPECT_EQ(font->GetLineHeight(), 17);
    EXPECT_EQ(font->GetCharWidth(c.code), c.width);
  }

  // The record of 'A' carries the source's rows; R is 4 + 2 * 16 for the 16-pixel glyphs.
  const std::string file = ReadFile(Path("cp0.qzf"));
  // A header of 10 bytes and then 256 records of equal size, one for each code whether it has a
  // glyph or not.
  ASSERT_EQ(file.size(), 10u + 256 * 36);
  // The explicit length keeps the NUL bytes. The last two bytes are the record size, low byte
  // first: 0x24 is 36.
  EXPECT_EQ(file.substr(0, 10), std::string("QZF0\0\0\0\0\x24\0", 10));
  // A record starts with width 8 and height 16, two bytes each. An 8-pixel glyph takes one byte
  // per row, so 4 + 16 = 20 bytes of the 36 are compared.
  std::string a("\x08\x00\x10\x00", 4);
  for (int r = 0; r < 16; ++r) a += static_cast<char>(Bar8(r));
  EXPECT_EQ(file.substr(10 + 'A' * 36, a.size()), a);
}

TEST_F(FontMakerTest, Qzf0FontRefusals) {
  const std::string source = dir_.Write("fixture.hex", FixtureHex());
  // The only character of this source is outside CP1252, so the source is well formed and yet
  // gives nothing to write.
  const std::string cjkOnly = dir_.Write("cjk.hex", HexLine(0x554A, 16, Diagonal16));
  struct Case {
    const char* what;
    CodePage codePage;
    std::string source, errorPart;
  };
  const Case cases[] = {
      {"code page 4", 4, source, "code page 4"},
      {"code page -1", -1, source, "code page -1"},
      {"no glyph for the code page", kLatin1, cjkOnly, "no glyph"},
      {"missing source", kLatin1, Path("absent.bdf"), "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string failure;
    std::optional<int> result = MakeQzf0Font(c.codePage, c.source, Path("x.qzf"), &failure);
    EXPECT_FALSE(result);
    EXPECT_NE(failure.find(c.errorPart), std::string::npos) << failure;
    // Checked in every round, because the cases share one output path and a file left by one would
    // blur the next.
    EXPECT_FALSE(fs::exists(Path("x.qzf")));
  }
}

// A printf format whose one %s takes the registry. Ascent 8 and descent 2 make the cell 10 rows
// high.
constexpr const char* kBdfHead =
    "STARTFONT 2.1\n"
    "FONT -test-fixture\n"
    "SIZE 10 75 75\n"
    "FONTBOUNDINGBOX 6 10 0 -2\n"
    "STARTPROPERTIES 4\n"
    "CHARSET_REGISTRY \"%s\"\n"
    "CHARSET_ENCODING \"1\"\n"
    "FONT_ASCENT 8\n"
    "FONT_DESCENT 2\n"
    "ENDPROPERTIES\n";

// The four glyphs differ in size and offset: A stands on the baseline, g reaches two rows below
// it, i is set one pixel to the right, and space has no pixels.
std::string Bdf(const char* registry) {
  char head[512];
  std::snprintf(head, sizeof head, kBdfHead, registry);
  return std::string(head) +
         "CHARS 4\n"
         "STARTCHAR A\nENCODING 65\nSWIDTH 600 0\nDWIDTH 6 0\nBBX 5 7 0 0\nBITMAP\n"
         "70\n88\n88\nF8\n88\n88\n88\nENDCHAR\n"
         "STARTCHAR g\nENCODING 103\nDWIDTH 5 0\nBBX 4 5 0 -2\nBITMAP\n"
         "70\n90\n70\n10\nE0\nENDCHAR\n"
         "STARTCHAR i\nENCODING 105\nDWIDTH 3 0\nBBX 1 6 1 0\nBITMAP\n"
         "80\n00\n80\n80\n80\n80\nENDCHAR\n"
         "STARTCHAR space\nENCODING 32\nDWIDTH 4 0\nBBX 1 1 0 0\nBITMAP\n00\nENDCHAR\n"
         "ENDFONT\n";
}

// Glyphs stand on the font's baseline in a cell of FONT_ASCENT + FONT_DESCENT rows.
TEST_F(FontMakerTest, Qzf0FontFromBdf) {
  const std::string source = dir_.Write("fixture.bdf", Bdf("ISO10646"));
  std::string failure;
  std::optional<int> result = MakeQzf0Font(kLatin1, source, Path("bdf.qzf"), &failure);
  ASSERT_TRUE(result) << failure;
  // One for each of the four glyphs in the source.
  EXPECT_EQ(*result, 4);

  const std::string file = ReadFile(Path("bdf.qzf"));
  // No glyph is wider than 8 pixels, so one byte per row is enough.
  const size_t r = 14;  // 4 + 1 byte x 10 rows
  ASSERT_EQ(file.size(), 10 + 256 * r);
  auto record = [&](int code) { return file.substr(10 + size_t(code) * r, r); };
  // Builds a record from the width, the height 10 and the rows that have pixels; the bytes not
  // named stay zero.
  auto expected = [](int width, std::initializer_list<std::pair<int, int>> rows) {
    std::string s(14, '\0');
    s[0] = static_cast<char>(width);
    s[2] = 10;
    for (auto [row, bits] : rows) s[size_t(4 + row)] = static_cast<char>(bits);
    return s;
  };
  // The top row of a glyph is the ascent less its height and its vertical offset: for A, 8 - 7 - 0
  // = 1, so it fills rows 1 to 7.
  EXPECT_EQ(
      record('A'),
      expected(6, {{1, 0x70}, {2, 0x88}, {3, 0x88}, {4, 0xF8}, {5, 0x88}, {6, 0x88}, {7, 0x88}}));
  // Here the offset is -2, so the top row is 8 - 5 + 2 = 5 and the last two rows, 8 and 9, lie
  // below the baseline.
  EXPECT_EQ(record('g'), expected(5, {{5, 0x70}, {6, 0x90}, {7, 0x70}, {8, 0x10}, {9, 0xE0}}));
  // The horizontal offset of 1 turns 0x80 into 0x40. Row 3 is the gap below the dot and stays
  // zero.
  EXPECT_EQ(record('i'), expected(3, {{2, 0x40}, {4, 0x40}, {5, 0x40}, {6, 0x40}, {7, 0x40}}));
  EXPECT_EQ(record(' '), expected(4, {}));
  // A code without a glyph has a record of zeros, its height included, unlike the space, which
  // keeps its width and height.
  EXPECT_EQ(record('B'), std::string(14, '\0'));

  FontHandle font = BitmapFileFont::OpenFont(Path("bdf.qzf"));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetHeight(), 10);
  EXPECT_EQ(font->GetLineHeight(), 11);
  EXPECT_EQ(font->GetCharWidth('g'), 5);

  // The same glyphs under another registry. The encoding numbers are then not Unicode, so the font
  // is refused and not mapped wrongly.
  const std::string other = dir_.Write("jis.bdf", Bdf("JISX0208.1983"));
  result = MakeQzf0Font(kLatin1, other, Path("jis.qzf"), &failure);
  EXPECT_FALSE(result);
  EXPECT_NE(failure.find("not Unicode"), std::string::npos) << failure;
}

TEST_F(FontMakerTest, RealUnifont) {
  // Depends on a font installed on the machine, so the test is skipped where that is absent.
  if (!fs::exists(kDefaultUnifontHex)) GTEST_SKIP() << kDefaultUnifontHex << " is not installed";
  std::string failure;
  std::optional<int> result =
      MakeGb2312GlyphFile(kDefaultUnifontHex, Path("font/GB2312X16.fft"), &failure);
  ASSERT_TRUE(result) << failure;
  EXPECT_GT(*result, 7000);
  const std::string file = ReadFile(Path("font/GB2312X16.fft"));
  // 7614 cells of 32 bytes; the count above stays below that, since some cells have no character.
  ASSERT_EQ(file.size(), 243648u);
  EXPECT_NE(GlyphAt(file, 846), std::string(32, '\0'));  // B0A1
  EXPECT_NE(DefaultFont(kGb2312, 0), nullptr);

  result = MakeQzf0Font(kCyrillic, kDefaultUnifontHex, Path("font/cyr16.qzf"), &failure);
  ASSERT_TRUE(result) << failure;
  // Opened by its bare name, which is found because the output went into the font directory.
  FontHandle font = BitmapFileFont::OpenFont("cyr16.qzf");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetCharWidth(0xC6), 8);  // Zhe
  EXPECT_EQ(font->GetHeight(), 16);
}

}  // namespace
}  // namespace tavolin
