// Lays text out on a rectangle of the screen and tells how many bytes fill one page.
#pragma once

#include <cstdint>
#include <memory>

#include "font/glyph_font.h"

namespace tavolin {

struct Rect16 {
  uint16_t x = 0, y = 0, width = 0, height = 0;
};

class TextBox {
 public:
  virtual ~TextBox() = default;
  void SetRect(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
  Rect16 GetRect() const { return rect_; }
  void SetFont(const GlyphFont* font) { font_ = font; }
  const GlyphFont* GetFont() const { return font_; }

 protected:
  Rect16 rect_;
  const GlyphFont* font_ = nullptr;  // not owned
};

// How the layout ends one line, laid out from the start of a text with the pen at the left
// edge. A page is a run of LinesPerPage() such lines, except that a tab or pixel space that
// ends the last line of a page is laid out again at the start of the next one.
struct LineBreak {
  enum class End : uint8_t {
    kOpen,       // the line goes on past the text, or the text must go on to tell
    kLineEnd,    // at a line end character, counted in `length`
    kTabStop,    // a tab or pixel space, counted in `length`, carried the pen to the edge
    kWrap,       // the character at `length` starts a word that goes to the next line, or
                 // comes after the pen reached the right edge
    kSplit,      // a word wider than a line is cut: the character at `length` did not fit
    kNeverFits,  // the character at `length` is wider than the line: the layout ends there
  };
  End end = End::kOpen;
  uint32_t length = 0;  // bytes on the line
  uint16_t pen = 0;     // the pen after the line's last character
  // The last word that the line holds or that kWrap/kSplit moved on: where it starts, and the
  // pen there.
  uint32_t wordStart = 0;
  uint16_t wordPen = 0;
  // Where the last word placed on the line (in whole or in part) starts.
  uint32_t lastWordStart = 0;
};

class PageLayout : public TextBox {
 public:
  // A new layout: rectangle (0, 0, 0, 0) and the built-in "normal" font.
  static std::unique_ptr<PageLayout> Create();

  // Lays `text` (length bytes, followed by one readable byte) out from the top of the
  // rectangle; returns how many bytes the page holds. penX/penY, when given, receive the pen.
  uint32_t LayOutPage(const uint8_t* text, uint32_t length, uint16_t* penX = nullptr,
                      uint16_t* penY = nullptr) const;
  // Lays the text out as LayOutPage does and hands every placed glyph to `raster` through the
  // font's DrawChar; returns the same count.
  uint32_t RenderPage(const uint8_t* text, uint32_t length, GlyphRaster& raster) const;

  // The first line of `text` (length bytes, followed by one readable byte) by the rules of
  // LayOutPage. With `textEnds` false more text may follow: a line that its last word (or a
  // CR that may be a CR LF's) leaves undecided is kOpen with `length` before that word.
  LineBreak BreakLine(const uint8_t* text, uint32_t length, bool textEnds) const;
  // How many lines a page holds: 0 when not even one fits; kUnboundedLines when lines have no
  // height.
  static constexpr uint32_t kUnboundedLines = UINT32_MAX;
  uint32_t LinesPerPage() const;

 private:
  PageLayout();
};

// BreakLine for many lines of one layout: the font's metrics are looked up once, not per line.
// Takes the layout's rectangle and font as they are when it is made.
class LineBreaker {
 public:
  explicit LineBreaker(const PageLayout& layout);
  LineBreak BreakLine(const uint8_t* text, uint32_t length, bool textEnds) const;
  // Whether it measures from width tables alone, never calling into the font (so that lines
  // may be broken on several threads at once).
  bool MeasuresFromTables() const {
    return kind_ == Kind::kTable || kind_ == Kind::kTablePairs || kind_ == Kind::kGb2312File;
  }

 private:
  enum class Kind : uint8_t { kNone, kTable, kTablePairs, kGb2312File, kFont, kFontPairs };
  const GlyphFont* font_;
  uint16_t width_;
  Kind kind_ = Kind::kNone;
  const uint8_t* widths_ = nullptr;  // the compiled-in widths by code, for the table kinds
  bool highCodesByLowByte_ = false;
};

struct WordMeasure {
  uint32_t bytes;
  uint16_t width;  // sum of the glyph widths, modulo 65536
};
// The word at `text`: a break character on its own, or else the longest run of non-break
// characters that lies wholly within `remaining` bytes. Decoded with the font's code page;
// {0, 0} when not even the first character lies within `remaining`.
WordMeasure MeasureWord(const GlyphFont& font, const uint8_t* text, uint32_t remaining);
// The first tab stop after penX; the stops lie every four space widths of the font.
uint16_t NextTabStop(const GlyphFont& font, uint16_t penX);

}  // namespace tavolin
