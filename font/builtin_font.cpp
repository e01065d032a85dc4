/*
 * Turns compiled-in width and bitmap tables into five constant fonts that need no font file. Each
 * font gets two tables at compile time: glyph records in glyph order, which drawing reads, and
 * widths in character-byte order, which measuring reads. Both are built from the same widths under
 * the same zero-width rule, so an edit to a width reaches both. The font class finds a font by its
 * name and hands out a pointer to the constant itself, and CompiledFontWidths relies on that
 * address to recognise the font later.
 */
#include "font/builtin_font.h"

#include <array>

#include "font/builtin_glyph_bitmaps.h"
#include "font/rom_font.h"

namespace tavolin {

namespace {

using WidthTable = std::array<uint8_t, 256>;

// Pixel widths by glyph index.
constexpr WidthTable kNormalWidths = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    6, 4, 4, 4, 7, 0, 0, 0, 6, 3, 4, 4, 4, 6, 6, 6,  //
    5, 3, 4, 6, 6, 8, 8, 3, 4, 4, 6, 6, 3, 4, 3, 6,  //
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 3, 3, 6, 6, 6, 6,  //
    7, 6, 6, 6, 6, 5, 5, 6, 6, 2, 5, 6, 5, 8, 6, 7,  //
    6, 7, 6, 6, 6, 6, 6, 8, 6, 6, 6, 4, 6, 4, 6, 6,  //
    3, 5, 5, 5, 5, 5, 4, 5, 5, 2, 3, 5, 3, 8, 5, 5,  //
    5, 5, 4, 5, 4, 5, 6, 8, 6, 5, 5, 5, 3, 5, 7, 0,  //
    8, 7, 3, 6, 3, 6, 6, 6, 4, 8, 6, 6, 8, 8, 8, 7,  //
    7, 3, 3, 4, 4, 6, 4, 4, 7, 6, 5, 6, 6, 5, 6, 6,  //
    6, 3, 6, 6, 7, 6, 3, 5, 6, 8, 5, 7, 6, 2, 8, 6,  //
    4, 6, 4, 4, 4, 6, 6, 6, 4, 4, 5, 7, 8, 8, 8, 6,  //
    6, 6, 6, 6, 6, 6, 7, 6, 5, 5, 5, 5, 4, 4, 4, 4,  //
    7, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 5,  //
    5, 5, 5, 5, 5, 5, 8, 5, 5, 5, 5, 5, 3, 3, 4, 4,  //
    5, 5, 5, 5, 5, 5, 5, 6, 6, 5, 5, 5, 5, 6, 5, 6,  //
};

// The widest entry is 10 (index 87, for one). A row of more than 8 pixels does not fit one byte,
// so the bold records take two bytes a row, as the title records do.
constexpr WidthTable kBoldWidths = {
    0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0,  0,  0,  //
    6, 4, 4, 4, 7, 0, 0, 0,  6, 3, 4, 4, 5, 6,  6,  6,  //
    5, 3, 4, 6, 8, 8, 8, 3,  4, 4, 6, 6, 3, 4,  3,  6,  //
    6, 6, 6, 6, 6, 6, 6, 6,  6, 6, 4, 4, 6, 6,  6,  6,  //
    8, 8, 7, 7, 7, 6, 6, 7,  7, 3, 6, 7, 6, 8,  7,  8,  //
    7, 8, 7, 7, 7, 7, 8, 10, 7, 7, 6, 5, 6, 5,  6,  7,  //
    3, 6, 6, 6, 6, 6, 5, 6,  6, 3, 4, 6, 4, 9,  6,  6,  //
    6, 6, 5, 5, 5, 6, 6, 8,  7, 6, 6, 5, 3, 5,  8,  0,  //
    9, 7, 3, 7, 3, 7, 6, 6,  4, 8, 7, 6, 9, 10, 10, 7,  //
    7, 3, 3, 4, 4, 6, 4, 4,  8, 6, 5, 6, 6, 7,  8,  7,  //
    6, 3, 7, 7, 7, 7, 3, 6,  6, 8, 6, 9, 6, 3,  8,  6,  //
    4, 6, 5, 5, 4, 7, 6, 6,  4, 5, 6, 9, 8, 8,  8,  6,  //
    8, 8, 8, 8, 8, 8, 9, 7,  6, 6, 6, 6, 5, 5,  5,  5,  //
    8, 7, 7, 7, 7, 7, 7, 6,  7, 7, 7, 7, 7, 7,  7,  6,  //
    6, 6, 6, 6, 6, 6, 9, 6,  6, 6, 6, 6, 3, 3,  4,  5,  //
    6, 6, 6, 6, 6, 6, 6, 6,  7, 6, 6, 6, 6, 6,  6,  6,  //
};

constexpr WidthTable kTitleWidths = {
    0,  0, 0, 0, 0, 0, 0,  0,  0, 0, 0, 0, 0,  0,  0,  0,  //
    6,  5, 5, 5, 6, 0, 0,  0,  8, 3, 5, 5, 5,  7,  7,  8,  //
    5,  3, 4, 6, 6, 9, 8,  3,  4, 4, 6, 6, 3,  6,  3,  7,  //
    7,  7, 7, 7, 7, 7, 7,  7,  7, 7, 4, 4, 8,  7,  8,  7,  //
    9,  9, 8, 8, 8, 7, 7,  8,  8, 3, 6, 8, 7,  10, 8,  8,  //
    8,  8, 8, 7, 7, 8, 9,  10, 8, 9, 7, 5, 7,  5,  6,  7,  //
    3,  7, 7, 7, 7, 7, 6,  7,  7, 3, 4, 7, 4,  9,  7,  7,  //
    7,  7, 5, 6, 6, 7, 7,  9,  7, 7, 7, 5, 3,  5,  9,  0,  //
    10, 9, 3, 7, 3, 7, 6,  6,  5, 9, 7, 8, 10, 9,  10, 8,  //
    8,  3, 3, 4, 4, 6, 5,  6,  9, 6, 6, 8, 7,  7,  9,  9,  //
    6,  3, 8, 9, 9, 9, 3,  6,  6, 9, 6, 9, 6,  3,  9,  6,  //
    4,  6, 5, 5, 5, 8, 8,  7,  5, 5, 6, 9, 10, 9,  10, 7,  //
    8,  8, 8, 8, 8, 8, 10, 8,  7, 7, 7, 7, 5,  5,  5,  5,  //
    9,  8, 8, 8, 8, 8, 8,  6,  9, 8, 8, 8, 8,  9,  8,  7,  //
    7,  7, 7, 7, 7, 7, 9,  7,  7, 7, 7, 7, 3,  3,  5,  5,  //
    7,  7, 7, 7, 7, 7, 7,  6,  7, 7, 7, 7, 7,  7,  7,  7,  //
};

// Glyph indices 0, 10 and 13 have no width in any built-in font.
constexpr bool IsZeroWidthGlyph(int glyph) {
  // The three proportional tables already hold 0 at these indices. The rule changes something only
  // for the uniform widths, where glyph 9 gets the full width but glyph 10 gets 0.
  return glyph == 0 || glyph == 10 || glyph == 13;
}

constexpr WidthTable UniformWidths(uint8_t width) {
  WidthTable widths{};
  for (int glyph = 0; glyph < 256; ++glyph) widths[glyph] = IsZeroWidthGlyph(glyph) ? 0 : width;
  return widths;
}

// The width of every character code by its low byte, the glyph map and the zero-width rule
// folded in, so that measuring a character is one table read.
constexpr WidthTable WidthsByByte(const WidthTable& byGlyph) {
  WidthTable widths{};
  for (int byte = 0; byte < 256; ++byte) {
    const uint8_t glyph = MapToGlyph(static_cast<uint8_t>(byte));
    // The rule is applied to the mapped glyph, not to the byte. A byte mapped to glyph 65 gets
    // byGlyph[65], which is 6 in kNormalWidths.
    widths[byte] = IsZeroWidthGlyph(glyph) ? 0 : byGlyph[glyph];
  }
  return widths;
}

// 256 GlyphRecord slots: the width from the font's table, the font's glyph height, and the
// bitmap (kHeight rows of kRowBytes bytes a glyph, by glyph index).
template <int kHeight, int kRowBytes>
struct GlyphRecords {
  static constexpr int kSlotSize = kGlyphRecordHeader + kHeight * kRowBytes;
  static constexpr int kBitmapSize = kHeight * kRowBytes;
  // Starts as zeros, and the constructor leaves bytes 1 and 3 of each slot that way. Width and
  // height are 16-bit little-endian fields, so these are their high bytes.
  std::array<uint8_t, 256 * kSlotSize> bytes{};

