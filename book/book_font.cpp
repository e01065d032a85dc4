#include "book/book_font.h"

#include <sys/stat.h>

#include <array>
#include <mutex>

#include "font/font_directory.h"
#include "font/font_registry.h"
#include "font/gb2312_font.h"

namespace tavolin {
namespace {
constexpr char kGb2312DefaultFile[] = "GB2312X16.fft";
}  // namespace

FontHandle OpenNamedFont(const std::string& fontFamily, const std::string& fontName) {
  if (fontFamily.empty() || fontName.empty()) return nullptr;
  const FontFamily* family = FindFamily(fontFamily);
  if (!family || !family->fontClass) return nullptr;
  return family->fontClass->OpenFont(fontName);
}

const GlyphFont* CachedDefaultFont(CodePage codePage) {
  static std::array<FontHandle, 4> slots;
  // Books may be built on several threads at once; a font, once open, is only read.
  static std::mutex opening;
  if (codePage < 0 || codePage >= static_cast<CodePage>(slots.size())) return nullptr;
  const std::lock_guard<std::mutex> lock(opening);
  FontHandle& slot = slots[static_cast<size_t>(codePage)];
  if (!slot) slot = DefaultFont(codePage, 0);
  return slot.get();
}

BookFont OpenBookFont(const std::string& fontFamily, const std::string& fontName,
                      CodePage codePage) {
  BookFont book;
  book.opened = OpenNamedFont(fontFamily, fontName);
  book.font = book.opened ? book.opened.get() : CachedDefaultFont(codePage);
  return book;
}

std::string NoFontReason(CodePage codePage) {
  if (codePage == kGb2312) {
    // A file that is there but is no glyph file (a wrong length, a directory) is not missing:
    // say what it is, where it was found.
    if (const auto found = OpenFontFile(kGb2312DefaultFile)) {
      struct stat st {};
      std::string what = "a directory";
      if (found->stream && fstat(found->stream.fd(), &st) == 0)
        what = std::to_string(st.st_size) + " bytes";
      return "no font for GB2312 text: " + found->path + " is not a 16 x 16 GB2312 glyph file (" +
             what + ", want " + std::to_string(kGb2312GlyphFileSize) + ")";
    }
    std::string file = FontDirectory() + kGb2312DefaultFile;
    // With no font directory at all, name every place one is looked for, so that the user can
    // choose where the file goes.
    std::string where = " and in " + FontDirectory();
    if (FontDirectorySource() == FontDirectoryOrigin::kNone) {
      where = "; none of the font directories exists: ";
      const char* separator = "";
      for (const FontDirectoryPlace& place : FontDirectoryPlaces(CurrentFontDirectorySearch())) {
        where += separator + place.path;
        separator = ", ";
      }
    }
    return "no font for GB2312 text: the font file " + std::string(kGb2312DefaultFile) +
           " is missing (looked for in the working directory" + where +
           "); make it with: tvl gb2312-font -o " + file;
  }
  const char* name = GetCodePageName(codePage);
  return "no font for code page " + std::to_string(codePage) +
         (name ? std::string(" (") + name + ")" : std::string());
}

}  // namespace tavolin
