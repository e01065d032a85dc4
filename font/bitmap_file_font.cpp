#include "font/bitmap_file_font.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tavolin {

namespace {

constexpr size_t kHeaderSize = 10;
constexpr int kGlyphCount = 256;
constexpr size_t kCacheBudget = 1024;
constexpr uint16_t kWholeReadRecordSize = 256;  // files up to 64 KiB

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

class BitmapFileFontClassImpl final : public FontClass {
 public:
  FontHandle OpenFont(const std::string& name) const override {
    return BitmapFileFont::OpenFont(name);
  }
  std::optional<std::string> NextFontName(
      const std::optional<std::string>& previous) const override {
    return NextFontFile(*this, previous);
  }
};

}  // namespace

const FontClass& BitmapFileFontClass() {
  static const BitmapFileFontClassImpl instance;
  return instance;
}

BitmapFileFont::BitmapFileFont(FontFileRef file, CodePage codePage, uint16_t recordSize,
                               uint8_t tallest)
    : file_(std::move(file)), tallest_(tallest), codePage_(codePage), recordSize_(recordSize) {}

FontHandle BitmapFileFont::OpenFont(const std::string& name) {
  auto file = OpenFontFile(name);
  if (!file || !file->stream) return nullptr;

  std::array<uint8_t, kHeaderSize> header;
  if (!ReadFontFileAt(*file, 0, header)) return nullptr;
  if (std::memcmp(header.data(), "QZF0\0", 5) != 0) return nullptr;
  const CodePage codePage = Le16(&header[6]);
  const uint16_t recordSize = Le16(&header[8]);

  auto length = FontFileLength(*file);
  if (!length || *length != kHeaderSize + uint64_t{kGlyphCount} * recordSize) return nullptr;

  // The tallest glyph, from the height field of every record. A small file is read at once;
  // a large one field by field.
  unsigned tallest = 0;
  // Below 4 bytes the last record's height field lies past the end of the file.
  if (recordSize < kGlyphRecordHeader) return nullptr;
  if (recordSize <= kWholeReadRecordSize) {
    std::vector<uint8_t> records(size_t{kGlyphCount} * recordSize);
    if (!ReadFontFileAt(*file, kHeaderSize, records)) return nullptr;
    for (int code = 0; code < kGlyphCount; ++code) {
      tallest = std::max<unsigned>(tallest, Le16(&records[size_t(code) * recordSize + 2]));
    }
  } else {
    for (int code = 0; code < kGlyphCount; ++code) {
      std::array<uint8_t, 2> height;
      if (!ReadFontFileAt(*file, kHeaderSize + uint64_t(code) * recordSize + 2, height)) {
        return nullptr;
      }
      tallest = std::max<unsigned>(tallest, Le16(height.data()));
    }
  }
  if (tallest > 255) return nullptr;

  auto* font =
      new BitmapFileFont(std::move(*file), codePage, recordSize, static_cast<uint8_t>(tallest));
  // A record size above 968 leaves the cache no room for a single glyph: no font.
  font->cache_ = GlyphCache::Create(kCacheBudget, recordSize, &LoadGlyph, font);
  if (!font->cache_) {
    delete font;
    return nullptr;
  }
  return FontHandle(font);
}

// A tallest glyph of 255 rows still opens; its line height saturates at 255 instead of
// wrapping to 0 (such a font cannot fill a 160-pixel page anyway).
uint8_t BitmapFileFont::GetLineHeight() const {
  return tallest_ == 255 ? uint8_t{255} : static_cast<uint8_t>(tallest_ + 1);
}

uint8_t BitmapFileFont::GetCharAscent(uint16_t) const {
  return tallest_ / 2;
}

// Codes above 255 have no record: the loader fails and the width is 0.
uint8_t BitmapFileFont::GetCharWidth(uint16_t code) const {
  const uint8_t* record = cache_->Lookup(code);
  return record ? record[0] : 0;
}

uint8_t BitmapFileFont::DrawChar(uint16_t code, uint8_t x, uint8_t y, GlyphRaster* raster) const {
  const uint8_t* record = cache_->Lookup(code);
  if (!record) return x;
  if (raster) raster->PutGlyph(record, x, static_cast<uint8_t>(y - GetCharAscent(code)));
  return static_cast<uint8_t>(x + record[0]);
}

void BitmapFileFont::CloseFont() const {
  delete this;
}

bool BitmapFileFont::LoadGlyph(uint16_t code, uint8_t* dest, void* context) {
  auto* font = static_cast<BitmapFileFont*>(context);
  if (code >= kGlyphCount) return false;
  const uint64_t offset = kHeaderSize + uint64_t{code} * font->recordSize_;
  std::array<uint8_t, 4> head;
  if (!ReadFontFileAt(font->file_, offset, head)) return false;
  const uint16_t width = Le16(&head[0]);
  const uint16_t height = Le16(&head[2]);
  const long bitmapSize = long{(width + 7) / 8} * height;
  // The bitmap must fit the record behind its 4-byte header (a record under 4 bytes holds none).
  if (bitmapSize > long{font->recordSize_} - 4) return false;
  if (font->scratch_.empty()) font->scratch_.resize(font->recordSize_);
  if (!ReadFontFileAt(font->file_, offset + 4,
                      std::span(font->scratch_.data(), static_cast<size_t>(bitmapSize)))) {
    return false;
  }
  std::memcpy(dest, head.data(), head.size());
  std::memcpy(dest + 4, font->scratch_.data(), static_cast<size_t>(bitmapSize));
  return true;
}

}  // namespace tavolin
