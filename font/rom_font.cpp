// The "Rom" family: "cyrillicNormal" and "latin2Normal", with compiled-in glyphs for the codes
// 0x80..0xFF of their code page and the built-in "normal" font below 0x80.
#include <algorithm>
#include <array>

#include "font/builtin_glyph_bitmaps.h"
#include "font/rom_font.h"

namespace tavolin {

namespace {

constexpr int kRomGlyphCount = 128;  // codes 0x80..0xFF, slot = code - 0x80
constexpr int kRomRecordHeight = 12;
constexpr int kRomSlotSize = 36;
// The metric height of the Rom fonts; their records are a row shorter.
constexpr uint8_t kRomMetricHeight = 13;
constexpr uint8_t kRomCharAscent = kRomMetricHeight / 2;

using RomWidthTable = std::array<uint8_t, kRomGlyphCount>;

constexpr RomWidthTable kCyrillicWidths = {
    11, 7, 3, 5, 4, 13, 7, 7,  7,  14, 14, 4, 13, 8, 11, 10,  //
    7,  3, 3, 4, 4, 5,  7, 13, 10, 13, 12, 4, 11, 6, 7,  7,   //
    4,  8, 7, 7, 7, 6,  3, 7,  6,  10, 10, 7, 8,  4, 10, 4,   //
    5,  7, 4, 3, 5, 8,  7, 4,  5,  14, 7,  7, 3,  9, 7,  4,   //
    6,  6, 6, 6, 7, 6,  6, 6,  6,  6,  6,  6, 6,  6, 6,  6,   //
    6,  6, 6, 6, 8, 6,  7, 6,  8,  9,  6,  8, 6,  6, 8,  6,   //
    5,  5, 5, 5, 6, 5,  6, 5,  5,  5,  5,  5, 6,  5, 5,  5,   //
    5,  5, 6, 5, 6, 6,  6, 5,  6,  7,  5,  7, 5,  5, 7,  5,   //
};

constexpr RomWidthTable kLatin2Widths = {
    7,  10, 3,  10, 4,  13, 7,  7,  10, 14, 9,  4,  9,  8, 8,  8,   //
    10, 3,  3,  4,  4,  5,  7,  13, 10, 13, 7,  4,  7,  5, 7,  7,   //
    4,  5,  4,  7,  7,  11, 3,  7,  4,  10, 9,  7,  8,  4, 10, 8,   //
    5,  7,  4,  3,  4,  8,  7,  4,  4,  8,  7,  7,  7,  4, 4,  7,   //
    10, 9,  9,  9,  9,  7,  10, 10, 10, 9,  9,  9,  9,  4, 4,  10,  //
    10, 10, 10, 10, 10, 10, 10, 8,  10, 10, 10, 10, 10, 9, 8,  8,   //
    4,  7,  7,  7,  7,  3,  7,  7,  7,  7,  7,  7,  7,  4, 4,  8,   //
    7,  7,  7,  7,  7,  7,  7,  7,  5,  7,  7,  7,  7,  7, 4,  4,   //
};

constexpr int kRomBitmapSize = kRomRecordHeight * 2;  // 12 rows of 2 bytes
static_assert(kGlyphRecordHeader + kRomBitmapSize <= kRomSlotSize);

// 128 GlyphRecord slots of 36 bytes, 12 rows high, with their bitmaps.
struct RomRecords {
  std::array<uint8_t, kRomGlyphCount * kRomSlotSize> bytes{};

  constexpr RomRecords(const RomWidthTable& widths,
                       const uint8_t (&bitmaps)[kRomGlyphCount * kRomBitmapSize]) {
    for (int slot = 0; slot < kRomGlyphCount; ++slot) {
      // cppcheck-suppress containerOutOfBounds ; bytes holds kRomGlyphCount slots
      bytes[slot * kRomSlotSize] = widths[slot];
      // cppcheck-suppress containerOutOfBounds
      bytes[slot * kRomSlotSize + 2] = kRomRecordHeight;
      for (int i = 0; i < kRomBitmapSize; ++i)
        // cppcheck-suppress containerOutOfBounds
        bytes[slot * kRomSlotSize + kGlyphRecordHeader + i] = bitmaps[slot * kRomBitmapSize + i];
    }
  }
};

constexpr RomRecords kCyrillicRecords(kCyrillicWidths, glyphs::kCyrillicBitmaps);
constexpr RomRecords kLatin2Records(kLatin2Widths, glyphs::kLatin2Bitmaps);

class RomFont final : public GlyphFont {
 public:
  constexpr RomFont(const char* name, CodePage codePage, const RomRecords& records)
      : name_(name), codePage_(codePage), records_(records) {}

