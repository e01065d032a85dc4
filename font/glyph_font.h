// The font interface that every font implements, and the glyph record all fonts share.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "font/code_page.h"

namespace tavolin {

// GlyphRecord layout, shared by all fonts:
//   0  2  width in pixels (LE)
//   2  2  height in pixels (LE)
//   4  .. bitmap: `height` rows of ceil(width / 8) bytes, MSB of the first byte leftmost.
inline constexpr int kGlyphRecordHeader = 4;

// The raster output hook: where a font's DrawChar hands each glyph it draws. `record` is a
// GlyphRecord; (x, top) is the screen position of its top left pixel, modulo 256.
class GlyphRaster {
 public:
  virtual void PutGlyph(const uint8_t* record, uint8_t x, uint8_t top) = 0;

 protected:
  ~GlyphRaster() = default;
};

// An open font (slots 1 to 8 of the font interface). Metrics are 8-bit pixel values.
class GlyphFont {
 public:
  virtual CodePage GetCodePage() const = 0;
  virtual uint8_t GetAscent() const = 0;
  virtual uint8_t GetHeight() const = 0;
  virtual uint8_t GetLineHeight() const = 0;
  virtual uint8_t GetCharAscent(uint16_t code) const = 0;
  virtual uint8_t GetCharWidth(uint16_t code) const = 0;
  // Hands the glyph to `raster` (when given) with its top row at y minus the character's
  // ascent, and returns the pen position after it, modulo 256; x unchanged when there is no
  // glyph. Without a raster the glyph is only measured.
  virtual uint8_t DrawChar(uint16_t code, uint8_t x, uint8_t y,
                           GlyphRaster* raster = nullptr) const = 0;
  // Releases the font: nothing for a compiled-in font, closes the file and frees the object for
  // a file font. Call it through FontHandle rather than directly.
  virtual void CloseFont() const = 0;

 protected:
  ~GlyphFont() = default;  // destroyed only through CloseFont
};

struct FontCloser {
  void operator()(const GlyphFont* font) const {
    if (font) font->CloseFont();
  }
};
// An opened font; closing it is the owner's job, done by the handle.
using FontHandle = std::unique_ptr<const GlyphFont, FontCloser>;

// The family-level operations of a font class (slots 0 and 9).
class FontClass {
 public:
  virtual ~FontClass() = default;
  virtual FontHandle OpenFont(const std::string& name) const = 0;
  // The family's next font name after `previous`, or the first one for nullopt.
  virtual std::optional<std::string> NextFontName(
      const std::optional<std::string>& previous) const = 0;
};

}  // namespace tavolin
