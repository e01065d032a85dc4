// Makers of font files from common bitmap font sources, for the tool's gb2312-font and
// qzf0-font commands: a 16 x 16 GB2312 glyph file from a GNU Unifont .hex file, and a "QZF0"
// font of one code page from a Unifont .hex file or a BDF font.
#pragma once

#include <optional>
#include <string>

#include "font/code_page.h"
#include "platform/output_target.h"

namespace tavolin {

inline constexpr const char* kDefaultUnifontHex = "/usr/share/unifont/unifont.hex";

// Each maker returns the number of glyphs it wrote (cells that got a character), or nothing
// with the reason, one line for the user, in *failure. The output is written as `options`
// say (platform/output_target.h); missing parent folders are created.

// Writes the 243648-byte GB2312 glyph file: each cell takes Unifont's glyph of its character in
// the set GB2312 books are converted into and shown in (CCodePageCharset: the GB2312 rows of
// CP936, so A1 A4 is the middle dot and A1 AA the em dash); an 8-pixel glyph is centred in the
// 16-pixel cell. A cell with no character, or whose character the source lacks, stays blank. The
// output appears complete or not at all; missing parent directories are created.
std::optional<int> MakeGb2312GlyphFile(const std::string& unifontHexPath,
                                       const std::string& outputPath,
                                       std::string* failure = nullptr,
                                       const OutputOptions& options = {});

// Writes a "QZF0" font with the glyphs of the 256 codes of `codePage`, mapped to Unicode with
// iconv (CP1252, CP1251, CP1250). A source ending in ".bdf" or starting with "STARTFONT" is
// read as BDF (Unicode-encoded), anything else as a Unifont .hex file. Codes without a
// printable character (controls, undefined bytes) get an empty record of width 0. For the
// GB2312 code page only the ASCII codes 0x20..0x7E get glyphs: the bytes from 0x80 up are
// halves of double-byte characters, which a 256-code font cannot hold.
std::optional<int> MakeQzf0Font(CodePage codePage, const std::string& sourcePath,
                                const std::string& outputPath, std::string* failure = nullptr,
                                const OutputOptions& options = {});

}  // namespace tavolin
