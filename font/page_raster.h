// The handheld's screen as a picture: 160 x 160 one-bit pixels that glyphs are drawn into.
#pragma once

#include <array>
#include <cstdint>

#include "font/glyph_font.h"

namespace tavolin {

class PageRaster final : public GlyphRaster {
 public:
  static constexpr int kSize = 160;
  static constexpr int kRowBytes = kSize / 8;

  // Ors the glyph's ink into the screen, its top left pixel at (x, top); what lies beyond the
  // right or bottom edge, and bitmap bits past the glyph's width, are left out.
  void PutGlyph(const uint8_t* record, uint8_t x, uint8_t top) override;

  void Clear() { rows_.fill(0); }
  bool Ink(int x, int y) const { return rows_[y * kRowBytes + x / 8] & (0x80 >> (x % 8)); }
  // Row y: kRowBytes bytes, the most significant bit of the first byte leftmost, set = ink.
  const uint8_t* Row(int y) const { return rows_.data() + y * kRowBytes; }

 private:
  std::array<uint8_t, kSize * kRowBytes> rows_{};
};

}  // namespace tavolin