  // Taking the bitmaps as a reference to an array of exact size makes a table with the wrong row
  // count or row width fail to compile.
  constexpr GlyphRecords(const WidthTable& byGlyph, const uint8_t (&bitmaps)[256 * kBitmapSize]) {
    for (int glyph = 0; glyph < 256; ++glyph) {
      const int width = IsZeroWidthGlyph(glyph) ? 0 : byGlyph[glyph];
      uint8_t* slot = bytes.data() + glyph * kSlotSize;
      slot[0] = static_cast<uint8_t>(width);
      slot[2] = static_cast<uint8_t>(kHeight);
      // With 9 rows of 2 bytes, glyph 65 is copied from bitmap offset 65 * 18 = 1170 to slot
      // offset 65 * 22 = 1430, behind the 4-byte header.
      for (int i = 0; i < kBitmapSize; ++i)
        slot[kGlyphRecordHeader + i] = bitmaps[glyph * kBitmapSize + i];
    }
  }
};

constexpr GlyphRecords<9, 1> kNormalRecords(kNormalWidths, glyphs::kNormalBitmaps);
constexpr GlyphRecords<9, 2> kBoldRecords(kBoldWidths, glyphs::kBoldBitmaps);
constexpr GlyphRecords<9, 1> kFixRecords(UniformWidths(6), glyphs::kFixBitmaps);
constexpr GlyphRecords<10, 2> kTitleRecords(kTitleWidths, glyphs::kTitleBitmaps);
constexpr GlyphRecords<5, 1> kSmallRecords(UniformWidths(4), glyphs::kSmallBitmaps);
// Slot size is the 4-byte header plus rows times bytes a row: 4 + 9 * 1 = 13, 4 + 9 * 2 = 22, 4 +
// 10 * 2 = 24 and 4 + 5 * 1 = 9.
static_assert(kNormalRecords.kSlotSize == 13 && kBoldRecords.kSlotSize == 22 &&
              kFixRecords.kSlotSize == 13 && kTitleRecords.kSlotSize == 24 &&
              kSmallRecords.kSlotSize == 9);

constexpr WidthTable kNormalByByte = WidthsByByte(kNormalWidths);
constexpr WidthTable kBoldByByte = WidthsByByte(kBoldWidths);
constexpr WidthTable kFixByByte = WidthsByByte(UniformWidths(6));
constexpr WidthTable kTitleByByte = WidthsByByte(kTitleWidths);
constexpr WidthTable kSmallByByte = WidthsByByte(UniformWidths(4));

// One of the five fonts of the "QZInternal" family. Latin1 glyphs; every character code is
// looked up by the glyph map applied to its low byte, whatever the text's code page.
class BuiltinFont final : public GlyphFont {
 public:
  // Keeps the name, widths and records by address without copying them, so they must outlive the
  // font. The constants of this namespace do.
  constexpr BuiltinFont(const char* name, uint8_t height, uint8_t lineHeight,
                        const WidthTable& widthsByByte, const uint8_t* records, int slotSize,
                        uint8_t fixedAdvance)
      : name_(name),
        height_(height),
        lineHeight_(lineHeight),
        widthsByByte_(widthsByByte),
        records_(records),
        slotSize_(slotSize),
        fixedAdvance_(fixedAdvance) {}

