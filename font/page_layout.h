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

 private:
  PageLayout();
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
