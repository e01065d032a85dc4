// Internal to the compiled-in fonts: the width table of the "Rom" fonts.
#pragma once

#include <optional>

#include "font/builtin_font.h"

namespace tavolin {

// The table of "cyrillicNormal" or "latin2Normal"; nullopt for any other font.
std::optional<CompiledWidths> RomFontWidths(const GlyphFont& font);

}  // namespace tavolin
