// The compiled-in fonts: the five of the "QZInternal" family and the two of the "Rom" family.
#pragma once

#include <cstdint>
#include <optional>

#include "font/glyph_font.h"

namespace tavolin {

// "normal", "bold", "fix", "title", "small".
const FontClass& BuiltinFontClass();
// "cyrillicNormal", "latin2Normal".
const FontClass& RomFontClass();
// The built-in "normal" font, which also supplies the codes below 0x80 of the Rom and GB2312
// fonts. Static: never closed.
const GlyphFont& BuiltinNormalFont();

// The widths of a compiled-in font as a table, for the page layout's fast path: the width of
// each code 0x00..0xFF, and whether a larger code takes the width of its low byte (the
// "QZInternal" fonts) or has none (the "Rom" fonts). Without a raster their DrawChar does
// nothing but advance, so a caller that only measures needs nothing else of them.
struct CompiledWidths {
  const uint8_t* byCode;  // 256 entries
  bool highCodesByLowByte;
};
// The table of a font of the two compiled-in families; nullopt for any other font.
std::optional<CompiledWidths> CompiledFontWidths(const GlyphFont& font);

}  // namespace tavolin