  const char* Name() const { return name_; }
  const WidthTable& WidthsByByte() const { return widthsByByte_; }

  CodePage GetCodePage() const override { return kLatin1; }
  uint8_t GetAscent() const override { return height_ / 2; }
  uint8_t GetHeight() const override { return height_; }
  uint8_t GetLineHeight() const override { return lineHeight_; }
  uint8_t GetCharAscent(uint16_t /*code*/) const override { return height_ / 2; }
  // Answers from the table alone and ignores fixedAdvance_. In "small", a code that maps to glyph
  // 10 therefore measures 0 although DrawChar moves on by 4.
  uint8_t GetCharWidth(uint16_t code) const override {
    return widthsByByte_[static_cast<uint8_t>(code)];
  }
  // Returns the x for the next character. Without a raster nothing is drawn, but the advance is
  // still computed.
  uint8_t DrawChar(uint16_t code, uint8_t x, uint8_t y,
                   GlyphRaster* raster = nullptr) const override {
    // Only the low byte counts: code 0x141 draws the same glyph as 0x41. The map yields a glyph
    // index, which the slot size turns into a byte offset.
    const uint8_t* record = records_ + MapToGlyph(static_cast<uint8_t>(code)) * slotSize_;
    // The glyph's top row lies the ascent above y: with height 9 the ascent is 4, so y = 20 starts
    // at row 16. A y smaller than the ascent wraps around in 8 bits, so 2 becomes 254.
    if (raster) raster->PutGlyph(record, x, static_cast<uint8_t>(y - GetAscent()));
    // "small" advances by 4 whatever the record says, even for the zero-width glyphs.
    const uint8_t advance = fixedAdvance_ ? fixedAdvance_ : record[0];
    // Also wraps in 8 bits: x = 250 with an advance of 8 gives 2.
    return static_cast<uint8_t>(x + advance);
  }
  void CloseFont() const override {}  // static: nothing to release

