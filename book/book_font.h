// The font a book is laid out in: the font it names when its family opens it, else the default
// font of its code page.
#pragma once

#include <string>

#include "font/code_page.h"
#include "font/glyph_font.h"

namespace tavolin {

// The font a book names, when both names are given and its family opens it; nullptr otherwise,
// and the book is laid out in the default font of its code page.
FontHandle OpenNamedFont(const std::string& fontFamily, const std::string& fontName);

// The default font of a code page (DefaultFont with kind 0), opened on first use and kept
// open for the rest of the program; nullptr while it cannot be had (tried again next time).
const GlyphFont* CachedDefaultFont(CodePage codePage);

// The named font, else the cached default font; `font` is nullptr when neither can be had.
struct BookFont {
  FontHandle opened;  // the named font, closed with this object; empty for the default
  const GlyphFont* font = nullptr;
};
BookFont OpenBookFont(const std::string& fontFamily, const std::string& fontName,
                      CodePage codePage);

// Why a book of this code page has no font at all: the message of a failed build.
std::string NoFontReason(CodePage codePage);

}  // namespace tavolin
