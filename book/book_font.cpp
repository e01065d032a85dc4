#include "book/book_font.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "font/code_page.h"
#include "font/font_directory.h"
#include "font/font_registry.h"
#include "font/gb2312_font.h"

namespace tavolin {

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

namespace {

// What stands under the glyph file's name at `path` when it is not a glyph file the fonts can
// open, in words; empty when nothing is there, or a good file is.
std::string WhatIsThere(const std::string& path, const std::string& makeIt) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "";
  if (::stat(path.c_str(), &st) != 0)  // a link to nowhere, or links in a circle
    return path + ": " + std::strerror(errno) + "; " + makeIt;
  if (S_ISDIR(st.st_mode))
    return path + " is not a 16 x 16 GB2312 glyph file (a directory, want " +
           std::to_string(kGb2312GlyphFileSize) + ")";
  if (!S_ISREG(st.st_mode)) {
    const char* what = S_ISFIFO(st.st_mode)  ? "a fifo"
                       : S_ISCHR(st.st_mode) ? "a character device"
                       : S_ISBLK(st.st_mode) ? "a block device"
                                             : "a socket";
    // Remove it first: tvl gb2312-font would write into a fifo that -o names.
    return path + " is " + what + ", not a glyph file; remove it, then " + makeIt;
  }
  if (static_cast<uint64_t>(st.st_size) != kGb2312GlyphFileSize)
    return path + " is not a 16 x 16 GB2312 glyph file (" + std::to_string(st.st_size) +
           " bytes, want " + std::to_string(kGb2312GlyphFileSize) + ")";
  return "";
}

std::string NoGb2312FontReason() {
  const std::string glyphFile = FindCodePage(kGb2312)->defaultFont;  // GB2312X16.fft
  const std::string file = FontDirectory() + glyphFile;
  const std::string makeIt = "make it with: tvl gb2312-font -o " + file;
  // The working directory is looked in first, then every font folder in order.
  std::vector<std::string> paths = {glyphFile};
  for (const FontDirectoryPlace& folder : FontDirectoryList())
    paths.push_back(folder.path + glyphFile);
  for (const std::string& path : paths) {
    if (std::string what = WhatIsThere(path, makeIt); !what.empty())
      return "no font for GB2312 text: " + what;
  }
  struct stat st {};
  if (::stat(glyphFile.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // A good file, but where no font folder is: the catalogue, and so the window and tvl send,
    // never offer it.
    return "no font for GB2312 text: " + glyphFile +
           " is in the working directory, where font files are not listed; move it to " + file;
  }
  // With no font folder at all, name every place one is looked for, so that the user can
  // choose where the file goes.
  std::string where = " and in ";
  const char* separator = "";
  for (const FontDirectoryPlace& folder : FontDirectoryList()) {
    where += separator + folder.path;
    separator = ", ";
  }
  if (FontDirectoryList().empty()) {
    where = "; none of the font directories exists: ";
    for (const FontDirectoryPlace& place : FontDirectoryPlaces(CurrentFontDirectorySearch())) {
      where += separator + place.path;
      separator = ", ";
    }
  }
  return "no font for GB2312 text: the font file " + glyphFile +
         " is missing (looked for in the working directory" + where + "); " + makeIt;
}

}  // namespace

std::string NoFontReason(CodePage codePage) {
  if (codePage == kGb2312) return NoGb2312FontReason();
  const char* name = GetCodePageName(codePage);
  return "no font for code page " + std::to_string(codePage) +
         (name ? std::string(" (") + name + ")" : std::string());
}

}  // namespace tavolin