 private:
  const char* name_;
  // Must equal the kHeight of the font's records: the ascent is derived from this value, while the
  // record handed to the raster carries its own height.
  uint8_t height_;
  uint8_t lineHeight_;
  const WidthTable& widthsByByte_;
  const uint8_t* records_;
  // Bytes from one record to the next in records_. It has to come from the same GlyphRecords type
  // as the pointer, since the sizes differ between fonts.
  int slotSize_;
  uint8_t fixedAdvance_;  // 0: the record's width
};

constexpr BuiltinFont kNormalFont("normal", 9, 11, kNormalByByte, kNormalRecords.bytes.data(),
                                  kNormalRecords.kSlotSize, 0);
constexpr BuiltinFont kBoldFont("bold", 9, 11, kBoldByByte, kBoldRecords.bytes.data(),
                                kBoldRecords.kSlotSize, 0);
constexpr BuiltinFont kFixFont("fix", 9, 11, kFixByByte, kFixRecords.bytes.data(),
                               kFixRecords.kSlotSize, 0);
constexpr BuiltinFont kTitleFont("title", 10, 14, kTitleByByte, kTitleRecords.bytes.data(),
                                 kTitleRecords.kSlotSize, 0);
constexpr BuiltinFont kSmallFont("small", 5, 7, kSmallByByte, kSmallRecords.bytes.data(),
                                 kSmallRecords.kSlotSize, 4);

// In the order that NextFontName walks.
constexpr const BuiltinFont* kBuiltinFonts[] = {&kNormalFont, &kBoldFont, &kFixFont, &kTitleFont,
                                                &kSmallFont};

class BuiltinFontFamily final : public FontClass {
 public:
  FontHandle OpenFont(const std::string& name) const override {
    for (const BuiltinFont* font : kBuiltinFonts) {
      // The handle refers to the static constant, so every opening of a name yields the same
      // object. BitmapFileFont deletes itself in CloseFont; these fonts must not.
      if (name == font->Name()) return FontHandle(font);
    }
    return nullptr;
  }

  std::optional<std::string> NextFontName(
      const std::optional<std::string>& previous) const override {
    if (!previous) return std::string(kBuiltinFonts[0]->Name());
    constexpr size_t kCount = std::size(kBuiltinFonts);
    // Stops one short of the end so that i + 1 stays inside the array: "fix" leads to "title",
    // while "small" matches nothing here and ends the walk.
    for (size_t i = 0; i + 1 < kCount; ++i) {
      if (*previous == kBuiltinFonts[i]->Name()) return std::string(kBuiltinFonts[i + 1]->Name());
    }
    return std::nullopt;  // after the last font, or a name that is none of the five
  }
};

}  // namespace

const FontClass& BuiltinFontClass() {
  static const BuiltinFontFamily family;
  return family;
}

const GlyphFont& BuiltinNormalFont() {
  return kNormalFont;
}

// The returned pointer leads to a 256-entry table of static storage, indexed by the low byte of
// the character code, so it stays valid after the font is closed.
std::optional<CompiledWidths> CompiledFontWidths(const GlyphFont& font) {
  for (const BuiltinFont* builtin : kBuiltinFonts) {
    // Compares addresses, not names, so a font from another family that has the same metrics is
    // not mistaken for a built-in one. Every other font is left to RomFontWidths.
    if (&font == builtin) return CompiledWidths{builtin->WidthsByByte().data(), true};
  }
  return RomFontWidths(font);
}

}  // namespace tavolin
