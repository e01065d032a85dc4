// The compiled-in fonts: the five of the "QZInternal" family and the two of the "Rom" family.
#pragma once

#include "font/glyph_font.h"

namespace tavolin {

// "normal", "bold", "fix", "title", "small".
const FontClass& BuiltinFontClass();
// "cyrillicNormal", "latin2Normal".
const FontClass& RomFontClass();
// The built-in "normal" font, which also supplies the codes below 0x80 of the Rom and GB2312
// fonts. Static: never closed.
const GlyphFont& BuiltinNormalFont();

}  // namespace tavolin
