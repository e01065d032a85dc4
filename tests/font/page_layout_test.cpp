#include "font/page_layout.h"
#include "tests/support/forwarding_font.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "font/builtin_font.h"

namespace tavolin {
namespace {

// A font with chosen metrics: codes below 0x80 as wide as in the built-in "normal" font, codes
// of 0x80 or more `wideWidth` pixels, and single codes overridden. It records what it draws.
class FakeFont final : public GlyphFont {
 public:
  struct Draw {
    uint16_t code;
    int x, y;
    bool operator==(const Draw&) const = default;
  };

  CodePage codePage = kLatin1;
  uint8_t ascent = 4, height = 9, lineHeight = 11;
  uint8_t wideWidth = 16;
  std::vector<std::pair<uint16_t, uint8_t>> widthOverrides;
  mutable std::vector<Draw> draws;

  CodePage GetCodePage() const override { return codePage; }
  uint8_t GetAscent() const override { return ascent; }
  uint8_t GetHeight() const override { return height; }
  uint8_t GetLineHeight() const override { return lineHeight; }
  uint8_t GetCharAscent(uint16_t) const override { return ascent; }
  uint8_t GetCharWidth(uint16_t code) const override {
    for (auto [overridden, width] : widthOverrides) {
      if (code == overridden) return width;
    }
    return code < 0x80 ? BuiltinNormalFont().GetCharWidth(code) : wideWidth;
  }
  uint8_t DrawChar(uint16_t code, uint8_t x, uint8_t y, GlyphRaster* = nullptr) const override {
    draws.push_back({code, x, y});
    return static_cast<uint8_t>(x + GetCharWidth(code));
  }
  void CloseFont() const override {}
};

using test::ForwardingFont;

// The metrics of a 16 by 16 GB2312 glyph file font: 16 pixels for every code of 0x80 or more,
// the built-in "normal" font below.
FakeFont Gb2312StandIn() {
  FakeFont font;
  font.codePage = kGb2312;
  font.ascent = 8;
  font.height = 16;
  font.lineHeight = 16;
  return font;
}

// A "QZF0" file font whose tallest glyph has h rows.
FakeFont FileFontOfHeight(uint8_t h) {
  FakeFont font;
  font.ascent = h / 2;
  font.height = h;
  font.lineHeight = static_cast<uint8_t>(h + 1);
  return font;
}

const GlyphFont& Builtin(const char* name) {
  const FontClass& family =
      std::string(name).ends_with("Normal") ? RomFontClass() : BuiltinFontClass();
  return *family.OpenFont(name).release();  // static fonts: closing them does nothing
}

struct Outcome {
  uint32_t bytes;
  int penX, penY;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "{" << o.bytes << ", pen " << o.penX << ", " << o.penY << "}";
}

// Lays out the first `length` bytes of `bytes` (all of them by default) from a heap buffer
// that holds exactly one byte more: a NUL behind the text unless `bytes` supplies it. Reading
// further is caught by AddressSanitizer.
Outcome Lay(const GlyphFont& font, const std::string& bytes, Rect16 rect = {0, 0, 160, 160},
            std::optional<uint32_t> length = std::nullopt) {
  const uint32_t n = length.value_or(static_cast<uint32_t>(bytes.size()));
  std::vector<uint8_t> buffer(bytes.begin(), bytes.begin() + n);
  buffer.push_back(n < bytes.size() ? static_cast<uint8_t>(bytes[n]) : 0);
  std::unique_ptr<PageLayout> layout = PageLayout::Create();
  layout->SetRect(rect.x, rect.y, rect.width, rect.height);
  layout->SetFont(&font);
  uint16_t x = 0, y = 0;
  const uint32_t result = layout->LayOutPage(buffer.data(), n, &x, &y);
  EXPECT_LE(result, n);
  return {result, x, y};
}

const std::string kPixelSpace = "\x01";

std::string Repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

TEST(PageLayoutTest, NewLayoutHasAnEmptyRectAndTheNormalFont) {
  std::unique_ptr<PageLayout> layout = PageLayout::Create();
  ASSERT_NE(layout, nullptr);
  const Rect16 rect = layout->GetRect();
  EXPECT_EQ(rect.x + rect.y + rect.width + rect.height, 0);
  EXPECT_EQ(layout->GetFont(), &BuiltinNormalFont());
  layout->SetRect(1, 2, 3, 4);
  EXPECT_EQ(layout->GetRect().height, 4);
}

TEST(PageLayoutTest, EmptyTextHoldsNothing) {
  EXPECT_EQ(Lay(BuiltinNormalFont(), "").bytes, 0u);
  EXPECT_EQ(Lay(Gb2312StandIn(), "").bytes, 0u);
}

// A text of line ends only: the line end that would start the line below the page is the last
// byte pair of the page, so the page holds as many CR LF pairs as it has lines.
TEST(PageLayoutTest, LinesPerPage) {
  const FakeFont gb = Gb2312StandIn();
  const FakeFont file12 = FileFontOfHeight(12), file16 = FileFontOfHeight(16),
                 file1 = FileFontOfHeight(1);
  struct LinesCase {
    const char* what;
    const GlyphFont& font;
    uint32_t lines;
  };
  const LinesCase cases[] = {
      {"normal", Builtin("normal"), 14},
      {"bold", Builtin("bold"), 14},
      {"fix", Builtin("fix"), 14},
      {"title", Builtin("title"), 11},
      {"small", Builtin("small"), 23},
      {"cyrillicNormal", Builtin("cyrillicNormal"), 12},
      {"latin2Normal", Builtin("latin2Normal"), 12},
      {"GB2312 16 by 16", gb, 10},
      {"file font of 12 rows", file12, 12},
      {"file font of 16 rows", file16, 9},
      {"file font of 1 row", file1, 80},
  };
  for (const LinesCase& c : cases) {
    EXPECT_EQ(Lay(c.font, Repeat("\r\n", 100)).bytes, 2 * c.lines) << c.what;
    EXPECT_EQ(Lay(c.font, Repeat("\n", 100)).bytes, c.lines) << c.what;
  }
}

TEST(PageLayoutTest, ShortLinesFillFourteenLinesOfNormal) {
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "line" + std::to_string(i) + "\r\n";
  const uint32_t first = Lay(BuiltinNormalFont(), text).bytes;
  // Just after the 14th line end; the next page starts with the 15th line and holds the rest.
  EXPECT_EQ(text.substr(first).substr(0, 6), "line15");
  EXPECT_EQ(text.substr(0, first).ends_with("line14\r\n"), true);
  EXPECT_EQ(Lay(BuiltinNormalFont(), text.substr(first)).bytes, text.size() - first);

  EXPECT_EQ(Lay(BuiltinNormalFont(), Repeat("\r\n", 20)).bytes, 28u);
  const std::string thirteen = Repeat("\r\n", 13) + "word";
  EXPECT_EQ(Lay(BuiltinNormalFont(), thirteen).bytes, thirteen.size());
}

// Where the pen ends up, on the whole 160 by 160 screen.
TEST(PageLayoutTest, LineBreaking) {
  struct PenCase {
    const char* what;
    const char* font;
    std::string text;
    Outcome expected;
  };
  const PenCase cases[] = {
      {"exact fill, then a space starts the next line",
       "normal",
       Repeat("a", 32) + " ",
       {33, 5, 15}},
      {"a space that fits stays at the end of the line",
       "normal",
       Repeat("a", 31) + " b",
       {33, 5, 15}},
      {"40 W broken after 16 and 32", "bold", Repeat("W", 40), {40, 80, 26}},
      {"a word that does not fit the rest of the line moves",
       "normal",
       "aaa " + Repeat("a", 30),
       {34, 150, 15}},
      {"a word that just fits the rest of the line stays",
       "normal",
       "aaa " + Repeat("a", 28),
       {32, 160, 4}},
      {"tab at 0", "normal", "\t", {1, 20, 4}},
      {"tab at 20", "normal", "aaaa\t", {5, 40, 4}},
      {"tab at 19", "normal", Repeat(kPixelSpace, 4) + "aaa\t", {8, 20, 4}},
      {"tab in fix goes to 24", "fix", "\t", {1, 24, 4}},
      {"tab to 160 starts a new line", "normal", Repeat("a", 31) + "\tb", {33, 5, 15}},
      {"pixel spaces reach the edge",
       "normal",
       Repeat("a", 30) + " " + Repeat(kPixelSpace, 5) + "b",
       {37, 5, 15}},
      {"pixel space moves one pixel", "normal", kPixelSpace + "a", {2, 6, 4}},
      {"pixel space inside a word is a glyph of width 0",
       "normal",
       "a" + kPixelSpace + "a",
       {3, 10, 4}},
      {"pixel space right after a word is part of it", "normal", "ab" + kPixelSpace, {3, 10, 4}},
      {"lone LF and CR end lines", "normal", "a\n\rb", {4, 5, 26}},
      {"CR last in the text is a line end", "normal", "ab\r", {3, 0, 15}},
      {"NUL is a word of width 0", "normal", std::string("a\0b", 3), {3, 10, 4}},
      {"Rom glyphs above 0x7F", "cyrillicNormal", "\xC0\xC0 A", {4, 23, 6}},
  };
  for (const PenCase& c : cases) {
    EXPECT_EQ(Lay(Builtin(c.font), c.text), c.expected) << c.what;
  }
}

// Where the page ends, on a rectangle of a single line (or less) of "normal" or "bold".
TEST(PageLayoutTest, PageEnds) {
  const Rect16 oneLine = {0, 0, 160, 9};
  const Rect16 noLine = {0, 0, 160, 8};
  struct EndCase {
    const char* what;
    const char* font;
    Rect16 rect;
    std::string text;
    uint32_t bytes;
  };
  const EndCase cases[] = {
      {"a long word is broken at the edge", "bold", oneLine, Repeat("W", 40), 16},
      {"a moving word is not consumed", "normal", oneLine, "aaa " + Repeat("a", 30), 4},
      {"a space past the edge is not consumed", "normal", oneLine, Repeat("a", 32) + " ", 32},
      {"the line end that fills the page is consumed", "normal", oneLine, "ab\r\ncd", 4},
      {"a tab that fills the page is not consumed", "normal", oneLine, Repeat("a", 31) + "\tb", 31},
      {"no room for the first character", "normal", noLine, "abc", 0},
      {"a line end is consumed even then", "normal", noLine, "\r\nabc", 2},
      {"two lines of title", "title", {0, 0, 160, 24}, "a\r\nb\r\nc", 6},
  };
  for (const EndCase& c : cases) {
    EXPECT_EQ(Lay(Builtin(c.font), c.text, c.rect).bytes, c.bytes) << c.what;
  }
}

TEST(PageLayoutTest, CharactersCutByTheEndOfTheText) {
  // A CR LF pair whose LF lies behind the given length: the CR is not consumed.
  EXPECT_EQ(Lay(BuiltinNormalFont(), "ab\r\n", {0, 0, 160, 160}, 3).bytes, 2u);
  // A GB2312 lead byte before the terminating NUL.
  const FakeFont gb = Gb2312StandIn();
  EXPECT_EQ(Lay(gb, "ab\xB0").bytes, 2u);
  EXPECT_EQ(Lay(gb, "\xB0\xA1\xB0").bytes, 2u);
  EXPECT_EQ(Lay(gb, "\xB0").bytes, 0u);
}

TEST(PageLayoutTest, Gb2312TextBreaksBetweenAnyTwoCharacters) {
  const FakeFont gb = Gb2312StandIn();
  // 10 characters of 16 pixels fill a line, 10 lines the page.
  const std::string text = Repeat("\xB0\xA1", 120);
  EXPECT_EQ(Lay(gb, text).bytes, 200u);
  EXPECT_EQ(Lay(gb, text.substr(200)).bytes, 40u);
  // After nine characters, an ASCII word that does not fit moves to the next line as a whole,
  // and so does a Chinese character, on its own.
  EXPECT_EQ(Lay(gb, Repeat("\xD6\xD0", 9) + "abcd"), (Outcome{22, 20, 24}));
  EXPECT_EQ(Lay(gb, Repeat("\xD6\xD0", 9) + "ab\xD6\xD0"), (Outcome{22, 16, 24}));
  // An invalid pair is one replacement character of 16 pixels.
  EXPECT_EQ(Lay(gb, std::string("\x80") + "A"), (Outcome{2, 16, 8}));
}

TEST(PageLayoutTest, DrawsEachPlacedGlyphAtEightBitCoordinates) {
  FakeFont font;
  Lay(font, "ab\r\n\tc", {250, 3, 160, 160});
  const std::vector<FakeFont::Draw> expected = {
      {'a', 250, 7},                // y + L of the first line
      {'b', 255, 7},                // x + 5
      {'c', (250 + 20) % 256, 18},  // after the tab, on the second line
  };
  EXPECT_EQ(font.draws, expected);
}

// Fonts that the tables leave odd: every one is laid out in finite time.
TEST(PageLayoutTest, UnusualFonts) {
  // A code page without a decoder: the text is read as single bytes, so B0 A1 is a word of two
  // characters of 8 pixels and CR LF is one line end.
  FakeFont noDecoder;
  noDecoder.codePage = 7;
  noDecoder.wideWidth = 8;
  EXPECT_EQ(Lay(noDecoder, "\xB0\xA1\r\n\xB0"), (Outcome{5, 8, 15}));
  noDecoder.codePage = -1;
  EXPECT_EQ(Lay(noDecoder, Repeat("\xB0", 21)), (Outcome{21, 8, 15}));

  // A space of width 0 gives no tab stops: the tab is consumed and the pen stays.
  FakeFont noSpace;
  noSpace.widthOverrides = {{0x20, 0}};
  EXPECT_EQ(Lay(noSpace, "a\tb"), (Outcome{3, 10, 4}));
  EXPECT_EQ(NextTabStop(noSpace, 37), 37);

  // A character wider than the rectangle ends the page before it, also when the line height
  // is 0 and moving it down would never fill the page.
  for (uint8_t lineHeight : {11, 0}) {
    FakeFont wide;
    wide.lineHeight = lineHeight;
    wide.widthOverrides = {{'W', 200}};
    EXPECT_EQ(Lay(wide, "ab W").bytes, 3u) << int(lineHeight);
    EXPECT_EQ(Lay(wide, "W").bytes, 0u) << int(lineHeight);
    EXPECT_EQ(Lay(wide, "ab", {0, 0, 0, 160}).bytes, 0u) << int(lineHeight);
  }
}

TEST(PageLayoutTest, NoFontHoldsNothing) {
  std::unique_ptr<PageLayout> layout = PageLayout::Create();
  layout->SetRect(0, 0, 160, 160);
  layout->SetFont(nullptr);
  const uint8_t text[] = "abc";
  EXPECT_EQ(layout->LayOutPage(text, 3), 0u);
}

TEST(PageLayoutTest, MeasureWord) {
  const FakeFont gb = Gb2312StandIn();
  struct WordCase {
    const char* what;
    const GlyphFont& font;
    std::string text;
    uint32_t remaining;
    WordMeasure expected;
  };
  const WordCase cases[] = {
      {"up to the space", BuiltinNormalFont(), "hello world", 11, {5, 21}},
      {"a space alone", BuiltinNormalFont(), " x", 2, {1, 5}},
      {"a line end alone", BuiltinNormalFont(), "\r\nab", 4, {2, 0}},
      {"up to the remaining length", BuiltinNormalFont(), "abcdef", 3, {3, 15}},
      {"up to a CR", BuiltinNormalFont(), "ab\r", 3, {2, 10}},
      {"high Latin1 bytes join words", BuiltinNormalFont(), "\xE9t\xE9 ", 4, {3, 10}},
      {"nothing left", BuiltinNormalFont(), "ab", 0, {0, 0}},
      {"ASCII before Chinese", gb, "ab\xB0\xA1", 4, {2, 10}},
      {"a Chinese character alone", gb, "\xB0\xA1\xB0\xA1", 4, {2, 16}},
      {"a lead byte cut by the end", gb, "ab\xB0", 3, {2, 10}},
      {"only a cut lead byte", gb, "\xB0", 1, {0, 0}},
  };
  for (const WordCase& c : cases) {
    std::vector<uint8_t> buffer(c.text.begin(), c.text.end());
    buffer.push_back(0);
    const WordMeasure word = MeasureWord(c.font, buffer.data(), c.remaining);
    EXPECT_EQ(word.bytes, c.expected.bytes) << c.what;
    EXPECT_EQ(word.width, c.expected.width) << c.what;
  }
}

TEST(PageLayoutTest, NextTabStop) {
  struct TabCase {
    const char* font;
    uint16_t pen, stop;
  };
  const TabCase cases[] = {
      {"normal", 0, 20},
      {"normal", 19, 20},
      {"normal", 20, 40},
      {"normal", 159, 160},
      {"normal", 160, 180},
      {"fix", 0, 24},
      {"fix", 24, 48},
      {"small", 15, 16},
      {"title", 1, 20},
      {"cyrillicNormal", 0, 20},
      {"normal", 65535, 65535 / 20 * 20 + 20 - 65536},
  };
  for (const TabCase& c : cases) {
    EXPECT_EQ(NextTabStop(Builtin(c.font), c.pen), c.stop) << c.font << " " << c.pen;
  }
}

// Random texts, paged as the page builder pages them: every page is laid out from a buffer
// that ends one byte behind the text, each count stays within the text, and paging ends.
TEST(PageLayoutTest, PagesRandomTextsWithinTheirBounds) {
  const FakeFont gb = Gb2312StandIn();
  FakeFont flat;  // no line height, and a glyph wider than the page
  flat.lineHeight = 0;
  flat.widthOverrides = {{'j', 200}};
  const GlyphFont* fonts[] = {&BuiltinNormalFont(),
                              &Builtin("bold"),
                              &Builtin("small"),
                              &Builtin("latin2Normal"),
                              &gb,
                              &flat};
  const char alphabet[] = "abcdefghij  \r\n\t\x01\xB0\xA1\xE9\xFF\x80";
  std::mt19937 random(20261218);
  for (const GlyphFont* font : fonts) {
    for (int round = 0; round < 20; ++round) {
      std::string text(1 + random() % 3000, ' ');
      for (char& ch : text) ch = alphabet[random() % (sizeof alphabet - 1)];
      size_t position = 0;
      int pages = 0;
      while (position < text.size() && pages < 10000) {
        const uint32_t bytes = Lay(*font, text.substr(position)).bytes;
        if (bytes == 0) break;
        position += bytes;
        ++pages;
      }
      EXPECT_LE(position, text.size());
      EXPECT_LT(pages, 10000);
    }
  }
}

}  // namespace
}  // namespace tavolin