  const char* Name() const { return name_; }

  CodePage GetCodePage() const override { return codePage_; }
  // The line must hold the "normal" glyphs below 0x80 as well as the Rom glyphs.
  uint8_t GetAscent() const override {
    return std::max(kRomCharAscent, BuiltinNormalFont().GetAscent());
  }
  uint8_t GetHeight() const override {
    return std::max(kRomMetricHeight, BuiltinNormalFont().GetHeight());
  }
  uint8_t GetLineHeight() const override {
    return std::max(kRomMetricHeight, BuiltinNormalFont().GetLineHeight());
  }
  uint8_t GetCharAscent(uint16_t code) const override {
    if (code < 0x80) return BuiltinNormalFont().GetCharAscent(code);
    return kRomCharAscent;
  }
  uint8_t GetCharWidth(uint16_t code) const override {
    if (code < 0x80) return BuiltinNormalFont().GetCharWidth(code);
    const uint8_t* record = Record(code);
    return record ? record[0] : 0;
  }
  uint8_t DrawChar(uint16_t code, uint8_t x, uint8_t y,
                   GlyphRaster* raster = nullptr) const override {
    if (code < 0x80) return BuiltinNormalFont().DrawChar(code, x, y, raster);
    const uint8_t* record = Record(code);
    if (!record) return x;
    if (raster) raster->PutGlyph(record, x, static_cast<uint8_t>(y - kRomCharAscent));
    return static_cast<uint8_t>(x + record[0]);
  }
  void CloseFont() const override {}  // static: nothing to release

 private:
  // The record of a code of 0x80 or more; the code indexes the slots directly (no glyph map).
  // Codes above 0xFF (a CR LF pair, say) have none.
  const uint8_t* Record(uint16_t code) const {
    if (code > 0xFF) return nullptr;
    return records_.bytes.data() + (code - 0x80) * kRomSlotSize;
  }

  const char* name_;
  CodePage codePage_;
  const RomRecords& records_;
};

constexpr RomFont kCyrillicNormal("cyrillicNormal", kCyrillic, kCyrillicRecords);
constexpr RomFont kLatin2Normal("latin2Normal", kLatin2, kLatin2Records);

constexpr const RomFont* kRomFonts[] = {&kCyrillicNormal, &kLatin2Normal};

// The width of every code 0x00..0xFF, the "normal" font's below 0x80 included.
std::array<uint8_t, 256> WidthsByCode(const RomFont& font) {
  std::array<uint8_t, 256> widths{};
  for (uint16_t code = 0; code < 256; ++code) widths[code] = font.GetCharWidth(code);
  return widths;
}

class RomFontFamily final : public FontClass {
 public:
  FontHandle OpenFont(const std::string& name) const override {
    for (const RomFont* font : kRomFonts) {
      if (name == font->Name()) return FontHandle(font);
    }
    return nullptr;
  }

  std::optional<std::string> NextFontName(
      const std::optional<std::string>& previous) const override {
    if (!previous) return std::string(kRomFonts[0]->Name());
    if (*previous == kRomFonts[0]->Name()) return std::string(kRomFonts[1]->Name());
    return std::nullopt;
  }
};

}  // namespace

std::optional<CompiledWidths> RomFontWidths(const GlyphFont& font) {
  static const std::array<uint8_t, 256> cyrillic = WidthsByCode(kCyrillicNormal);
  static const std::array<uint8_t, 256> latin2 = WidthsByCode(kLatin2Normal);
  if (&font == &kCyrillicNormal) return CompiledWidths{cyrillic.data(), false};
  if (&font == &kLatin2Normal) return CompiledWidths{latin2.data(), false};
  return std::nullopt;
}

const FontClass& RomFontClass() {
  static const RomFontFamily family;
  return family;
}

}  // namespace tavolin
