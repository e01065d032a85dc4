// A font that hands every operation to another font, hiding which font it is: the layout then
// takes the path it takes for fonts it knows nothing about.
#pragma once

#include "font/glyph_font.h"

namespace tavolin::test {

class ForwardingFont final : public GlyphFont {
 public:
  explicit ForwardingFont(const GlyphFont& font) : font_(font) {}
  CodePage GetCodePage() const override { return font_.GetCodePage(); }
  uint8_t GetAscent() const override { return font_.GetAscent(); }
  uint8_t GetHeight() const override { return font_.GetHeight(); }
  uint8_t GetLineHeight() const override { return font_.GetLineHeight(); }
  uint8_t GetCharAscent(uint16_t code) const override { return font_.GetCharAscent(code); }
  uint8_t GetCharWidth(uint16_t code) const override { return font_.GetCharWidth(code); }
  uint8_t DrawChar(uint16_t code, uint8_t x, uint8_t y,
                   GlyphRaster* raster = nullptr) const override {
    return font_.DrawChar(code, x, y, raster);
  }
  void CloseFont() const override {}

 private:
  const GlyphFont& font_;
};

}  // namespace tavolin::test
