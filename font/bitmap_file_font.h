// Fonts of the "QZExternal" family: "QZF0" bitmap font files of the font directory.
//
// File layout (little-endian):
//   0  4        "QZF0"
//   4  1        0x00
//   5  1        reserved; neither checked nor used
//   6  2        code page of the glyph set
//   8  2        record size R
//   10 256 * R  one glyph record slot per character code 0..255
// The file is exactly 10 + 256 * R bytes long. Codes are the text's bytes, without mapping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "font/font_directory.h"
#include "font/glyph_cache.h"
#include "font/glyph_font.h"

namespace tavolin {

class BitmapFileFont final : public GlyphFont {
 public:
  // Opens a "QZF0" file by name (OpenFontFile); nothing when it is not a valid one.
  static FontHandle OpenFont(const std::string& name);

  CodePage GetCodePage() const override { return codePage_; }
  uint8_t GetAscent() const override { return tallest_ / 2; }
  uint8_t GetHeight() const override { return tallest_; }
  uint8_t GetLineHeight() const override;
  uint8_t GetCharAscent(uint16_t code) const override;
  uint8_t GetCharWidth(uint16_t code) const override;
  uint8_t DrawChar(uint16_t code, uint8_t x, uint8_t y,
                   GlyphRaster* raster = nullptr) const override;
  void CloseFont() const override;

 private:
  BitmapFileFont(FontFileRef file, CodePage codePage, uint16_t recordSize, uint8_t tallest);
  ~BitmapFileFont() = default;
  // The cache's loader: reads the record of `code` from the file into `dest`.
  static bool LoadGlyph(uint16_t code, uint8_t* dest, void* context);

  FontFileRef file_;
  // Lookups change the cache even for the const metric operations.
  mutable GlyphCacheHandle cache_;
  uint8_t tallest_;
  CodePage codePage_;
  uint16_t recordSize_;
  std::vector<uint8_t> scratch_;  // R bytes, made on the first glyph load
};

// The font class of the "QZExternal" family.
const FontClass& BitmapFileFontClass();

}  // namespace tavolin
