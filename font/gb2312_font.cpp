/*
 * Draws text whose codes below 0x80 come from the built-in normal font and whose other codes come
 * from a 16 x 16 glyph file. Opening accepts a file only by its exact length. Drawing then reads
 * each glyph when first needed into a buffer kept by the font, so the const DrawChar changes
 * shared state, while metrics never touch the file.
 */
#include "font/gb2312_font.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "font/builtin_font.h"

namespace tavolin {

namespace {

constexpr uint16_t kFirstWideCode = kGb2312FirstWideCode;
constexpr uint8_t kWideWidth = kGb2312WideWidth;
constexpr uint8_t kWideAscent = 8;

class Gb2312FontClassImpl final : public FontClass {
 public:
  FontHandle OpenFont(const std::string& name) const override { return Gb2312Font::OpenFont(name); }
  std::optional<std::string> NextFontName(
      const std::optional<std::string>& previous) const override {
    return NextFontFile(*this, previous);
  }
};

}  // namespace

const FontClass& Gb2312FontClass() {
  static const Gb2312FontClassImpl instance;
  return instance;
}

FontHandle Gb2312Font::OpenFont(const std::string& name) {
  auto file = OpenFontFile(name);
  if (!file || !file->stream) return nullptr;
  auto length = FontFileLength(*file);
  // With the exact length, the last glyph, 7613, ends at 7614 * 32 = 243648, so every glyph number
  // has its 32 bytes in the file.
  if (!length || *length != kGb2312GlyphFileSize) return nullptr;
  return FontHandle(new Gb2312Font(std::move(*file)));
}

uint8_t Gb2312Font::GetAscent() const {
  // The larger of the two fonts' values, so a line mixing both has room for either.
  return std::max<uint8_t>(8, BuiltinNormalFont().GetAscent());
}

uint8_t Gb2312Font::GetHeight() const {
  return std::max<uint8_t>(16, BuiltinNormalFont().GetHeight());
}

uint8_t Gb2312Font::GetLineHeight() const {
  return std::max<uint8_t>(16, BuiltinNormalFont().GetLineHeight());
}

uint8_t Gb2312Font::GetCharAscent(uint16_t code) const {
  if (code < kFirstWideCode) return BuiltinNormalFont().GetCharAscent(code);
  return kWideAscent;
}

uint8_t Gb2312Font::GetCharWidth(uint16_t code) const {
  if (code < kFirstWideCode) return BuiltinNormalFont().GetCharWidth(code);
  return kWideWidth;
}

// The glyph is read even when nothing is drawn, since a glyph that cannot be read leaves the
// pen where it was.
uint8_t Gb2312Font::DrawChar(uint16_t code, uint8_t x, uint8_t y, GlyphRaster* raster) const {
  if (code < kFirstWideCode) return BuiltinNormalFont().DrawChar(code, x, y, raster);
  auto number = Gb2312GlyphNumber(code);
  // An invalid pair is drawn as the replacement character; its number is dereferenced unchecked,
  // so that code must be valid GB2312.
  if (!number) number = Gb2312GlyphNumber(kCodeGbReplacement);
  const size_t n = static_cast<size_t>(*number);
  if (!loaded_[n]) {
    if (glyphs_.empty()) glyphs_.resize(kGb2312GlyphFileSize);
    std::span<uint8_t> glyph(glyphs_.data() + n * kGb2312GlyphBytes, kGb2312GlyphBytes);
    // File and buffer share offsets: 0xB0A1 is glyph 846, at byte 27072. The loaded bit is set
    // only after a successful read, so a failed one is retried.
    if (!ReadFontFileAt(file_, uint64_t(n) * kGb2312GlyphBytes, glyph)) return x;
    loaded_[n] = true;
  }
  if (raster) {
    // The file holds bare bitmaps; the raster takes them as GlyphRecords of 16 x 16.
    std::array<uint8_t, kGlyphRecordHeader + kGb2312GlyphBytes> record{kWideWidth, 0, 16, 0};
    std::memcpy(record.data() + kGlyphRecordHeader, glyphs_.data() + n * kGb2312GlyphBytes,
                kGb2312GlyphBytes);
    raster->PutGlyph(record.data(), x, static_cast<uint8_t>(y - kWideAscent));
  }
  return static_cast<uint8_t>(x + kWideWidth);
}

void Gb2312Font::CloseFont() const {
  delete this;
}

}  // namespace tavolin