namespace tavolin {
namespace {

// The compiled-in fonts are measured from their width tables; the same font reached through
// its interface must page every text the same way, to the pen.
TEST(PageLayoutTest, CompiledInFontsPageAsThroughTheirInterface) {
  const char alphabet[] = "abcdefghijWWWW    \r\n\t\x01\x0D\xB0\xA1\xE9\xFF\x80\x00";
  const Rect16 rects[] = {{0, 0, 160, 160}, {5, 9, 37, 100}, {0, 0, 12, 40}, {0, 0, 0, 30}};
  std::mt19937 random(7);
  for (const char* name :
       {"normal", "bold", "fix", "title", "small", "cyrillicNormal", "latin2Normal"}) {
    const GlyphFont& font = Builtin(name);
    const ForwardingFont forwarded(font);
    for (const Rect16& rect : rects) {
      std::string text(2000, ' ');
      for (char& ch : text) ch = alphabet[random() % (sizeof alphabet - 1)];
      for (size_t position = 0; position < text.size();) {
        const Outcome direct = Lay(font, text.substr(position), rect);
        ASSERT_EQ(direct, Lay(forwarded, text.substr(position), rect))
            << name << " width " << rect.width << " at " << position;
        if (direct.bytes == 0) break;
        position += direct.bytes;
      }
    }
  }
}

}  // namespace
}  // namespace tavolin

