// Fonts of the "GB2312X16" family: 16 x 16 GB2312 glyph files of the font directory.
//
// The file has no header: 7614 glyphs of 32 bytes (16 rows of 2 bytes, top row first, most
// significant bit leftmost), 243648 bytes. They cover the rows 0xA1..0xA9 and 0xB0..0xF7 of 94
// cells each, in that order; the rows 0xAA..0xAF are absent.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "font/code_page.h"
#include "font/font_directory.h"
#include "font/glyph_font.h"

namespace tavolin {

inline constexpr uint64_t kGb2312GlyphFileSize = 243648;
inline constexpr int kGb2312GlyphCount = 7614;
static_assert(kGb2312Framer.PairCount() == kGb2312GlyphCount, "a glyph cell for every pair");
inline constexpr int kGb2312GlyphBytes = 32;
// Codes from this one on are the file's 16-pixel glyphs; those below are the built-in normal
// font's.
inline constexpr uint16_t kGb2312FirstWideCode = 0x80;
inline constexpr uint8_t kGb2312WideWidth = 16;

// The glyph number of a valid GB2312 code (lead byte high, trail byte low) in the glyph file;
// nullopt for a pair that is not valid GB2312. Inline: the layout asks it for every character.
constexpr std::optional<int> Gb2312GlyphNumber(uint16_t code) {
  const int lead = code >> 8;
  const int trail = code & 0xFF;
  if (trail < 0xA1 || trail > 0xFE) return std::nullopt;
  if (lead >= 0xA1 && lead <= 0xA9) return (lead - 0xA1) * 94 + (trail - 0xA1);
  if (lead >= 0xB0 && lead <= 0xF7) return 846 + (lead - 0xB0) * 94 + (trail - 0xA1);
  return std::nullopt;
}

class Gb2312Font final : public GlyphFont {
 public:
  // Opens a glyph file by name (OpenFontFile); nothing unless it has the exact length.
  static FontHandle OpenFont(const std::string& name);

  CodePage GetCodePage() const override { return kGb2312; }
  uint8_t GetAscent() const override;
  uint8_t GetHeight() const override;
  uint8_t GetLineHeight() const override;
  uint8_t GetCharAscent(uint16_t code) const override;
  uint8_t GetCharWidth(uint16_t code) const override;
  uint8_t DrawChar(uint16_t code, uint8_t x, uint8_t y,
                   GlyphRaster* raster = nullptr) const override;
  void CloseFont() const override;

 private:
  explicit Gb2312Font(FontFileRef file) : file_(std::move(file)) {}
  ~Gb2312Font() = default;

  FontFileRef file_;
  // Glyphs read so far, so that a book's layout reads each glyph of the file at most once
  // instead of once per character placed. Filled on first use; a failed read is not kept.
  mutable std::vector<uint8_t> glyphs_;
  mutable std::bitset<kGb2312GlyphCount> loaded_;
};

// The font class of the "GB2312X16" family.
const FontClass& Gb2312FontClass();

}  // namespace tavolin
