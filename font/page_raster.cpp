#include "font/page_raster.h"

namespace tavolin {

void PageRaster::PutGlyph(const uint8_t* record, uint8_t x, uint8_t top) {
  const int width = record[0] | (record[1] << 8);
  const int height = record[2] | (record[3] << 8);
  const int glyphRowBytes = (width + 7) / 8;
  const uint8_t* bitmap = record + kGlyphRecordHeader;
  const int shift = x % 8;
  const int firstByte = x / 8;
  for (int row = 0; row < height && top + row < kSize; ++row) {
    const uint8_t* source = bitmap + row * glyphRowBytes;
    uint8_t* target = rows_.data() + (top + row) * kRowBytes;
    for (int b = 0; b < glyphRowBytes; ++b) {
      uint8_t bits = source[b];
      const int bitsLeft = width - 8 * b;  // pixels of the glyph in this byte
      if (bitsLeft < 8) bits &= static_cast<uint8_t>(0xFF00 >> bitsLeft);
      if (!bits) continue;
      // Byte b covers the screen columns x + 8b .. x + 8b + 7: two screen bytes when x is not
      // on a byte boundary. The screen is a whole number of bytes wide, so dropping screen
      // bytes past the row's end clips exactly at the right edge.
      const int at = firstByte + b;
      if (at < kRowBytes) target[at] |= static_cast<uint8_t>(bits >> shift);
      if (shift && at + 1 < kRowBytes) target[at + 1] |= static_cast<uint8_t>(bits << (8 - shift));
    }
  }
}

}  // namespace tavolin