namespace tavolin {
namespace {

// The first line of `text` as BreakLine ends it, from a buffer with a NUL behind the text.
LineBreak Break(const GlyphFont& font, const std::string& text, bool textEnds = true,
                uint16_t width = 160) {
  std::vector<uint8_t> buffer(text.begin(), text.end());
  buffer.push_back(0);
  std::unique_ptr<PageLayout> layout = PageLayout::Create();
  layout->SetRect(0, 0, width, 160);
  layout->SetFont(&font);
  return layout->BreakLine(buffer.data(), static_cast<uint32_t>(text.size()), textEnds);
}

const char* EndName(LineBreak::End end) {
  switch (end) {
    case LineBreak::End::kOpen:
      return "open";
    case LineBreak::End::kLineEnd:
      return "line end";
    case LineBreak::End::kTabStop:
      return "tab stop";
    case LineBreak::End::kWrap:
      return "wrap";
    case LineBreak::End::kSplit:
      return "split";
    case LineBreak::End::kNeverFits:
      return "never fits";
  }
  return "?";
}

// Where BreakLine ends the first line and why, in the built-in "normal" font (its widths read
// from the font) and in a font with a glyph wider than the line.
TEST(PageLayoutTest, BreakLineEndsLinesWhereTheLayoutDoes) {
  const GlyphFont& normal = BuiltinNormalFont();
  const int w = normal.GetCharWidth('W');
  const int space = normal.GetCharWidth(' ');
  const std::string fill(160 / w, 'W');  // as many as fit: the line is full or nearly
  const std::string exact = Repeat(kPixelSpace, 160 - w * static_cast<int>(fill.size())) + fill;
  FakeFont wide;  // 'j' fits no line
  wide.widthOverrides = {{'j', 200}};
  const struct {
    const char* what;
    const GlyphFont& font;
    std::string text;
    bool textEnds;
    LineBreak::End end;
    uint32_t length;
  } cases[] = {
      {"a short text", normal, "ab cd", true, LineBreak::End::kOpen, 5},
      {"more may follow the last word", normal, "ab cd", false, LineBreak::End::kOpen, 3},
      {"a CR that may be a CR LF's", normal, "ab\r", false, LineBreak::End::kOpen, 2},
      {"a CR at the text's end", normal, "ab\r", true, LineBreak::End::kLineEnd, 3},
      {"CR LF", normal, "ab\r\ncd", false, LineBreak::End::kLineEnd, 4},
      {"a word that does not fit", normal, fill + " WW", true, LineBreak::End::kWrap,
       static_cast<uint32_t>(fill.size() + (w * fill.size() + space <= 160 ? 1 : 0))},
      {"a space after a full line", normal, exact + " ab", true, LineBreak::End::kWrap,
       static_cast<uint32_t>(exact.size())},
      {"a word wider than the line", normal, fill + "WWWW", true, LineBreak::End::kSplit,
       static_cast<uint32_t>(fill.size())},
      {"a tab to the edge", normal, fill + "\t\tab", true, LineBreak::End::kTabStop,
       static_cast<uint32_t>(fill.size() + 1)},
      {"a character wider than the line", wide, "j", true, LineBreak::End::kNeverFits, 0},
      {"after a word, such a character", wide, "ab j", true, LineBreak::End::kWrap, 3},
  };
  for (const auto& c : cases) {
    const LineBreak line = Break(c.font, c.text, c.textEnds);
    EXPECT_STREQ(EndName(line.end), EndName(c.end)) << c.what;
    EXPECT_EQ(line.length, c.length) << c.what;
  }
  // The word that moves on, and the pen before it.
  const LineBreak wrapped = Break(normal, "ab " + fill);
  EXPECT_EQ(wrapped.wordStart, 3u);
  EXPECT_EQ(wrapped.wordPen, normal.GetCharWidth('a') + normal.GetCharWidth('b') + space);
}

// Lines make pages: a page is LinesPerPage() lines, and a tab or pixel space that ends the
// page's last line is laid out again at the start of the next page. Paging random texts by lines
// must give every page that LayOutPage gives.
TEST(PageLayoutTest, PagesAreRunsOfBrokenLines) {
  const FakeFont gb = Gb2312StandIn();
  FakeFont flat;  // no line height, and a glyph wider than the page
  flat.lineHeight = 0;
  flat.widthOverrides = {{'j', 200}};
  const GlyphFont* fonts[] = {&BuiltinNormalFont(), &Builtin("small"), &Builtin("latin2Normal"),
                              &gb, &flat};
  const char alphabet[] = "abcdefghiWWW   \r\n\t\t\x01\x01\xB0\xA1\xE9\xFF\x80";
  std::mt19937 random(33);
  for (const GlyphFont* font : fonts) {
    std::unique_ptr<PageLayout> layout = PageLayout::Create();
    layout->SetRect(0, 0, 160, 160);
    layout->SetFont(font);
    const uint32_t lines = layout->LinesPerPage();
    for (int round = 0; round < 30; ++round) {
      std::string text(1 + random() % 2500, ' ');
      for (char& ch : text) ch = alphabet[random() % (sizeof alphabet - 1)];
      const auto* bytes = reinterpret_cast<const uint8_t*>(text.c_str());
      const auto size = static_cast<uint32_t>(text.size());
      for (uint32_t page = 0; page < size;) {
        uint32_t at = page;
        for (uint32_t line = 0; line < lines && at < size; ++line) {
          const LineBreak broken = layout->BreakLine(bytes + at, size - at, true);
          const bool tabAgain = broken.end == LineBreak::End::kTabStop && line + 1 == lines;
          at += broken.length - (tabAgain ? 1 : 0);
          if (broken.end == LineBreak::End::kOpen || broken.end == LineBreak::End::kNeverFits)
            break;
        }
        ASSERT_EQ(at - page, Lay(*font, text.substr(page)).bytes)
            << "round " << round << " page at " << page;
        if (at == page) break;
        page = at;
      }
    }
  }
}

}  // namespace
}  // namespace tavolin
