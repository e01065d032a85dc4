// The page builder: completes a book file with its BookmarkBlock and PageIndex, laying the
// text out page by page on the 160 x 160 screen.
#pragma once

#include <string>

#include "book/book_builder.h"
#include "font/code_page.h"
#include "font/glyph_font.h"
#include "model/progress_reporter.h"

namespace tavolin {

inline constexpr int kPageWindowSize = 1280;  // LayOutPage sees at most this many bytes
inline constexpr int kIndexBlockEntries = 768;
inline constexpr uint16_t kScreenSize = 160;

// Completes the book file at `builtPath`, which WriteBookHead wrote up to the end of its
// CompressedSection. True when the BookmarkBlock and the PageIndex were written completely
// (status 0); otherwise the block carries status 0xFFFF and `failure`, when given, says why.
bool BuildPages(const std::string& builtPath, CodePage codePage, const std::string& fontFamily,
                const std::string& fontName, ProgressReporter& reporter,
                std::string* failure = nullptr);

// The default font of a code page (DefaultFont with kind 0), opened on first use and kept
// open for the rest of the program; nullptr while it cannot be had (tried again next time).
const GlyphFont* CachedDefaultFont(CodePage codePage);

// The font a book names, when both names are given and its family opens it; nullptr otherwise,
// and the book is laid out in the default font of its code page.
FontHandle OpenNamedFont(const std::string& fontFamily, const std::string& fontName);
// Why a book of this code page has no font at all: the message of a failed build.
std::string NoFontReason(CodePage codePage);

}  // namespace tavolin
